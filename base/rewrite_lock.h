// One writer at a time for a file: a lock taken on a lock file beside it,
// held from a rewrite's first read to its last rename (or an in-place
// write's last byte). A lock on the file itself would go with it when the
// original is renamed to its backup name, so the lock is on a name of its
// own: ".vorlix-lock-<16 hex digits>" in the file's folder, the digits
// standing for the file's name (its ASCII letters in lower case, as Windows
// takes a name). flock on Linux and other POSIX systems, LockFileEx on
// Windows; both are let go by the system when the process ends, however it
// ends.
//
// The lock file is removed when the lock is let go, while still held, so
// that no lock files gather in the user's folders. A writer that took the
// lock on a lock file another has removed since holds nothing: after taking
// it, the name must still hold the very file locked, else it tries again.
// A killed run leaves its lock file, unlocked; the next writer takes it and
// removes it in its turn.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/in_place_write.h"
#include "base/interrupt_hold.h"
#include "base/native_file.h"

namespace vorlix {

enum class LockOutcome {
    Held,    // the lock is held until the RewriteLock ends
    InUse,   // another writer held it for the whole wait
    Failed,  // the lock file could not be made or locked (a read-only folder): the record says why
};

class RewriteLock {
public:
    // How long a second writer waits for the first before it gives up.
    static constexpr int kWaitMilliseconds = 2000;

    RewriteLock() = default;
    // Takes the lock of the file named path, trying for up to waitMilliseconds.
    explicit RewriteLock(const char* path, int waitMilliseconds = kWaitMilliseconds);
    ~RewriteLock() { Release(); }
    RewriteLock(const RewriteLock&) = delete;
    RewriteLock& operator=(const RewriteLock&) = delete;

    LockOutcome Outcome() const { return outcome_; }
    bool Held() const { return outcome_ == LockOutcome::Held; }
    // Held on a lock file that was there already: its last holder ended
    // without letting it go (it was killed), or is letting it go now.
    bool Found() const { return found_; }
    // Why the lock is not held (Failed): the lock file's Create and the
    // system's cause, or the file's Open when no file is named.
    const std::optional<Failure>& FailureRecord() const { return failure_; }
    // Removes the lock file and lets the lock go (at the end of the RewriteLock too).
    void Release();

private:
    std::string name_;
    NativeFile file_ = kNoNativeFile;
    LockOutcome outcome_ = LockOutcome::Failed;
    bool found_ = false;
    std::optional<Failure> failure_;
};

// The lock file's name for the file named path.
std::string LockNameFor(const char* path);

// The words of a refusal because another writer holds the lock.
inline constexpr char kInUseText[] = "in use by another program";

enum class GuardOutcome {
    Ready,          // locked, nothing of a killed run left, the snapshot taken
    InUse,          // another writer holds the file for the whole wait
    LockFailed,     // no lock file can be made beside the file (the lock's record says why)
    NotRecovered,   // what a killed run left half done could not be undone (the recovery's record says why)
};

// What a run that reads files without writing them looks at to tell
// whether a killed writer may have left one of them half done, at the cost
// of one look at each folder (shared by the run's threads).
//
// A killed writer leaves its lock file, and its intent record or journal
// beside it: records are made only under the lock and removed before it is
// let go, and only letting go removes the lock file. So a file whose folder
// held no record of a run that no longer runs, and whose lock file was not
// there, has nothing to undo. The folder is looked at once, when the run
// first asks of it; the records found there then stand for the run. For a
// file asked of later, one query of its lock file's name finds a writer
// killed since (its journal is beside that lock file). Two kinds of record
// outlive their lock file: one whose removal failed after its write was put
// back or its renames made, and one of a name that shares its lock file
// with another (the same letters in another case, where the system tells
// them apart), whose lock file a run on the other removed; the look at the
// folder finds those made before the run, the next writer (which always
// looks) those made during it.
class FolderLooks {
public:
    // Whether what a killed run left may concern the file named path.
    bool MayHoldLeftovers(const char* path);

private:
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::map<std::string, bool> folders_;   // the folder: whether it held records of killed runs
};

// What a run does first on a file it reads and then writes, from its first
// read to its last rename: takes the file's lock, finishes or undoes what a
// killed run left of its writes to the file (the renames of a rewrite, by
// its intent record, then the writes in place, by their journals), and takes the file's snapshot,
// against which every write and rename is checked before it is made. An
// interrupt waits for the guard to end (base/interrupt_hold.h): Ctrl-C
// leaves no lock file, journal or intent record of the run beside the file.
class RewriteGuard {
public:
    explicit RewriteGuard(const char* path, int waitMilliseconds = RewriteLock::kWaitMilliseconds);
    // For a run that only reads the file: the lock is taken, and what killed
    // runs left undone, only where the looks say there may be some; else the
    // guard is Ready at once, with no lock and no snapshot. A reader never
    // undoes anything without the lock: when a live writer holds it for the
    // whole wait, the outcome is InUse (and that writer has undone, under
    // the lock, what killed runs left before it began its own work).
    RewriteGuard(const char* path, FolderLooks& looks, int waitMilliseconds = RewriteLock::kWaitMilliseconds);

    GuardOutcome Outcome() const { return outcome_; }
    bool Ready() const { return outcome_ == GuardOutcome::Ready; }
    // Why the guard is not Ready for LockFailed and NotRecovered; empty else.
    const std::optional<Failure>& FailureRecord() const { return failure_; }
    // The file as the run found it; null when the name reaches no regular
    // file (the reads then give their own failure).
    const FileSnapshot* Snapshot() const { return snapshot_ ? &*snapshot_ : nullptr; }
    // Whether a killed run's rewrite of the file was finished: its backup
    // now holds the file as that run read it, and a rewrite made now would
    // put the finished one in its place.
    bool FinishedRewrite() const { return finishedRewrite_; }

private:
    void Begin(const char* path);

    // First in, last out: an interrupt waits for the guard's whole work,
    // the lock let go included (base/interrupt_hold.h).
    InterruptHold hold_;
    std::optional<RewriteLock> lock_;
    bool finishedRewrite_ = false;
    GuardOutcome outcome_ = GuardOutcome::Ready;
    std::optional<Failure> failure_;
    std::optional<FileSnapshot> snapshot_;
};

}   // namespace vorlix
