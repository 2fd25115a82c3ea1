// The lyrics dialog: shows the fields of the Lyrics3 model one at a time,
// writes one field back into the file's tag, or removes the file's tags.
// Both keep the file as it was under a backup name next to it.
#pragma once

#include <cstdint>

#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

std::intptr_t LyricsDialogProc(WindowHandle window, const DialogEvent& event);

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
// into a new file under path; gives whether every byte reached it.
bool CopyAudioPart(const char* backupName, const char* path);
// Copies the first count bytes of source into a new (or truncated) file;
// gives whether both files opened and every byte read was written.
bool CopyLeadingBytes(const char* source, const char* destination, std::uint64_t count);

}  // namespace vorlix
