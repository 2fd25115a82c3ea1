#include "base/backup_rename.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/owned_records.h"
#include "base/path_names.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#endif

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
bool IsFile(const std::optional<FileSnapshot>& now, const FileSnapshot& wanted) {
    return now && now->identity == wanted.identity && now->size == wanted.size;
}

enum class Exchange { Done, Unsupported, Failed };

// Swaps the two names in one step, where the system can.
Exchange ExchangeNames(const std::string& first, const std::string& second) {
#if defined(_WIN32)
    (void)first;
    (void)second;
    return Exchange::Unsupported;
#else
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) return Exchange::Done;
    SetLastFileError(FileError{errno});
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Exchange::Unsupported : Exchange::Failed;
#endif
}

// Ends a step that renamed nothing: the new file and the record go.
BackupResult NothingRenamed(const std::string& temporary, const std::string& record, BackupResult result) {
    DeleteFileNamed(temporary.c_str());
    if (!record.empty()) DeleteFileNamed(record.c_str());
    return result;
}

// The renames once the record is on the disk, by the exchange: the new file
// takes the name in one step, and what came out must be the original.
std::optional<BackupResult> ByExchange(const std::string& temporary, const char* file, const char* backup,
                                       const FileSnapshot& asRead, const std::string& record) {
    const Exchange exchange = ExchangeNames(temporary, file);
    if (exchange == Exchange::Unsupported) return std::nullopt;
    if (exchange == Exchange::Failed) return NothingRenamed(temporary, record, {BackupOutcome::BackupFailed, LastFileError()});
    const std::optional<FileSnapshot> out = SnapshotOf(temporary.c_str());
    if (!out || *out != asRead) {
        // Another file was put under the name since the check: it gets its name back.
        if (ExchangeNames(temporary, file) != Exchange::Done) return BackupResult{BackupOutcome::Unfinished, LastFileError()};
        return NothingRenamed(temporary, record, {BackupOutcome::Changed, {}});
    }
    if (!ReplaceFileNamed(temporary.c_str(), backup)) {
        const FileError error = LastFileError();
        if (ExchangeNames(temporary, file) != Exchange::Done) return BackupResult{BackupOutcome::Unfinished, error};
        return NothingRenamed(temporary, record, {BackupOutcome::BackupFailed, error});
    }
    return BackupResult{};
}

// The renames one after the other: the original to the backup name (after
// the older backup), checked again there, then the new file to the name.
BackupResult ByTwoRenames(const std::string& temporary, const char* file, const char* backup,
                          const FileSnapshot& asRead, const std::string& record) {
    // The window: from the caller's check to the rename below, the removal
    // of an older backup and one rename call.
    if (KindOfPath(backup) == FileKind::Regular && !DeleteFileNamed(backup)) {
        return NothingRenamed(temporary, record, {BackupOutcome::BackupFailed, LastFileError()});
    }
    if (!RenameFileNoReplace(file, backup)) {
        return NothingRenamed(temporary, record, {BackupOutcome::BackupFailed, LastFileError()});
    }
    if (SnapshotOf(backup) != asRead) {
        // Put under the name within the window: it goes back there.
        if (!RenameFileNoReplace(backup, file)) return {BackupOutcome::Unfinished, LastFileError()};
        return NothingRenamed(temporary, record, {BackupOutcome::Changed, {}});
    }
    if (RenameFileNoReplace(temporary.c_str(), file)) return {};
    const FileError error = LastFileError();
    const bool back = RenameFileNoReplace(backup, file);
    return NothingRenamed(temporary, record, {back ? BackupOutcome::Restored : BackupOutcome::KeptInBackup, error});
}

}   // namespace

std::string RecordRenames(const std::string& temporary, const char* file, const char* backup,
                          const FileSnapshot& asRead, FileAccess access) {
    const std::optional<FileSnapshot> fresh = SnapshotOf(temporary.c_str());
    if (!fresh) return {};
    const Intent intent{FilePartOf(file), FilePartOf(backup), FilePartOf(temporary), asRead, *fresh};
    return WriteOwnedRecord(file, kIntentKind, Encode(intent), access.faults);
}

BackupResult ReplaceKeepingBackup(const std::string& temporary, const char* file, const char* backup,
                                  const FileSnapshot& asRead, FileAccess access) {
    const std::string record = RecordRenames(temporary, file, backup, asRead, access);
    if (record.empty()) return NothingRenamed(temporary, {}, {BackupOutcome::BackupFailed, LastFileError()});
    if (SnapshotOf(file) != asRead) return NothingRenamed(temporary, record, {BackupOutcome::Changed, {}});
    std::optional<BackupResult> result = ByExchange(temporary, file, backup, asRead, record);
    if (!result) result = ByTwoRenames(temporary, file, backup, asRead, record);
    if (result->outcome == BackupOutcome::Done) {
        // The renames are on the disk before the record goes.
        FlushFolderOf(file);
        DeleteFileNamed(record.c_str());
    }
    return *result;
}

RecoveryResult RecoverInterruptedRenames(const char* path) {
    RecoveryResult result;
    const std::string own = FilePartOf(path);
    const std::string folder = FolderOf(path);
    for (const std::string& name : StaleOwnedRecords(path, kIntentKind)) {
        const auto bytes = ReadOwnedRecord(name);
        if (!bytes) {
            if (!result.error) result.error = LastFileError();
            continue;
        }
        const std::optional<Intent> intent = Decode(*bytes);
        if (!intent) {
            // Cut short: no rename waited on it, and its temporary is an
            // ordinary stale one.
            DeleteFileNamed(name.c_str());
            continue;
        }
        if (intent->file != own) continue;
        const std::string file = folder + intent->file;
        const std::string backup = folder + intent->backup;
        const std::string temporary = folder + intent->temporary;
        const auto atFile = SnapshotOf(file.c_str());
        const auto atBackup = SnapshotOf(backup.c_str());
        const auto atTemporary = SnapshotOf(temporary.c_str());
        const bool fileMissing = KindOfPath(file.c_str()) == FileKind::Missing;
        bool settled = false;
        int* count = &result.finished;
        if (IsFile(atFile, intent->fresh) && IsFile(atBackup, intent->original)) {
            settled = true;   // every rename was made, but the run may not have told of it
        } else if (IsFile(atFile, intent->fresh) && IsFile(atTemporary, intent->original)) {
            settled = ReplaceFileNamed(temporary.c_str(), backup.c_str());
        } else if (IsFile(atFile, intent->original) && IsFile(atTemporary, intent->fresh)) {
            settled = ReplaceKeepingBackup(temporary, file.c_str(), backup.c_str(), *atFile).outcome ==
                      BackupOutcome::Done;
        } else if (fileMissing && IsFile(atTemporary, intent->fresh) && IsFile(atBackup, intent->original)) {
            settled = RenameFileNoReplace(temporary.c_str(), file.c_str());
        } else if (fileMissing && IsFile(atBackup, intent->original)) {
            settled = RenameFileNoReplace(backup.c_str(), file.c_str());   // the new file is not whole
            count = &result.undone;
        } else if (fileMissing && IsFile(atTemporary, intent->original)) {
            settled = RenameFileNoReplace(temporary.c_str(), file.c_str());
            count = &result.undone;
        } else {
            // The names hold what the record does not know of: nothing is
            // touched, and the record stays so that the sweep spares what
            // it names.
            continue;
        }
        if (!settled) {
            if (!result.error) result.error = LastFileError();
            continue;
        }
        ++*count;
        FlushFolderOf(path);
        DeleteFileNamed(name.c_str());
    }
    return result;
}

bool IsNamedByIntentRecord(const std::string& path, const char* name) {
    for (const std::string& record : StaleOwnedRecords(path.c_str(), kIntentKind)) {
        const auto bytes = ReadOwnedRecord(record);
        const std::optional<Intent> intent = bytes ? Decode(*bytes) : std::nullopt;
        if (intent && intent->temporary == name) return true;
    }
    return false;
}

}   // namespace vorlix
