// Rewriting one field of a file's Lyrics3 tag, and removing the file's tags,
// each keeping the file as it was under the backup name "%s-old.%s" next to it.
//
// Neither ever loses the original. Everything that can be checked is checked
// before anything is touched (the file is a regular file that can be read,
// its folder takes new files, the backup name is free or a regular file).
// The new file is written whole under a temporary name in the same folder
// and flushed to the disk; only then does the old backup go, the file take
// the backup name and the new file the file's name (base/backup_rename.h:
// after an intent record, and only when the file is still the one read).
// At every moment one of the names the record holds has the original, so a
// run that is killed leaves it there, and the next run finishes or undoes
// the renames; a run that finds only the backup, with no record, refuses and
// says where it is.
// Paths are used as given, folder and name together: the current folder of
// the process is never changed here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/byte_stream.h"
#include "base/in_place_write.h"
#include "base/native_file.h"
#include "base/path_buffer.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"

namespace vorlix {

enum class LyricsFileOutcome {
    Done,
    NameRefused,         // no backup name: no '.' of the file name's own, an extension over 7 characters, too long
    TooLarge,            // the tag would not fit its six-digit size; nothing was touched
    Missing,             // the file is not there (nor its backup); nothing was touched
    MissingWithBackup,   // the file is not there, but its backup is: it holds the file as it was; nothing was touched
    Link,                // the name is a symbolic link: replacing it would replace the link; nothing was touched
    NotAFile,            // a folder, FIFO, device or the like; nothing was touched
    Unreadable,          // the file could not be opened or read, or the last read of it failed; nothing was touched
    BackupFailed,        // the folder takes no new file, the backup name is taken by what is not a file,
                         // or the move to the backup name failed; the file is as it was
    WriteFailed,         // the new file could not be written whole (a full disk); nothing was touched
    Restored,            // the new file could not take the name; the file was put back under it
    KeptInBackup,        // as Restored, but the file could not be put back: the original is the backup
    Changed,             // another program replaced or changed the file since it was read; nothing was renamed
    Unfinished,          // a rename back failed after another: the next run on the file finishes or undoes
                         // the renames (base/backup_rename.h)
};

struct LyricsFileResult {
    LyricsFileOutcome outcome = LyricsFileOutcome::Done;
    // What failed, of the file (base/failure.h): the step the outcome came
    // of and the system's cause, where there is one; none when Done.
    std::optional<Failure> failure;
    FileError Cause() const { return failure ? failure->cause : FileError{}; }
};

// The result of outcome for file, the system's cause with it.
LyricsFileResult LyricsEnded(LyricsFileOutcome outcome, const PathBuffer& file, FileError cause = {});

struct LyricsWriteResult : LyricsFileResult {
    // The store kept fewer bytes than the text had (a field's capacity cuts it).
    bool cut = false;
    std::uint32_t kept = 0;
    // Fields the store appended to the model, whose IDs the dialog shows.
    std::vector<std::string> appendedIds;
};

// Whether the operation went as far as the file itself (past the checks of
// the name and the size): the window program then enters the file's folder,
// as a rename in its own folder would have.
bool ReachedTheFile(LyricsFileOutcome outcome);

// Forms "%s-old.%s" of the path without its extension and the extension.
// Refuses (false, backupName empty) a file name without a '.' of its own, an
// extension over 7 characters, or a backup name that would not fit: such a
// backup name could equal the file's own or be cut.
bool MakeBackupName(const char* path, PathBuffer& backupName);

// The checks that come before a rewrite or removal touches anything: the
// file is a regular file (not a link) that opens for reading, and the backup
// name is free or a regular file. Done when the rewrite may go on. The
// temporary files that killed runs left in the folder go first: only those,
// never a file of the user's.
LyricsFileResult CheckRewrite(const PathBuffer& file, const PathBuffer& backupName);

// Copies the first count bytes of source to out (source read through out's
// access); gives the first error of a read or a write, code 0 when every byte
// got there. A source shorter than count is a failure too: it changed since
// it was read.
FileError CopyLeadingBytes(const char* source, ByteStream& out, std::uint64_t count);

// Copies the audio part of source to out: every byte before the tags that
// the last read of it found (the model's tagsOffset, which a read that
// failed leaves at -1, so that nothing is copied and the cause is the
// read's). The rewrite copies from the file itself, before any rename.
FileError CopyAudioPart(const char* source, const Lyrics3Tag& tag, ByteStream& out);

// Stores text (length bytes) under the ID and rewrites the file: its audio
// part, the whole model as a version-2.00 tag, and the ID3v1 tag after it
// when the file had one. The model and the ID3v1 record are those the last
// reads of the file were merged into.
// Every file of both is reached through access (base/file_faults.h).
// asRead: the file's snapshot taken before those reads (null: as it is when
// the rewrite begins); a file replaced or changed since is not renamed.
LyricsWriteResult WriteLyricsField(const PathBuffer& file, const PathBuffer& backupName, Lyrics3Tag& tag,
                                   const Id3v1Tag& id3v1, const char* idText, const char* text, std::uint32_t length,
                                   FileAccess access = {}, const FileSnapshot* asRead = nullptr);
// Rewrites the file as its audio part alone (no Lyrics3 and no ID3v1 tag).
LyricsFileResult RemoveLyricsTags(const PathBuffer& file, const PathBuffer& backupName, const Lyrics3Tag& tag,
                                  FileAccess access = {}, const FileSnapshot* asRead = nullptr);

}   // namespace vorlix
