// The system's own file calls behind one interface: descriptors on POSIX
// systems, and on Windows the handles of CreateFile, ReadFile and WriteFile
// directly, with no C runtime layer in between (under Wine every call of that
// layer costs a lock and a translation of its own).
//
// Contract: every call returns its cause with its result (a read error is
// never taken for the end of the file); nothing of a failure is kept
// anywhere else. Only regular files are opened: a folder, FIFO or device is
// refused at once, without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorlix {

class FileFaults;
enum class FaultCall;

enum class SeekOrigin { Start, Current, End };

// A descriptor, or a HANDLE's value on Windows.
using NativeFile = std::intptr_t;
// No file: -1 is also the value of Windows' INVALID_HANDLE_VALUE.
inline constexpr NativeFile kNoNativeFile = -1;

// Why a call failed: the system's code (errno, or GetLastError() on Windows),
// or one of the codes below for what the system does not name itself.
struct FileError {
    int code = 0;

    static constexpr int kNotRegular = -2;   // a FIFO, device or other non-file
    static constexpr int kFolder = -3;       // a folder where a file was wanted
    static constexpr int kLink = -4;         // a symbolic link where a file was wanted
    static constexpr int kShortRead = -5;    // the file ended before its known size

    explicit operator bool() const { return code != 0; }
    bool operator==(const FileError&) const = default;
    // The system's own wording ("Permission denied", "No space left on device").
    std::string Reason() const;
    bool IsMissing() const;
    bool IsNoSpace() const;
};

// What a call gave: its value, or the cause it failed by (code 0 when it
// did not). True when it succeeded; then *result is the value. Where a call
// fails, value is the one its contract gives for a failure.
template <class T>
struct FileResult {
    T value{};
    FileError error;
    explicit operator bool() const { return !error; }
    const T& operator*() const { return value; }
    const T* operator->() const { return &value; }
    // The value where it is kept without its cause.
    std::optional<T> Optional() const {
        if (error) return std::nullopt;
        return value;
    }
};

// A call that gives nothing but whether it succeeded.
template <>
struct FileResult<void> {
    FileError error;
    explicit operator bool() const { return !error; }
};
using FileDone = FileResult<void>;

// The calling system's code of a generic I/O error (EIO, ERROR_READ_FAULT).
int IoErrorCode();
// The system's cause of the call it just refused (errno, GetLastError()),
// for the calls of this folder to return.
FileError SystemFileError();
// A planned fault of the test layer (base/file_faults.h), taken before a
// system call of that kind: the error the call is to fail with, code 0
// (at once without faults) when it is to go on.
FileError FaultedCall(FileFaults* faults, FaultCall call);

enum class NativeAccess {
    Read,            // an existing regular file
    WriteTruncate,   // created, or emptied when it exists (only for files of the program's own)
    Update,          // an existing regular file, read and write, contents kept
    CreateNew,       // a new file: refused when the name exists, a link included
};

// The file, or kNoNativeFile and the cause when it cannot be opened. Other
// programs may read and write the file while it is open. A new file
// (CreateNew) whose check after the creation fails is removed again: nothing
// of a failed open stays. The faults meet that check as a Stat call.
FileResult<NativeFile> OpenNativeFile(const char* path, NativeAccess access, FileFaults* faults = nullptr);
// Fails when closing reported an error (a write that did not land).
FileDone CloseNativeFile(NativeFile file);
// Reads up to size bytes, retrying short reads; gives the count (short only
// at the end of the file), or fails when a read failed, even after some
// bytes (the count is then 0): the caller cannot trust a block with a hole
// behind it. With faults, each system call goes through them first
// (base/file_faults.h).
FileResult<std::size_t> ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size,
                                       FileFaults* faults = nullptr);
// One write call of at most 1 GiB; gives the count written (0 on failure).
FileResult<std::size_t> WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size,
                                        FileFaults* faults = nullptr);
// Moves the file offset (0 from Current asks where it is); gives the new
// one, or -1 on failure.
FileResult<std::int64_t> SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin,
                                        FileFaults* faults = nullptr);
// The file's size, or -1 on failure.
FileResult<std::int64_t> NativeFileSize(NativeFile file, FileFaults* faults = nullptr);
// Writes the file's data through to the disk (fsync, FlushFileBuffers).
FileDone FlushNativeFile(NativeFile file);
// Cuts or extends the file to size bytes; the offset is left where it was.
FileDone TruncateNativeFile(NativeFile file, std::int64_t size);

// What a name is, without following a final symbolic link. On Windows the
// names of devices (NUL, COM1, a pipe's) are known by their text, and only a
// name without attributes (a FIFO under Wine) is opened, without access
// rights, to tell what it is.
enum class FileKind { Missing, Regular, Folder, Link, Other, Unknown };
FileKind KindOfPath(const char* path);
// The error that refuses a name of this kind as a file (code 0 for Regular).
FileError ErrorForKind(FileKind kind);

}   // namespace vorlix
