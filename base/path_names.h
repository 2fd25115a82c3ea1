// Text operations on paths ('\' on Windows and '/' elsewhere as the
// separator; searched by whole characters of the code page, base/code_page.h)
// and the few file-system calls the system makes (each system's in its own
// file of system calls, base/system_calls.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/native_file.h"
#include "base/path_buffer.h"

namespace vorlix {

// The size of a regular file; 0 when it cannot be opened or is empty.
std::uint64_t QueryFileSize(const char* path);
// The last separator of a path (by whole characters), or null.
const char* LastSeparator(const char* path);
void StripExtension(PathBuffer& destination, const char* path);
void SplitExtension(PathBuffer& base, std::span<char> extension, const char* path);
void FilePartOf(const char* path, PathBuffer& destination);
void DirectoryPartOf(PathBuffer& destination, const char* path);
// The name of a piece, the same in every mode that writes pieces: the
// input's name without its extension, "-", the number in four digits or
// more (from 1), "." and the extension. A name that would not fit a path
// (or an input that does not) gives false and an empty name, so that no
// piece is written under a cut name, which may belong to another file.
bool BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension);

// Renames within the current directory; refuses (with the cause) when the
// new name exists or the old one is missing, on every system.
FileDone RenameFileNoReplace(const char* oldName, const char* newName);
// Fails, with the cause, when the name could not be removed.
FileDone DeleteFileNamed(const char* path);
// Gives to the permission bits from (POSIX): a file written anew in place
// of another keeps who may read and write it. Windows files keep their
// folder's rights; there it does nothing and succeeds.
FileDone CopyPermissions(const char* from, const char* to);
FileDone ChangeCurrentDirectory(const char* path);
// What tells one existing file from every other: the same file under another
// spelling, a relative name or a link has the same identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Empty when no file of that name exists (or it cannot be asked).
std::optional<FileIdentity> IdentityOf(const char* path);
// The identity of an open file, or the cause when it cannot be asked. The
// faults meet the query as a Stat call.
FileResult<FileIdentity> IdentityOfOpenFile(NativeFile file, FileFaults* faults = nullptr);

// Whether both names reach one existing file.
bool IsSameFile(const char* first, const char* second);

// The files of a list, by identity, taken once, so that a name can be
// checked against all of them with one query of its own. They are taken at
// the first check of a name that exists: most names checked are new, and an
// identity costs Wine round trips to its mount manager (for the volume), a
// few milliseconds for a list of 40 files. The paths must outlive the set.
class FileIdentitySet {
public:
    explicit FileIdentitySet(std::span<const PathBuffer> paths) : paths_(paths) {}
    bool Holds(const char* path) const;

private:
    std::span<const PathBuffer> paths_;
    mutable std::optional<std::vector<FileIdentity>> identities_;
};

// The folder that holds the file, as a current directory: its folder part,
// but the root for a file at the top ("E:\" rather than "E:", which names
// the drive's current folder); empty for a name without a folder.
void FolderToEnter(const char* path, PathBuffer& folder);

}   // namespace vorlix
