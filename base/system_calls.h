// The system's calls that base's own files make beyond the file calls of
// native_file.h: one implementation for POSIX systems (system_unix.cpp) and
// one for Windows (system_win.cpp), so that the files that build on them
// (new files, staging folders, the interrupt cleanup, owned names, the path
// names' file calls) hold no system call and no test of the system they run
// on. The calls that path_names.h, new_file.h and owned_names.h declare as
// their own are defined there too, beside the other calls of their system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/native_file.h"
#include "base/path_names.h"

namespace vorlix {

// The native file layer's own calls (native_file.h), beside those it makes
// the same on every system (native_file.cpp).

// The system's wording of one of its codes.
std::string SystemReason(int code);
// The system's code of a name that names nothing (ENOENT, ERROR_FILE_NOT_FOUND).
FileError MissingNameError();
// The system's code of a full disk (ENOSPC, ERROR_DISK_FULL).
FileError NoSpaceError();
// One read or write call of at most size bytes (a call the system broke off
// by a signal goes again); the count, or the cause.
FileResult<std::size_t> SystemRead(NativeFile file, std::uint8_t* data, std::size_t size);
FileResult<std::size_t> SystemWrite(NativeFile file, const std::uint8_t* data, std::size_t size);

// The failed results of the calls.
inline FileResult<NativeFile> NoFile(FileError error) { return {kNoNativeFile, error}; }
inline FileResult<std::size_t> NoCount(FileError error) { return {0, error}; }
inline FileResult<std::int64_t> NoOffset(FileError error) { return {-1, error}; }

// What tells a finished file from another put at its name since: the
// system's file number alone does not, as POSIX systems give a freed number
// to the next file made (a file removed and another made at its name are
// often the same number). The size and, on POSIX systems, the time of the
// last change of the file's record, which any new file has of its own, go
// with it. Windows gives no freed number again soon, and may set a file's
// times only when its handle closes: the size is enough there.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of an open file; the system's error (and stamp unchanged) when
// its record cannot be read.
FileError QueryFileStamp(NativeFile file, FileStamp& stamp);

// The identity of an open file, as the system gives it (IdentityOfOpenFile
// takes its fault first).
FileResult<FileIdentity> SystemIdentityOf(NativeFile file);

// Makes a folder that only this user may enter (POSIX mode 0700; Windows
// gives it the rights of the folder it is in); the system's error when it
// cannot, a name that exists included.
FileError MakePrivateFolder(const char* path);
// Removes every file of folder (one level: the folders made by
// MakePrivateFolder hold files only), then the folder; what cannot be
// removed stays. Safe to call from the interrupt handler's cleanup.
void RemoveFolderAndFiles(const char* folder);
// Calls visit with the name of each entry of folder (its path with the
// separator, or "" for the current one) that begins with prefix, and whether
// it is a folder; links and special files are given as files. Nothing when
// the folder cannot be read.
void ForEachEntryNamed(const std::string& folder, std::string_view prefix,
                       const std::function<void(const char* name, bool isFolder)>& visit);

// Whether a file still open can take a name through its handle: on Windows,
// where a rename by name opens the file once more. POSIX systems rename
// names, after the close, which there may report a write that did not land.
bool RenamesOpenFiles();
// Gives the open file, made by OpenNativeFile as a new file, the name to,
// replacing a file of that name only when replace; the system's error when
// it cannot (NameExistsError when the name is taken). Only where
// RenamesOpenFiles(): elsewhere it refuses.
FileError RenameOpenFile(NativeFile file, const char* to, bool replace);

// How a swap of two names in one step went.
enum class Exchange { Done, Unsupported, Failed };
struct Exchanged {
    Exchange outcome = Exchange::Done;
    FileError error;   // of a failed exchange
};
// Swaps the names of two files in one step where the system can (Linux);
// Unsupported, with neither touched, where it cannot (Windows, a file system
// without the exchange).
Exchanged ExchangeNames(const char* first, const char* second);

// One try at the lock of a rewrite's lock file (base/rewrite_lock.h).
enum class LockAttempt { Held, Busy, Stale, Failed };
// Opens the lock file name, or makes it, and locks it without waiting
// (flock, LockFileEx): Held, with held its file; Busy when another holds
// it; Stale when its holder removed it meanwhile, or is removing it (the
// next try makes a new one); Failed, with error its cause. found: the lock
// file was there already.
LockAttempt TryLockFile(const std::string& name, NativeFile& held, bool& found, FileError& error);
// Lets the lock go and closes its file.
void UnlockFile(NativeFile file);

// Holds off every signal in the calling thread while it lives, so that a
// handler cannot run in this thread in the middle of what it guards. Does
// nothing on Windows, where a console event runs in a thread of its own.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    // The thread's mask before, on POSIX systems (a sigset_t fits).
    alignas(8) unsigned char saved_[128];
};

// On SIGINT, SIGTERM and SIGHUP (Ctrl-C and closing the console on Windows)
// runs cleanup, and the program then ends with the signal's usual status;
// while work on a user's file holds the interrupt off (base/interrupt_hold.h),
// that comes when the last of it ends. cleanup must do only what a signal
// handler may (no allocation, no lock that the interrupted thread may hold).
void InstallInterruptHandler(void (*cleanup)());
// Whether the last InterruptHold to go ends a run whose interrupt waited for
// the holds: on POSIX systems, where the handler runs in a thread it
// interrupted and cannot wait there. On Windows the handler has a thread of
// its own, waits for the holds there and ends the run itself.
bool LastHoldEndsTheRun();
// Ends the run for the interrupt that waited: its temporaries removed (the
// cleanup given to InstallInterruptHandler), the interrupt's own status.
[[noreturn]] void EndInterruptedRun(int signal);
// Ends the process at once with status: no cleanup, no handler of the
// runtime runs (as when it is killed).
[[noreturn]] void EndProcessNow(int status);
// Waits for ever, for the run to end meanwhile from another thread.
[[noreturn]] void WaitForever();

}   // namespace vorlix
