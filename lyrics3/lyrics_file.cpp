#include "lyrics3/lyrics_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/backup_rename.h"
#include "base/byte_source.h"
#include "base/code_page.h"
#include "base/new_file.h"
#include "base/path_names.h"

namespace vorlix {
namespace {

constexpr std::size_t kExtensionSize = 8;   // 7 characters and a terminator

FileError StreamError(const ByteStream& stream) {
    return stream.IoError() ? stream.IoError() : FileError{IoErrorCode()};
}

// One rewrite of a file: the checks, the new file under its temporary name
// with the audio part in it, and the commit. The caller appends the tags
// between construction and Commit; a rewrite that is not committed removes
// its temporary file and leaves every name as it was.
class Rewrite {
public:
    Rewrite(const PathBuffer& file, const PathBuffer& backupName, const Lyrics3Tag& tag, FileAccess access,
            const FileSnapshot* asRead)
        : file_(file), backupName_(backupName), access_(access) {
        result_ = CheckRewrite(file, backupName);
        if (!Ready()) return;
        // Before the copy reads it: the file renamed later must be the one copied.
        if (asRead != nullptr) {
            asRead_ = *asRead;
        } else if (const auto now = SnapshotOf(file.c_str())) {
            asRead_ = *now;
        } else {
            result_ = LyricsEnded(LyricsFileOutcome::Unreadable, file, now.error);
            return;
        }
        if (tag.tagsOffset < 0) {
            // The last read failed: where the audio ends is not known.
            result_ = LyricsEnded(LyricsFileOutcome::Unreadable, file, FileError{IoErrorCode()});
            return;
        }
        // The first new file in the folder: a folder that takes none refuses here.
        if (!newFile_.Create(file.c_str(), access)) {
            result_ = LyricsEnded(LyricsFileOutcome::BackupFailed, file, newFile_.Error());
            return;
        }
        if (const FileError error = CopyAudioPart(file.c_str(), tag, newFile_.Stream())) {
            Fail(newFile_.Stream().Failed() ? LyricsFileOutcome::WriteFailed : LyricsFileOutcome::Unreadable, error);
        }
    }

    bool Ready() const { return result_.outcome == LyricsFileOutcome::Done; }
    ByteStream& Stream() { return newFile_.Stream(); }
    void Fail(LyricsFileOutcome outcome, FileError error) {
        if (Ready()) result_ = LyricsEnded(outcome, file_, error);
        newFile_.Discard();
    }

    LyricsFileResult Commit() {
        if (!Ready()) return result_;
        // On the disk before the original moves aside: after a crash past
        // the renames the file's name must hold the new file whole.
        const std::string temporary = newFile_.Keep();
        if (temporary.empty()) {
            Fail(LyricsFileOutcome::WriteFailed, newFile_.Error());
            return result_;
        }
        const BackupResult renamed =
            ReplaceKeepingBackup(temporary, file_.c_str(), backupName_.c_str(), asRead_, access_);
        return LyricsEnded(OutcomeOf(renamed.outcome), file_, renamed.Cause());
    }

private:
    static LyricsFileOutcome OutcomeOf(BackupOutcome outcome) {
        switch (outcome) {
        case BackupOutcome::Done:
            return LyricsFileOutcome::Done;
        case BackupOutcome::Changed:
            return LyricsFileOutcome::Changed;
        case BackupOutcome::BackupFailed:
            return LyricsFileOutcome::BackupFailed;
        case BackupOutcome::Restored:
            return LyricsFileOutcome::Restored;
        case BackupOutcome::KeptInBackup:
            return LyricsFileOutcome::KeptInBackup;
        case BackupOutcome::Unfinished:
            break;
        }
        return LyricsFileOutcome::Unfinished;
    }

    const PathBuffer& file_;
    const PathBuffer& backupName_;
    FileAccess access_;
    FileSnapshot asRead_;
    NewFile newFile_;
    LyricsFileResult result_;
};

}   // namespace

namespace {

// The step of the rewrite that each outcome but Done comes of.
FailureStep StepOf(LyricsFileOutcome outcome) {
    switch (outcome) {
    case LyricsFileOutcome::NameRefused:
        return FailureStep::Name;
    case LyricsFileOutcome::Missing:
    case LyricsFileOutcome::MissingWithBackup:
    case LyricsFileOutcome::Link:
    case LyricsFileOutcome::NotAFile:
        return FailureStep::Open;
    case LyricsFileOutcome::Unreadable:
        return FailureStep::Read;
    case LyricsFileOutcome::BackupFailed:
        return FailureStep::Rename;
    case LyricsFileOutcome::WriteFailed:
        return FailureStep::Write;
    case LyricsFileOutcome::Restored:
    case LyricsFileOutcome::KeptInBackup:
    case LyricsFileOutcome::Unfinished:
        return FailureStep::Commit;
    case LyricsFileOutcome::Done:
    case LyricsFileOutcome::TooLarge:
    case LyricsFileOutcome::Changed:
        break;
    }
    return FailureStep::Refused;
}

// The refusals among the outcomes, in the record's words.
const char* RefusalOf(LyricsFileOutcome outcome) {
    switch (outcome) {
    case LyricsFileOutcome::TooLarge:
        return "the tag would not fit its six-digit size";
    default:
        return "";
    }
}

}   // namespace

LyricsFileResult LyricsEnded(LyricsFileOutcome outcome, const PathBuffer& file, FileError cause) {
    if (outcome == LyricsFileOutcome::Done) return {};
    if (outcome == LyricsFileOutcome::Changed) return {outcome, ChangedSinceRead(std::string(file.view()), cause)};
    Failure failure = StepFailed(std::string(file.view()), StepOf(outcome), cause);
    failure.refusal = RefusalOf(outcome);
    return {outcome, std::move(failure)};
}

bool ReachedTheFile(LyricsFileOutcome outcome) {
    return outcome != LyricsFileOutcome::NameRefused && outcome != LyricsFileOutcome::TooLarge;
}

bool MakeBackupName(const char* path, PathBuffer& backupName) {
    backupName.clear();
    PathBuffer filePart;
    FilePartOf(path, filePart);
    const std::size_t dot = FindLastCharacter(filePart.view(), '.');
    if (dot == std::string_view::npos || filePart.length() - dot - 1 >= kExtensionSize) return false;
    PathBuffer base;
    char extension[kExtensionSize] = {};
    SplitExtension(base, extension, path);
    if (!backupName.Format("%s-old.%s", base.c_str(), extension)) {
        backupName.clear();
        return false;
    }
    return true;
}

LyricsFileResult CheckRewrite(const PathBuffer& file, const PathBuffer& backupName) {
    if (backupName.empty()) return LyricsEnded(LyricsFileOutcome::NameRefused, file);
    // Temporaries of a run that was killed: never the original, which one
    // of the two names always holds.
    RemoveStaleTemporaries(file.c_str());
    const FileKind kind = KindOfPath(file.c_str());
    switch (kind) {
    case FileKind::Missing: {
        // After a run that was stopped between its renames the backup is the
        // only copy: it is left alone, and the user is told where it is.
        const bool backupThere = KindOfPath(backupName.c_str()) == FileKind::Regular;
        return LyricsEnded(backupThere ? LyricsFileOutcome::MissingWithBackup : LyricsFileOutcome::Missing, file,
                           ErrorForKind(kind));
    }
    case FileKind::Link:
        return LyricsEnded(LyricsFileOutcome::Link, file, ErrorForKind(kind));
    case FileKind::Folder:
    case FileKind::Other:
        return LyricsEnded(LyricsFileOutcome::NotAFile, file, ErrorForKind(kind));
    case FileKind::Regular:
    case FileKind::Unknown:   // the open below gives the system's cause
        break;
    }
    // An old backup is deleted before the file takes its name: only a file,
    // never a folder or what a link points to.
    const FileKind backupKind = KindOfPath(backupName.c_str());
    if (backupKind != FileKind::Missing && backupKind != FileKind::Regular) {
        return LyricsEnded(LyricsFileOutcome::BackupFailed, backupName, ErrorForKind(backupKind));
    }
    const InputFile probe(file.c_str());
    if (!probe.IsOpen()) return LyricsEnded(LyricsFileOutcome::Unreadable, file, probe.OpenError());
    return {};
}

FileError CopyLeadingBytes(const char* source, ByteStream& out, std::uint64_t count) {
    InputFile in(source, out.Access());
    if (!in.IsOpen()) return in.OpenError();
    std::vector<std::uint8_t> block(ByteStream::kBufferSize);
    for (std::uint64_t at = 0; at < count;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count - at, block.size()));
        const ReadResult got = in.ReadAt(at, std::span(block.data(), wanted));
        if (got.error) return got.error;
        if (got.count > 0 && !out.WriteBlock(std::span(block.data(), got.count))) return StreamError(out);
        // Shorter than the last read found it: the file changed since.
        if (got.count < wanted) return FileError{FileError::kShortRead};
        at += got.count;
    }
    return {};
}

FileError CopyAudioPart(const char* source, const Lyrics3Tag& tag, ByteStream& out) {
    if (tag.tagsOffset < 0) return FileError{IoErrorCode()};
    return CopyLeadingBytes(source, out, static_cast<std::uint64_t>(tag.tagsOffset));
}

LyricsWriteResult WriteLyricsField(const PathBuffer& file, const PathBuffer& backupName, Lyrics3Tag& tag,
                                   const Id3v1Tag& id3v1, const char* idText, const char* text, std::uint32_t length,
                                   FileAccess access, const FileSnapshot* asRead) {
    LyricsWriteResult result;
    if (backupName.empty()) {
        static_cast<LyricsFileResult&>(result) = LyricsEnded(LyricsFileOutcome::NameRefused, file);
        return result;
    }
    if (tag.FieldAreaAfterStore(idText, length) > Lyrics3Tag::kMaxFieldArea) {
        static_cast<LyricsFileResult&>(result) = LyricsEnded(LyricsFileOutcome::TooLarge, file);
        return result;
    }
    // A new ID finds no slot when all are in use: then nothing is stored and nothing is said.
    const bool stored =
        tag.FindField(idText) != nullptr || tag.count < static_cast<std::uint32_t>(Lyrics3Tag::kSlotCount);
    result.kept = tag.StoredLength(idText, length);

    Rewrite rewrite(file, backupName, tag, access, asRead);
    if (rewrite.Ready()) {
        tag.StoreField(idText, text, length, &result.appendedIds);
        ByteStream& out = rewrite.Stream();
        bool written = tag.WriteTo(out);
        if (written && tag.hasId3v1) {
            // Appended after the new Lyrics3 tag, as the record was read.
            written = out.WriteBlock(id3v1.Render());
        }
        if (!written) rewrite.Fail(LyricsFileOutcome::WriteFailed, StreamError(out));
    }
    static_cast<LyricsFileResult&>(result) = rewrite.Commit();
    result.cut = result.outcome == LyricsFileOutcome::Done && stored && result.kept < length;
    return result;
}

LyricsFileResult RemoveLyricsTags(const PathBuffer& file, const PathBuffer& backupName, const Lyrics3Tag& tag,
                                  FileAccess access, const FileSnapshot* asRead) {
    Rewrite rewrite(file, backupName, tag, access, asRead);
    return rewrite.Commit();
}

}   // namespace vorlix
