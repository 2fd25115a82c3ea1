#include "base/backup_rename.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/owned_records.h"
#include "base/path_names.h"
#include "base/system_calls.h"

namespace vorlix {
namespace {

constexpr std::string_view kIntentMagic = "VORLXIR1";

// What a rewrite is about to do, by the names' file parts in one folder.
struct Intent {
    std::string file;
    std::string backup;
    std::string temporary;
    FileSnapshot original;   // the file as the rewrite read it
    FileSnapshot fresh;      // the new file, whole
};

void PutSnapshot(RecordWriter& out, const FileSnapshot& snapshot) {
    out.Number(snapshot.identity.volume);
    out.Number(snapshot.identity.index);
    out.Number(static_cast<std::uint64_t>(snapshot.size));
    out.Number(static_cast<std::uint64_t>(snapshot.lastWrite));
}

bool GetSnapshot(RecordReader& in, FileSnapshot& snapshot) {
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    if (!in.Number(snapshot.identity.volume) || !in.Number(snapshot.identity.index) || !in.Number(size) ||
        !in.Number(lastWrite)) {
        return false;
    }
    snapshot.size = static_cast<std::int64_t>(size);
    snapshot.lastWrite = static_cast<std::int64_t>(lastWrite);
    return true;
}

std::vector<std::uint8_t> Encode(const Intent& intent) {
    RecordWriter out(kIntentMagic);
    out.Text(intent.file);
    out.Text(intent.backup);
    out.Text(intent.temporary);
    PutSnapshot(out, intent.original);
    PutSnapshot(out, intent.fresh);
    return out.Finish();
}

std::optional<Intent> Decode(std::span<const std::uint8_t> bytes) {
    RecordReader in;
    Intent intent;
    if (!in.Open(bytes, kIntentMagic) || !in.Text(intent.file) || !in.Text(intent.backup) ||
        !in.Text(intent.temporary) || !GetSnapshot(in, intent.original) || !GetSnapshot(in, intent.fresh) ||
        !in.AtEnd()) {
        return std::nullopt;
    }
    return intent;
}

std::string FilePartOf(const std::string& path) {
    const char* separator = LastSeparator(path.c_str());
    return separator == nullptr ? path : std::string(separator + 1);
}

// The same file, with the same size: renames keep both (the time too, but a
// system may set it when a handle closes).
bool IsFile(const FileResult<FileSnapshot>& now, const FileSnapshot& wanted) {
    return now && now->identity == wanted.identity && now->size == wanted.size;
}

// A step that ended in outcome: what failed of which file, by the system's cause.
BackupResult Ended(BackupOutcome outcome, const char* file, FailureStep step, FileError cause) {
    return {outcome, StepFailed(file, step, cause)};
}

BackupResult Changed(const char* file) { return {BackupOutcome::Changed, ChangedSinceRead(file)}; }

// Ends a step that renamed nothing: the new file and the record go.
BackupResult NothingRenamed(const std::string& temporary, const std::string& record, BackupResult result) {
    (void)DeleteFileNamed(temporary.c_str());
    if (!record.empty()) (void)DeleteFileNamed(record.c_str());
    return result;
}

// The renames once the record is on the disk, by the exchange: the new file
// takes the name in one step, and what came out must be the original.
std::optional<BackupResult> ByExchange(const std::string& temporary, const char* file, const char* backup,
                                       const FileSnapshot& asRead, const std::string& record) {
    const Exchanged exchange = ExchangeNames(temporary.c_str(), file);
    if (exchange.outcome == Exchange::Unsupported) return std::nullopt;
    if (exchange.outcome == Exchange::Failed) {
        return NothingRenamed(temporary, record, Ended(BackupOutcome::BackupFailed, file, FailureStep::Rename, exchange.error));
    }
    const auto out = SnapshotOf(temporary.c_str());
    if (!out || *out != asRead) {
        // Another file was put under the name since the check: it gets its name back.
        const Exchanged back = ExchangeNames(temporary.c_str(), file);
        if (back.outcome != Exchange::Done) return Ended(BackupOutcome::Unfinished, file, FailureStep::Rename, back.error);
        return NothingRenamed(temporary, record, Changed(file));
    }
    if (const FileDone moved = ReplaceFileNamed(temporary.c_str(), backup); !moved) {
        if (ExchangeNames(temporary.c_str(), file).outcome != Exchange::Done) {
            return Ended(BackupOutcome::Unfinished, backup, FailureStep::Rename, moved.error);
        }
        return NothingRenamed(temporary, record, Ended(BackupOutcome::BackupFailed, backup, FailureStep::Rename, moved.error));
    }
    return BackupResult{};
}

// The renames one after the other: the original to the backup name (after
// the older backup), checked again there, then the new file to the name.
BackupResult ByTwoRenames(const std::string& temporary, const char* file, const char* backup,
                          const FileSnapshot& asRead, const std::string& record) {
    // The window: from the caller's check to the rename, the removal of an
    // older backup and one rename call.
    if (const FileDone moved = RenameToBackup(file, backup); !moved) {
        return NothingRenamed(temporary, record, Ended(BackupOutcome::BackupFailed, backup, FailureStep::Rename, moved.error));
    }
    if (const auto atBackup = SnapshotOf(backup); !atBackup || *atBackup != asRead) {
        // Put under the name within the window: it goes back there.
        const FileDone back = RenameFileNoReplace(backup, file);
        if (!back) return Ended(BackupOutcome::Unfinished, file, FailureStep::Rename, back.error);
        return NothingRenamed(temporary, record, Changed(file));
    }
    const FileDone placed = RenameFileNoReplace(temporary.c_str(), file);
    if (placed) return {};
    const bool back = static_cast<bool>(RenameFileNoReplace(backup, file));
    return NothingRenamed(temporary, record, Ended(back ? BackupOutcome::Restored : BackupOutcome::KeptInBackup, file,
                                                   FailureStep::Commit, placed.error));
}

}   // namespace

FileDone RenameToBackup(const char* path, const char* backupName) {
    if (KindOfPath(backupName) == FileKind::Regular) {
        if (const FileDone removed = DeleteFileNamed(backupName); !removed) return removed;
    }
    return RenameFileNoReplace(path, backupName);
}

FileResult<std::string> RecordRenames(const std::string& temporary, const char* file, const char* backup,
                                      const FileSnapshot& asRead, FileAccess access) {
    const auto fresh = SnapshotOf(temporary.c_str());
    if (!fresh) return {{}, fresh.error};
    const Intent intent{FilePartOf(file), FilePartOf(backup), FilePartOf(temporary), asRead, *fresh};
    return WriteOwnedRecord(file, kIntentKind, Encode(intent), access.faults);
}

BackupResult ReplaceKeepingBackup(const std::string& temporary, const char* file, const char* backup,
                                  const FileSnapshot& asRead, FileAccess access) {
    const auto recorded = RecordRenames(temporary, file, backup, asRead, access);
    if (!recorded) {
        return NothingRenamed(temporary, {}, Ended(BackupOutcome::BackupFailed, file, FailureStep::Write, recorded.error));
    }
    const std::string& record = *recorded;
    if (const auto now = SnapshotOf(file); !now || *now != asRead) {
        return NothingRenamed(temporary, record, Changed(file));
    }
    std::optional<BackupResult> result = ByExchange(temporary, file, backup, asRead, record);
    if (!result) result = ByTwoRenames(temporary, file, backup, asRead, record);
    if (result->outcome == BackupOutcome::Done) {
        // The renames are on the disk before the record goes.
        (void)FlushFolderOf(file);
        (void)DeleteFileNamed(record.c_str());
    }
    return *result;
}

RecoveryResult RecoverInterruptedRenames(const char* path) {
    RecoveryResult result;
    const std::string own = FilePartOf(path);
    const std::string folder = FolderOf(path);
    // A record cut short goes: no rename waited on it, and its temporary is
    // an ordinary stale one.
    result.failure = WalkStaleRecords(path, kIntentKind, Decode, [&](const Intent& intent) -> RecordActed {
        if (intent.file != own) return {};
        const std::string file = folder + intent.file;
        const std::string backup = folder + intent.backup;
        const std::string temporary = folder + intent.temporary;
        const auto atFile = SnapshotOf(file.c_str());
        const auto atBackup = SnapshotOf(backup.c_str());
        const auto atTemporary = SnapshotOf(temporary.c_str());
        const bool fileMissing = KindOfPath(file.c_str()) == FileKind::Missing;
        FileDone settled;
        int* count = &result.finished;
        if (IsFile(atFile, intent.fresh) && IsFile(atBackup, intent.original)) {
            // every rename was made, but the run may not have told of it
        } else if (IsFile(atFile, intent.fresh) && IsFile(atTemporary, intent.original)) {
            settled = ReplaceFileNamed(temporary.c_str(), backup.c_str());
        } else if (IsFile(atFile, intent.original) && IsFile(atTemporary, intent.fresh)) {
            const BackupResult replaced = ReplaceKeepingBackup(temporary, file.c_str(), backup.c_str(), *atFile);
            if (replaced.outcome != BackupOutcome::Done) {
                settled = {replaced.Cause() ? replaced.Cause() : FileError{IoErrorCode()}};
            }
        } else if (fileMissing && IsFile(atTemporary, intent.fresh) && IsFile(atBackup, intent.original)) {
            settled = RenameFileNoReplace(temporary.c_str(), file.c_str());
        } else if (fileMissing && IsFile(atBackup, intent.original)) {
            settled = RenameFileNoReplace(backup.c_str(), file.c_str());   // the new file is not whole
            count = &result.undone;
        } else if (fileMissing && IsFile(atTemporary, intent.original)) {
            settled = RenameFileNoReplace(temporary.c_str(), file.c_str());
            count = &result.undone;
        } else {
            // The names hold what the record does not know of: nothing is
            // touched, and the record stays so that the sweep spares what
            // it names.
            return {};
        }
        if (!settled) return {false, StepFailed(path, FailureStep::Rename, settled.error)};
        ++*count;
        (void)FlushFolderOf(path);
        return {true, {}};
    });
    return result;
}

bool IsNamedByIntentRecord(const std::string& path, const char* name) {
    bool named = false;
    (void)WalkStaleRecords(path.c_str(), kIntentKind, Decode, [&](const Intent& intent) -> RecordActed {
        named = named || intent.temporary == name;
        return {};
    });
    return named;
}

}   // namespace vorlix
