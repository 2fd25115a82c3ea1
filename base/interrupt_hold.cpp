#include "base/interrupt_hold.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/system_calls.h"

namespace vorlix {
namespace {

// Lock-free, so that the signal handler may touch them; every access is
// sequentially consistent, which the handshake of the header needs.
std::atomic<int> holds{0};
std::atomic<int> waitingSignal{0};   // 0: no interrupt
// Set by whoever ends the run, where the last hold may (LastHoldEndsTheRun).
std::atomic_flag ending = ATOMIC_FLAG_INIT;
thread_local int depth = 0;   // this thread's holds, nested

// Counts one hold less; the last ends a run whose interrupt waited, unless
// the waiting handler does that itself.
void Release() {
    const bool last = holds.fetch_sub(1) == 1;
    if (!LastHoldEndsTheRun()) return;
    const int signal = waitingSignal.load();
    if (!last || signal == 0) return;
    if (ending.test_and_set()) WaitForever();
    EndInterruptedRun(signal);
}

}   // namespace

InterruptHold::InterruptHold() {
    if (depth++ > 0) return;
    holds.fetch_add(1);
    if (waitingSignal.load() == 0) return;
    // The interrupt came first: this hold touches nothing and gives way.
    --depth;
    Release();
    WaitForever();
}

InterruptHold::~InterruptHold() {
    if (--depth > 0) return;
    Release();
}

bool InterruptWaitsForHolds(int signal) {
    int none = 0;
    waitingSignal.compare_exchange_strong(none, signal);   // the first interrupt's status is the run's
    if (holds.load() != 0) return true;
    return LastHoldEndsTheRun() && ending.test_and_set();
}

void WaitForInterruptHolds() {
    while (holds.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}   // namespace vorlix
