// Work on a user's file that an interrupt lets finish. Between a rewrite's
// first read and its last rename, a run stopped at once leaves its lock
// file, its journal or its intent record beside the file (the next run
// recovers from them, but they are left in the user's folder till then).
// While any thread holds an InterruptHold, Ctrl-C (SIGINT, SIGTERM, SIGHUP;
// the console's events on Windows) waits: the files being worked on are
// finished, none is begun, and the run then ends as the interrupt handler
// ends it (base/system_calls.h), its temporaries removed. With no hold, the
// handler ends the run at once, as before.
//
// The holds are counted without a lock, so that the handler may ask: the
// handler marks the interrupt and then reads the count; a hold counts
// itself and then reads the mark. One of the two always sees the other, so
// an interrupt never ends the run in the middle of a hold, and a hold begun
// as the interrupt came gives way before it touches anything.
#pragma once

namespace vorlix {

class InterruptHold {
public:
    // Waits for ever (the run ends meanwhile) when an interrupt is waiting
    // and this thread holds no other hold: nothing new begins then. A
    // thread's nested holds never wait, so that its outer one can end.
    InterruptHold();
    // The last hold to go ends the run whose interrupt waited for it.
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};

// For the interrupt handler alone: marks the interrupt (signal: its number,
// or the console's event on Windows) and gives whether the handler leaves
// the end of the run to others. When false, the handler ends the run itself.
// On POSIX systems true means that holds are held, and the last of them to
// go ends the run (or that such a last one is ending it now). On Windows,
// where the handler is a thread of its own, true means that it waits for
// the holds with WaitForInterruptHolds and then ends the run.
bool InterruptWaitsForHolds(int signal);
// For the handler that waits in a thread of its own (Windows): returns when
// no hold is held.
void WaitForInterruptHolds();

}   // namespace vorlix
