#include "lyrics3/lyrics_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_stream.h"
#include "base/code_page.h"
#include "base/path_names.h"

namespace vorlix {
namespace {

constexpr std::size_t kExtensionSize = 8;   // 7 characters and a terminator

// A rewrite or removal that could not write everything (a full disk, say)
// puts the file back as it was: the partial copy goes and the backup takes
// the file's name again. Left as it is, the next rewrite would replace the
// backup, the only copy of the original, by the damaged file.
LyricsFileOutcome RestoreAfterFailedCopy(const PathBuffer& filePart, const PathBuffer& backupPart) {
    bool backupThere = false;
    {
        ByteStream backup(backupPart.c_str(), StreamMode::ReadBinary);
        backupThere = backup.IsOpen();
    }
    if (backupThere && DeleteFileNamed(filePart.c_str()) && RenameFileNoReplace(backupPart.c_str(), filePart.c_str())) {
        return LyricsFileOutcome::Restored;
    }
    return LyricsFileOutcome::KeptInBackup;
}

// Moves the file to its backup name; on refusal or failure nothing has been touched.
LyricsFileOutcome MakeBackup(const PathBuffer& file, const PathBuffer& backupName) {
    if (backupName.empty()) return LyricsFileOutcome::NameRefused;
    if (!RenameToBackup(file.c_str(), backupName.c_str())) return LyricsFileOutcome::BackupFailed;
    return LyricsFileOutcome::Done;
}

// The rename left the file's folder current; the file parts name both files there.
struct FileParts {
    PathBuffer file;
    PathBuffer backup;
};
FileParts PartsOf(const PathBuffer& file, const PathBuffer& backupName) {
    FileParts parts;
    FilePartOf(file.c_str(), parts.file);
    FilePartOf(backupName.c_str(), parts.backup);
    return parts;
}

}   // namespace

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

bool RenameToBackup(const char* path, const char* backupName) {
    PathBuffer directory;
    FolderToEnter(path, directory);
    if (!directory.empty() && !ChangeCurrentDirectory(directory.c_str())) return false;
    PathBuffer filePart;
    PathBuffer backupPart;
    FilePartOf(path, filePart);
    FilePartOf(backupName, backupPart);
    DeleteFileNamed(backupPart.c_str());
    return RenameFileNoReplace(filePart.c_str(), backupPart.c_str());
}

bool CopyAudioPart(const char* backupName, const char* path, const Lyrics3Tag& tag) {
    // An offset that is not known copies the whole file, which loses nothing.
    const std::int64_t offset = tag.tagsOffset;
    return CopyLeadingBytes(backupName, path, offset < 0 ? UINT64_MAX : static_cast<std::uint64_t>(offset));
}

bool CopyLeadingBytes(const char* source, const char* destination, std::uint64_t count) {
    ByteStream in(source, StreamMode::ReadBinary);
    ByteStream out(destination, StreamMode::WriteBinary);
    bool written = in.IsOpen() && out.IsOpen();
    std::vector<std::uint8_t> block(ByteStream::kBufferSize);
    std::uint64_t remaining = count;
    while (remaining > 0 && !in.Failed()) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        const std::size_t got = in.ReadBlock(std::span(block.data(), wanted));
        if (got > 0) written = out.WriteBlock(std::span(block.data(), got)) && written;
        remaining -= got;
        if (got < wanted) break;
    }
    return out.Flush() && written;
}

LyricsWriteResult WriteLyricsField(const PathBuffer& file, const PathBuffer& backupName, Lyrics3Tag& tag,
                                   Id3v1Tag& id3v1, const char* idText, const char* text, std::uint32_t length) {
    LyricsWriteResult result;
    if (backupName.empty()) {
        result.outcome = LyricsFileOutcome::NameRefused;
        return result;
    }
    if (tag.FieldAreaAfterStore(idText, length) > Lyrics3Tag::kMaxFieldArea) {
        result.outcome = LyricsFileOutcome::TooLarge;
        return result;
    }
    // A new ID finds no slot when all are in use: then nothing is stored and nothing is said.
    const bool stored =
        tag.FindField(idText) != nullptr || tag.count < static_cast<std::uint32_t>(Lyrics3Tag::kSlotCount);
    result.kept = tag.StoredLength(idText, length);
    result.outcome = MakeBackup(file, backupName);
    if (result.outcome != LyricsFileOutcome::Done) return result;

    const FileParts parts = PartsOf(file, backupName);
    bool written = CopyAudioPart(parts.backup.c_str(), parts.file.c_str(), tag);
    tag.StoreField(idText, text, length);
    result.appendedIds = tag.TakeAppendedIds();
    written = written && tag.Write(parts.file.c_str());
    if (written && tag.hasId3v1) {
        // Appended, not overwritten: the file now ends in the new Lyrics3 tag.
        id3v1.present = false;
        written = id3v1.Write(parts.file.c_str());
    }
    if (!written) {
        result.outcome = RestoreAfterFailedCopy(parts.file, parts.backup);
        return result;
    }
    result.cut = stored && result.kept < length;
    return result;
}

LyricsFileOutcome RemoveLyricsTags(const PathBuffer& file, const PathBuffer& backupName, const Lyrics3Tag& tag) {
    const LyricsFileOutcome backup = MakeBackup(file, backupName);
    if (backup != LyricsFileOutcome::Done) return backup;
    const FileParts parts = PartsOf(file, backupName);
    if (!CopyAudioPart(parts.backup.c_str(), parts.file.c_str(), tag)) {
        return RestoreAfterFailedCopy(parts.file, parts.backup);
    }
    return LyricsFileOutcome::Done;
}

}   // namespace vorlix
