#include "base/interrupt_hold.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorlix {
namespace {

// Lock-free, so that the signal handler may touch them; every access is
// sequentially consistent, which the handshake of the header needs.
std::atomic<int> holds{0};
std::atomic<int> waitingSignal{0};   // 0: no interrupt
#if !defined(_WIN32)
std::atomic_flag ending = ATOMIC_FLAG_INIT;   // set by whoever ends the run
#endif
thread_local int depth = 0;   // this thread's holds, nested

// The run ends meanwhile, from another thread.
[[noreturn]] void WaitForTheEnd() {
    for (;;) {
#if defined(_WIN32)
        Sleep(INFINITE);
#else
        ::pause();
#endif
    }
}

// Counts one hold less; the last ends a run whose interrupt waited (on
// Windows the waiting handler does that).
void Release() {
    const bool last = holds.fetch_sub(1) == 1;
#if defined(_WIN32)
    (void)last;
#else
    const int signal = waitingSignal.load();
    if (!last || signal == 0) return;
    if (ending.test_and_set()) WaitForTheEnd();
    EndInterruptedRun(signal);
#endif
}

}   // namespace

InterruptHold::InterruptHold() {
    if (depth++ > 0) return;
    holds.fetch_add(1);
    if (waitingSignal.load() == 0) return;
    // The interrupt came first: this hold touches nothing and gives way.
    --depth;
    Release();
    WaitForTheEnd();
}

InterruptHold::~InterruptHold() {
    if (--depth > 0) return;
    Release();
}

bool InterruptWaitsForHolds(int signal) {
    int none = 0;
    waitingSignal.compare_exchange_strong(none, signal);   // the first interrupt's status is the run's
    if (holds.load() != 0) return true;
#if defined(_WIN32)
    return false;
#else
    return ending.test_and_set();
#endif
}

#if defined(_WIN32)
void WaitForInterruptHolds() {
    while (holds.load() != 0) Sleep(10);
}
#endif

}   // namespace vorlix
