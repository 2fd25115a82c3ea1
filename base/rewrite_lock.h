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

#include "base/in_place_write.h"
#include "base/interrupt_hold.h"
#include "base/native_file.h"

namespace vorlix {

enum class LockOutcome {
    Held,    // the lock is held until the RewriteLock ends
    InUse,   // another writer held it for the whole wait
    Failed,  // the lock file could not be made or locked (a read-only folder): error says why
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
    FileError Error() const { return error_; }
    // Removes the lock file and lets the lock go (at the end of the RewriteLock too).
    void Release();

private:
    std::string name_;
    NativeFile file_ = kNoNativeFile;
    LockOutcome outcome_ = LockOutcome::Failed;
    bool found_ = false;
    FileError error_;
};

// The lock file's name for the file named path.
std::string LockNameFor(const char* path);

// The words of a refusal because another writer holds the lock.
inline constexpr char kInUseText[] = "in use by another program";

enum class GuardOutcome {
    Ready,          // locked, nothing of a killed run left, the snapshot taken
    InUse,          // another writer holds the file for the whole wait
    LockFailed,     // no lock file can be made beside the file (error says why)
    NotRecovered,   // what a killed run left half done could not be undone (error says why)
};

// One look at each folder, for a run that reads many files: whether the
// folder held records of killed runs (rewrites' intents, writes' journals)
// when the run first asked of it. Shared by the run's threads.
//
// A killed run's record is beside its file with the file's lock file: records
// are made only under the lock and removed before it is let go, and only
// letting go removes the lock file, which a killed holder leaves behind. So
// a reader that made the lock file afresh, in a folder that held no such
// record when looked at, has nothing to undo. Two kinds of record outlive
// their lock file: one whose removal failed after its write was put back or
// its renames made (a journal whose bytes could not be put back, which the
// next run undoes), and one of a name that shares its lock file with
// another (the same letters in another case, where the system tells them
// apart), whose lock file a run on the other removed. Made before the run,
// the look finds them; made during it, the next writer does, which always looks.
class FolderLooks {
public:
    bool KilledRunRecordsBeside(const char* path);

private:
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::map<std::string, bool> folders_;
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
    // For a run that only reads the file: what killed runs left is looked
    // for only where there may be some (FolderLooks), not in every file's
    // folder again.
    RewriteGuard(const char* path, FolderLooks& looks, int waitMilliseconds = RewriteLock::kWaitMilliseconds);

    GuardOutcome Outcome() const { return outcome_; }
    bool Ready() const { return outcome_ == GuardOutcome::Ready; }
    FileError Error() const { return error_; }
    // The file as the run found it; null when the name reaches no regular
    // file (the reads then give their own failure).
    const FileSnapshot* Snapshot() const { return snapshot_ ? &*snapshot_ : nullptr; }
    // Whether a killed run's rewrite of the file was finished: its backup
    // now holds the file as that run read it, and a rewrite made now would
    // put the finished one in its place.
    bool FinishedRewrite() const { return finishedRewrite_; }

private:
    void Begin(const char* path, FolderLooks* looks);

    // First in, last out: an interrupt waits for the guard's whole work,
    // the lock let go included (base/interrupt_hold.h).
    InterruptHold hold_;
    RewriteLock lock_;
    bool finishedRewrite_ = false;
    GuardOutcome outcome_ = GuardOutcome::Ready;
    FileError error_;
    std::optional<FileSnapshot> snapshot_;
};

}   // namespace vorlix
