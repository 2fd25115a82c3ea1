#include "base/rewrite_lock.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/backup_rename.h"
#include "base/owned_records.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"

namespace vorlix {
namespace {

constexpr int kRetryMilliseconds = 20;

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
        failure_ = StepFailed({}, FailureStep::Open, ErrorForKind(FileKind::Missing));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    bool metHolder = false;   // another writer held it at some try of this wait
    FileError error;          // the last try's
    for (;;) {
        NativeFile file = kNoNativeFile;
        LockAttempt attempt = TryLockFile(name_, file, found_, error);
        if (attempt == LockAttempt::Failed) {
            outcome_ = LockOutcome::Failed;
            failure_ = StepFailed(name_, FailureStep::Create, error);
            return;
        }
        if (attempt == LockAttempt::Held) {
            // Held, but perhaps of a lock file its last holder removed since
            // this one opened it: then the name holds another (or none).
            const auto named = IdentityOf(name_.c_str());
            if (named && named == IdentityOfOpenFile(file).Optional()) {
                file_ = file;
                outcome_ = LockOutcome::Held;
                return;
            }
            UnlockFile(file);
            attempt = LockAttempt::Busy;
        }
        metHolder = metHolder || attempt == LockAttempt::Busy;
        if (std::chrono::steady_clock::now() >= deadline) {
            // A last try that meets the lock file while its holder removes
            // it (Stale) is a writer letting go after holding it all along:
            // in use, not a lock that cannot be made. Stale at every try
            // (a lock file Windows refuses to open for its rights) fails.
            outcome_ = metHolder ? LockOutcome::InUse : LockOutcome::Failed;
            if (!metHolder) failure_ = StepFailed(name_, FailureStep::Create, error);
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
    UnlockFile(file_);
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
        failure_ = lock_->FailureRecord();
        return;
    }
    // The renames first: an interrupted rewrite's original may be away from
    // the name that a journal names by identity.
    const RecoveryResult renamed = RecoverInterruptedRenames(path);
    const RecoveryResult written = RecoverInPlaceWrites(path);
    finishedRewrite_ = renamed.finished > 0;
    if (!renamed.Ok() || !written.Ok()) {
        outcome_ = GuardOutcome::NotRecovered;
        failure_ = renamed.Ok() ? written.failure : renamed.failure;
        return;
    }
    snapshot_ = SnapshotOf(path).Optional();
}

}   // namespace vorlix
