// Text operations on paths (bytes only, '\' on Windows and '/' elsewhere as
// the separator) and the few file-system calls the system makes.
#pragma once

#include <cstdint>
#include <span>

#include "base/path_buffer.h"

namespace vorlix {

std::uint32_t QueryFileSize(const char* path);
void StripExtension(PathBuffer& destination, const char* path);
void SplitExtension(PathBuffer& base, std::span<char> extension, const char* path);
void FilePartOf(const char* path, PathBuffer& destination);
void DirectoryPartOf(PathBuffer& destination, const char* path);

// Renames within the current directory; refuses (false) when the new name
// exists or the old one is missing, on every system.
bool RenameFileNoReplace(const char* oldName, const char* newName);
bool DeleteFileNamed(const char* path);
bool ChangeCurrentDirectory(const char* path);
// Whether both names reach one existing file (the same file under another
// spelling, a relative name or a link included).
bool IsSameFile(const char* first, const char* second);

// The folder that holds the file, as a current directory: its folder part,
// but the root for a file at the top ("E:\" rather than "E:", which names
// the drive's current folder); empty for a name without a folder.
void FolderToEnter(const char* path, PathBuffer& folder);

}  // namespace vorlix
