// The system's own file calls behind one interface: descriptors on POSIX
// systems, and on Windows the handles of CreateFile, ReadFile and WriteFile
// directly, with no C runtime layer in between (under Wine every call of that
// layer costs a lock and a translation of its own).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

enum class SeekOrigin { Start, Current, End };

// A descriptor, or a HANDLE's value on Windows.
using NativeFile = std::intptr_t;
// No file: -1 is also the value of Windows' INVALID_HANDLE_VALUE.
inline constexpr NativeFile kNoNativeFile = -1;

enum class NativeAccess {
    Read,            // an existing file
    WriteTruncate,   // created, or emptied when it exists
    Update,          // read and write, created when missing, contents kept
};

// kNoNativeFile when the file cannot be opened. Other programs may read and
// write the file while it is open.
NativeFile OpenNativeFile(const char* path, NativeAccess access);
void CloseNativeFile(NativeFile file);
// Opens for writing, creating the file when it is missing, and tells which
// it was; an existing file is left as it was. Lets a caller that must not
// replace certain files create a new one with a single lookup of its name.
NativeFile OpenNativeFileIfNew(const char* path, bool& existed);
// Reads up to size bytes, retrying short reads; gives the count (short only at
// the end of the file or on an error after some bytes), or -1 when the first
// read fails.
long long ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size);
// One write call of at most 1 GiB; gives the count written, or -1.
long long WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size);
// Moves the file offset; gives the new one, or -1.
std::int64_t SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin);
// The file's size, or -1.
std::int64_t NativeFileSize(NativeFile file);

}   // namespace vorlix
