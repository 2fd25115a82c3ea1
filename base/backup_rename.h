// The last step of a rewrite that keeps the file as it was under a backup
// name: the new file, whole and flushed under its temporary name, takes the
// file's name, and the original the backup name.
//
// Before its first rename the step flushes an intent record beside the file
// (".vorlix-intent-<pid>-<hex>": the three names, the original's snapshot,
// the new file's identity and size), so that a run killed between the
// renames is finished by the next one (RecoverInterruptedRenames): when the
// new file is whole there it takes the name and the original the backup
// name; otherwise the original goes back under its name. Nothing is ever
// done on a backup alone (a user may have removed the file on purpose), no
// copy is deleted, and the stale-temporary sweep spares the temporaries a
// record names (IsNamedByIntentRecord).
//
// The original must be the file the rewrite read: it is checked against
// the snapshot taken before the first read just before it moves. On Linux
// the new file and the original change names in one exchange, and what came
// out is checked, so that no window remains: a file another program put
// under the name meanwhile is exchanged back and keeps its name. Elsewhere
// (Windows, or a file system without the exchange) the check comes just
// before the move to the backup name and is repeated on what moved: a
// replacement in between (the time of one rename call and the removal of an
// old backup, well under a millisecond on a local disk) is moved back.
#pragma once

#include <string>

#include "base/in_place_write.h"
#include "base/native_file.h"

namespace vorlix {

enum class BackupOutcome {
    Done,           // the file's name holds the new file, the backup name the original
    Changed,        // another program replaced or changed the file since it was read: nothing renamed
    BackupFailed,   // the record or the move to the backup name failed: the file is as it was
    Restored,       // the new file could not take the name; the original was put back under it
    KeptInBackup,   // as Restored, but the original could not be put back: it is the backup
    Unfinished,     // a rename back failed after another: the record stays, and the next run on
                    // the file finishes or undoes the renames
};

struct BackupResult {
    BackupOutcome outcome = BackupOutcome::Done;
    // What failed (base/failure.h): the step the outcome came of, the file
    // it failed on and the system's cause; none when Done.
    std::optional<Failure> failure;
    FileError Cause() const { return failure ? failure->cause : FileError{}; }
};

// Renames the file to the backup name beside it, after removing an older
// backup there (a regular file only: a folder or anything else under that
// name makes the rename fail, and a link is not followed). Fails with the
// cause when the removal or the rename fails; the file is then where it was.
FileDone RenameToBackup(const char* path, const char* backupName);

// Moves the original (file) to the backup name, replacing an older backup
// there, and the new file (temporary, beside it) to the file's name. The
// temporary is the caller's no more: it is renamed, or removed when nothing
// was renamed.
BackupResult ReplaceKeepingBackup(const std::string& temporary, const char* file, const char* backup,
                                  const FileSnapshot& asRead, FileAccess access = {});

// The first step of ReplaceKeepingBackup: the intent record of the renames,
// written and flushed with its folder; gives its name, or the cause.
FileResult<std::string> RecordRenames(const std::string& temporary, const char* file, const char* backup,
                                      const FileSnapshot& asRead, FileAccess access = {});

// Finishes or undoes the renames that a killed run recorded for the file
// named path (see above): `finished` counts the rewrites whose new file took
// the name (the backup holds the original), `undone` those whose original
// went back under its name. Records of other files are left.
RecoveryResult RecoverInterruptedRenames(const char* path);

// Whether a stale intent record in the folder of path names the temporary
// of that name (its file part).
bool IsNamedByIntentRecord(const std::string& path, const char* name);

}   // namespace vorlix
