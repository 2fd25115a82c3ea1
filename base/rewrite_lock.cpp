#include "base/rewrite_lock.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/backup_rename.h"
#include "base/owned_records.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorlix {
namespace {

constexpr int kRetryMilliseconds = 20;

enum class Attempt { Held, Busy, Stale, Failed };

#if defined(_WIN32)

FileError SystemError() { return FileError{static_cast<int>(GetLastError())}; }

// Opens (or makes) the lock file and locks it without waiting; found: the
// lock file was there already.
Attempt TryLock(const std::string& name, NativeFile& held, bool& found, FileError& error) {
    const HANDLE file = CreateFileW(WideName(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    found = GetLastError() == ERROR_ALREADY_EXISTS;
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemError();
        // A lock file that its holder is removing stays until its handle
        // closes, and refuses to open meanwhile.
        return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION ? Attempt::Stale
                                                                                           : Attempt::Failed;
    }
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        error = SystemError();
        CloseHandle(file);
        return error.code == ERROR_LOCK_VIOLATION || error.code == ERROR_IO_PENDING ? Attempt::Busy : Attempt::Failed;
    }
    held = reinterpret_cast<NativeFile>(file);
    return Attempt::Held;
}

void Unlock(NativeFile file) {
    OVERLAPPED at{};
    UnlockFileEx(reinterpret_cast<HANDLE>(file), 0, 1, 0, &at);
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

#else

Attempt TryLock(const std::string& name, NativeFile& held, bool& found, FileError& error) {
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    found = fd < 0 && errno == EEXIST;
    if (found) {
        fd = ::open(name.c_str(), kFlags);
        // Removed by its holder between the two opens: made again at the next try.
        if (fd < 0 && errno == ENOENT) return Attempt::Stale;
    }
    if (fd < 0) {
        error = FileError{errno};
        return Attempt::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = FileError{errno};
        ::close(fd);
        return error.code == EWOULDBLOCK || error.code == EINTR ? Attempt::Busy : Attempt::Failed;
    }
    held = fd;
    return Attempt::Held;
}

void Unlock(NativeFile file) { ::close(static_cast<int>(file)); }   // lets the lock go

#endif

}   // namespace

std::string LockNameFor(const char* path) {
    const char* separator = LastSeparator(path);
    const char* name = separator == nullptr ? path : separator + 1;
    std::uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
    for (const char* c = name; *c != '\0'; ++c) {
        const char folded = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        hash = (hash ^ static_cast<std::uint8_t>(folded)) * 0x100000001b3ull;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return FolderOf(path) + ".vorlix-lock-" + digits;
}

RewriteLock::RewriteLock(const char* path, int waitMilliseconds) : name_(LockNameFor(path)) {
    if (*path == '\0') {
        // No file: no lock file in the current folder for it.
        error_ = ErrorForKind(FileKind::Missing);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        NativeFile file = kNoNativeFile;
        Attempt attempt = TryLock(name_, file, found_, error_);
        if (attempt == Attempt::Failed) {
            outcome_ = LockOutcome::Failed;
            return;
        }
        if (attempt == Attempt::Held) {
            // Held, but perhaps of a lock file its last holder removed since
            // this one opened it: then the name holds another (or none).
            const auto named = IdentityOf(name_.c_str());
            if (named && named == IdentityOfOpenFile(file).Optional()) {
                file_ = file;
                outcome_ = LockOutcome::Held;
                error_ = {};
                return;
            }
            Unlock(file);
            attempt = Attempt::Busy;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome_ = attempt == Attempt::Busy ? LockOutcome::InUse : LockOutcome::Failed;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
    }
}

void RewriteLock::Release() {
    if (file_ == kNoNativeFile) return;
    // Removed while held, so that a writer waiting on it finds it gone and
    // makes a new one; a failed removal only leaves an unlocked lock file.
    (void)DeleteFileNamed(name_.c_str());
    Unlock(file_);
    file_ = kNoNativeFile;
    outcome_ = LockOutcome::Failed;
}

bool FolderLooks::MayHoldLeftovers(const char* path) {
    const std::string folder = FolderOf(path);
    const std::string lockName = LockNameFor(path);
    const std::string_view lockFile = std::string_view(lockName).substr(folder.size());
    const std::string_view kinds[] = {kIntentKind, kJournalKind};
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
        bool records = false;
        bool locked = false;
        ForEachEntryNamed(folder, ".vorlix-", [&](const char* name, bool isFolder) {
            if (isFolder) return;
            locked = locked || lockFile == name;
            records = records || IsStaleRecordName(name, kinds);
        });
        folders_.emplace(folder, records);
        busy_.clear(std::memory_order_release);
        return records || locked;
    }
    const bool records = known->second;
    busy_.clear(std::memory_order_release);
    return records || KindOfPath(lockName.c_str()) != FileKind::Missing;
}

RewriteGuard::RewriteGuard(const char* path, int waitMilliseconds) {
    lock_.emplace(path, waitMilliseconds);
    Begin(path);
}

RewriteGuard::RewriteGuard(const char* path, FolderLooks& looks, int waitMilliseconds) {
    if (!looks.MayHoldLeftovers(path)) return;
    lock_.emplace(path, waitMilliseconds);
    Begin(path);
}

void RewriteGuard::Begin(const char* path) {
    switch (lock_->Outcome()) {
    case LockOutcome::Held:
        break;
    case LockOutcome::InUse:
        outcome_ = GuardOutcome::InUse;
        return;
    case LockOutcome::Failed:
        outcome_ = GuardOutcome::LockFailed;
        error_ = lock_->Error();
        return;
    }
    // The renames first: an interrupted rewrite's original may be away from
    // the name that a journal names by identity.
    const RecoveryResult renamed = RecoverInterruptedRenames(path);
    const RecoveryResult written = RecoverInPlaceWrites(path);
    finishedRewrite_ = renamed.finished > 0;
    if (!renamed.Ok() || !written.Ok()) {
        outcome_ = GuardOutcome::NotRecovered;
        error_ = (renamed.Ok() ? written.failure : renamed.failure)->cause;
        return;
    }
    snapshot_ = SnapshotOf(path).Optional();
}

}   // namespace vorlix
