// Rewriting one field of a file's Lyrics3 tag, and removing the file's tags,
// each keeping the file as it was under the backup name "%s-old.%s" next to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/path_buffer.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"

namespace vorlix {

enum class LyricsFileOutcome {
    Done,
    NameRefused,    // no backup name: no '.' of the file name's own, an extension over 7 characters, too long
    TooLarge,       // the tag would not fit its six-digit size; nothing was touched
    BackupFailed,   // the file could not be moved to its backup name; nothing was touched
    Restored,       // writing failed; the file was put back from its backup
    KeptInBackup,   // writing failed and the file could not be put back; the original is the backup
};

struct LyricsWriteResult {
    LyricsFileOutcome outcome = LyricsFileOutcome::Done;
    // The store kept fewer bytes than the text had (a field's capacity cuts it).
    bool cut = false;
    std::uint32_t kept = 0;
    // Fields the store appended to the model, whose IDs the dialog shows.
    std::vector<std::string> appendedIds;
};

// Forms "%s-old.%s" of the path without its extension and the extension.
// Refuses (false, backupName empty) a file name without a '.' of its own, an
// extension over 7 characters, or a backup name that would not fit: such a
// backup name could equal the file's own or be cut.
bool MakeBackupName(const char* path, PathBuffer& backupName);

// Makes the file's folder the current directory (it stays so), deletes an
// old backup and renames the file to the backup's file name; gives whether
// the rename succeeded. A folder that cannot be entered fails it before
// anything is deleted: the file parts would name files of another folder.
bool RenameToBackup(const char* path, const char* backupName);
// Copies the backup without the tags that the last read of the file found
// (they begin at tag.tagsOffset) into a new file under path; gives whether
// every byte reached it.
bool CopyAudioPart(const char* backupName, const char* path, const Lyrics3Tag& tag);
// Copies the first count bytes of source into a new (or truncated) file;
// gives whether both files opened and every byte read was written.
bool CopyLeadingBytes(const char* source, const char* destination, std::uint64_t count);

// Stores text (length bytes) under the ID and rewrites the file: its audio
// part, the whole model as a version-2.00 tag, and the ID3v1 tag after it
// when the file had one. The model and the ID3v1 record are those the last
// read of the file left.
LyricsWriteResult WriteLyricsField(const PathBuffer& file, const PathBuffer& backupName, Lyrics3Tag& tag,
                                   Id3v1Tag& id3v1, const char* idText, const char* text, std::uint32_t length);
// Rewrites the file as its audio part alone (no Lyrics3 and no ID3v1 tag).
LyricsFileOutcome RemoveLyricsTags(const PathBuffer& file, const PathBuffer& backupName, const Lyrics3Tag& tag);

}   // namespace vorlix
