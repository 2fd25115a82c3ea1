// The POSIX side of base's system calls: the native file layer's
// (native_file.h), those of system_calls.h and kernel_copy.h, and the few of
// new_file.h, owned_names.h, path_names.h and in_place_write.h that ask the
// system.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_faults.h"
#include "base/in_place_write.h"
#include "base/interrupt_hold.h"
#include "base/kernel_copy.h"
#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"

namespace vorlix {

FileError SystemFileError() { return FileError{errno}; }
int IoErrorCode() { return EIO; }
std::string SystemReason(int code) { return std::strerror(code); }
FileError MissingNameError() { return FileError{ENOENT}; }
FileError NoSpaceError() { return FileError{ENOSPC}; }

bool FileError::IsMissing() const { return code == ENOENT || code == ENOTDIR; }
bool FileError::IsNoSpace() const { return code == ENOSPC || code == EDQUOT; }

namespace {

// Opened without blocking, so that a FIFO with no writer cannot hold the
// program; anything but a regular file is then closed and refused.
FileResult<NativeFile> RegularOnly(int fd, FileFaults* faults) {
    if (fd < 0) return NoFile(FileError{errno == EISDIR ? FileError::kFolder : errno});
    struct stat info;
    FileError refused = FaultedCall(faults, FaultCall::Stat);
    if (!refused && ::fstat(fd, &info) != 0) refused = SystemFileError();
    if (!refused && !S_ISREG(info.st_mode)) {
        refused = FileError{S_ISDIR(info.st_mode) ? FileError::kFolder : FileError::kNotRegular};
    }
    if (refused) {
        ::close(fd);
        return NoFile(refused);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {fd, {}};
}

}   // namespace

FileResult<NativeFile> OpenNativeFile(const char* path, NativeAccess access, FileFaults* faults) {
    if (path == nullptr) return NoFile(ErrorForKind(FileKind::Missing));
    int flags = O_RDONLY;
    switch (access) {
    case NativeAccess::Read:
        break;
    case NativeAccess::WriteTruncate:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case NativeAccess::Update:
        flags = O_RDWR;
        break;
    case NativeAccess::CreateNew: {
        // O_EXCL makes a new regular file or fails, a link at the name
        // included: nothing to check, nothing that could block.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) return NoFile(FileError{errno == EISDIR ? FileError::kFolder : errno});
        return {fd, {}};
    }
    }
    return RegularOnly(::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666), faults);
}

FileDone CloseNativeFile(NativeFile file) {
    if (file == kNoNativeFile) return {};
    // Linux releases the descriptor even when close reports an error: no retry.
    if (::close(static_cast<int>(file)) == 0 || errno == EINTR) return {};
    return {SystemFileError()};
}

FileResult<std::size_t> SystemRead(NativeFile file, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), data, size);
        if (n >= 0) return {static_cast<std::size_t>(n), {}};
        if (errno != EINTR) return NoCount(SystemFileError());
    }
}

FileResult<std::size_t> SystemWrite(NativeFile file, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(file), data, size);
        if (n >= 0) return {static_cast<std::size_t>(n), {}};
        if (errno != EINTR) return NoCount(SystemFileError());
    }
}

FileResult<std::int64_t> SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Seek)) return NoOffset(faulted);
    const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t moved = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    if (moved < 0) return NoOffset(SystemFileError());
    return {static_cast<std::int64_t>(moved), {}};
}

FileResult<std::int64_t> NativeFileSize(NativeFile file, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return NoOffset(faulted);
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) == 0) return {static_cast<std::int64_t>(info.st_size), {}};
    return NoOffset(SystemFileError());
}

FileDone FlushNativeFile(NativeFile file) {
    if (::fsync(static_cast<int>(file)) == 0) return {};
    return {SystemFileError()};
}

FileDone TruncateNativeFile(NativeFile file, std::int64_t size) {
    if (::ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0) return {};
    return {SystemFileError()};
}

FileKind KindOfPath(const char* path) {
    struct stat info;
    if (::lstat(path, &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    }
    if (S_ISLNK(info.st_mode)) return FileKind::Link;
    if (S_ISDIR(info.st_mode)) return FileKind::Folder;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

FileError QueryFileStamp(NativeFile file, FileStamp& stamp) {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return FileError{errno};
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return {};
}

FileError MakePrivateFolder(const char* path) {
    if (::mkdir(path, 0700) == 0) return {};
    return FileError{errno};
}

void RemoveFolderAndFiles(const char* folder) {
    // Opened without following a link: a link planted at the name has no files of ours.
    const int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (descriptor < 0) return;
    if (DIR* directory = ::fdopendir(descriptor)) {
        while (const dirent* entry = ::readdir(directory)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                ::unlinkat(descriptor, entry->d_name, 0);
            }
        }
        ::closedir(directory);
    } else {
        ::close(descriptor);
    }
    ::rmdir(folder);
}

void ForEachEntryNamed(const std::string& folder, std::string_view prefix,
                       const std::function<void(const char* name, bool isFolder)>& visit) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::string_view(entry->d_name).substr(0, prefix.size()) != prefix) continue;
        // A file system that does not say the kind gives DT_UNKNOWN: taken as a file.
        if (entry->d_type == DT_DIR) {
            visit(entry->d_name, true);
        } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
            visit(entry->d_name, false);
        }
    }
    ::closedir(directory);
}

static_assert(sizeof(sigset_t) <= 128, "the saved mask fits SignalsHeld");

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

namespace {

void (*interruptCleanup)() = nullptr;

void EndRun(int signal) {
    interruptCleanup();
    ::signal(signal, SIG_DFL);
    ::raise(signal);   // in the handler, delivered as it returns
}

void OnSignal(int signal) {
    // Work on a user's file is finished first, and the last of it ends the
    // run (base/interrupt_hold.h).
    if (InterruptWaitsForHolds(signal)) return;
    EndRun(signal);
}

}   // namespace

void EndInterruptedRun(int signal) {
    EndRun(signal);
    ::_exit(128 + signal);   // not reached: the signal ends the process
}

bool LastHoldEndsTheRun() { return true; }

void EndProcessNow(int status) { ::_exit(status); }

void WaitForever() {
    for (;;) ::pause();
}

void InstallInterruptHandler(void (*cleanup)()) {
    interruptCleanup = cleanup;
    // Each of the signals holds the others off while the handler runs: one
    // that came in the middle would spin on a lock the first one holds.
    sigset_t cleanupSignals;
    sigemptyset(&cleanupSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cleanupSignals, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        action.sa_mask = cleanupSignals;
        // A handler that leaves the end to the work on a file returns: the
        // calls of the thread it ran in go on, not failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

bool RenamesOpenFiles() { return false; }
FileError RenameOpenFile(NativeFile, const char*, bool) { return FileError{ENOTSUP}; }

bool NameExistsError(FileError error) { return error.code == EEXIST; }

FileDone ReplaceFileNamed(const char* from, const char* to) {
    if (std::rename(from, to) == 0) return {};
    return {SystemFileError()};
}

// Only regular files have a size here, as only they can be opened as files on Windows.
std::uint64_t QueryFileSize(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

FileDone RenameFileNoReplace(const char* oldName, const char* newName) {
    // rename() would silently replace an existing file; renameat2 with
    // RENAME_NOREPLACE refuses atomically. Where the file system does not
    // support it, a hard link (which also refuses an existing name) and an
    // unlink of the old name do the same, for a regular file alone (a link
    // to a folder cannot be made, and one to a link would follow it).
    if (::renameat2(AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return {};
    const FileError refused = SystemFileError();
    if (refused.code != EINVAL && refused.code != ENOSYS) return {refused};
    struct stat info;
    if (::lstat(oldName, &info) != 0) return {SystemFileError()};
    // What the fallback may not rename keeps the system's refusal.
    if (!S_ISREG(info.st_mode)) return {refused};
    if (::link(oldName, newName) != 0) return {SystemFileError()};
    if (::unlink(oldName) != 0) {
        const FileError cause = SystemFileError();
        ::unlink(newName);
        return {cause};
    }
    return {};
}

FileDone CopyPermissions(const char* from, const char* to) {
    struct stat info;
    if (::stat(from, &info) != 0 || ::chmod(to, info.st_mode & 07777) != 0) return {SystemFileError()};
    return {};
}

FileDone DeleteFileNamed(const char* path) {
    if (::unlink(path) == 0) return {};   // never a folder, as on Windows
    return {SystemFileError()};
}

FileDone ChangeCurrentDirectory(const char* path) {
    if (::chdir(path) == 0) return {};
    return {SystemFileError()};
}

namespace {

FileIdentity IdentityOfStat(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}   // namespace

FileResult<FileIdentity> SystemIdentityOf(NativeFile file) {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return {{}, SystemFileError()};
    return {IdentityOfStat(info), {}};
}

std::optional<FileIdentity> IdentityOf(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0) return std::nullopt;
    return IdentityOfStat(info);
}

Exchanged ExchangeNames(const char* first, const char* second) {
    if (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0) return {};
    const FileError error = SystemFileError();
    const bool unsupported = error.code == EINVAL || error.code == ENOSYS || error.code == ENOTSUP;
    return {unsupported ? Exchange::Unsupported : Exchange::Failed, error};
}

namespace {

FileSnapshot SnapshotOfStat(const struct stat& info) {
    FileSnapshot snapshot;
    snapshot.identity = IdentityOfStat(info);
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.lastWrite = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return snapshot;
}

}   // namespace

FileResult<FileSnapshot> SnapshotOfOpenFile(NativeFile file) {
    if (file == kNoNativeFile) return {{}, FileError{IoErrorCode()}};
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return {{}, SystemFileError()};
    return {SnapshotOfStat(info), {}};
}

FileResult<FileSnapshot> SnapshotOf(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0) return {{}, SystemFileError()};
    if (!S_ISREG(info.st_mode)) return {{}, ErrorForKind(S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other)};
    return {SnapshotOfStat(info), {}};
}

FileDone FlushFolderOf(const char* path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {SystemFileError()};
    // A file system that keeps no flush of a folder says EINVAL: nothing to wait for there.
    const FileDone flushed = ::fsync(fd) == 0 || errno == EINVAL ? FileDone{} : FileDone{SystemFileError()};
    ::close(fd);
    return flushed;
}

LockAttempt TryLockFile(const std::string& name, NativeFile& held, bool& found, FileError& error) {
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    found = fd < 0 && errno == EEXIST;
    if (found) {
        fd = ::open(name.c_str(), kFlags);
        // Removed by its holder between the two opens: made again at the next try.
        if (fd < 0 && errno == ENOENT) return LockAttempt::Stale;
    }
    if (fd < 0) {
        error = FileError{errno};
        return LockAttempt::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = FileError{errno};
        ::close(fd);
        return error.code == EWOULDBLOCK || error.code == EINTR ? LockAttempt::Busy : LockAttempt::Failed;
    }
    held = fd;
    return LockAttempt::Held;
}

void UnlockFile(NativeFile file) { ::close(static_cast<int>(file)); }   // lets the lock go

std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool ProcessRuns(std::uint64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

FileResult<std::int64_t> KernelCopy(NativeFile in, NativeFile out, std::uint64_t count, FileAccess access) {
    if (access.faults != nullptr) return {kKernelCopyUnsupported, {}};
#if defined(__linux__)
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    for (;;) {
        const ssize_t n = ::copy_file_range(static_cast<int>(in), nullptr, static_cast<int>(out), nullptr, chunk, 0);
        if (n >= 0) return {static_cast<std::int64_t>(n), {}};
        if (errno == EINTR) continue;
        // Only these say that the kernel cannot copy between these files;
        // anything else (EIO, ENOSPC) is a failure of the copy itself.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
            errno == EPERM || errno == ETXTBSY) {
            return {kKernelCopyUnsupported, {}};
        }
        return {kKernelCopyFailed, SystemFileError()};
    }
#else
    (void)in;
    (void)out;
    (void)count;
    return {kKernelCopyUnsupported, {}};
#endif
}

}   // namespace vorlix
