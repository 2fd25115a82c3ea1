#include "base/native_file.h"

#include <algorithm>
#include <cstring>

#include "base/file_faults.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorlix {
namespace {

constexpr std::size_t kMaxCall = std::size_t{1} << 30;

#if defined(_WIN32)
HANDLE HandleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
#endif

FileResult<NativeFile> NoFile(FileError error) { return {kNoNativeFile, error}; }
FileResult<std::size_t> NoCount(FileError error) { return {0, error}; }
FileResult<std::int64_t> NoOffset(FileError error) { return {-1, error}; }

const char* OwnReason(int code) {
    switch (code) {
    case FileError::kNotRegular:
        return "not a regular file (a FIFO, device or the like)";
    case FileError::kFolder:
        return "is a folder";
    case FileError::kLink:
        return "is a symbolic link";
    case FileError::kShortRead:
        return "the file ended before its size";
    default:
        return nullptr;
    }
}

}   // namespace

#if defined(_WIN32)
FileError SystemFileError() { return FileError{static_cast<int>(GetLastError())}; }
#else
FileError SystemFileError() { return FileError{errno}; }
#endif

FileError FaultedCall(FileFaults* faults, FaultCall call) {
    if (faults == nullptr) return {};
    return FileError{faults->BeforeCall(call)};
}

FileError ErrorForKind(FileKind kind) {
    switch (kind) {
    case FileKind::Regular:
        return {};
    case FileKind::Folder:
        return FileError{FileError::kFolder};
    case FileKind::Link:
        return FileError{FileError::kLink};
    case FileKind::Other:
        return FileError{FileError::kNotRegular};
    case FileKind::Missing:
#if defined(_WIN32)
        return FileError{ERROR_FILE_NOT_FOUND};
#else
        return FileError{ENOENT};
#endif
    case FileKind::Unknown:
        break;
    }
    return FileError{IoErrorCode()};
}

#if defined(_WIN32)

int IoErrorCode() { return ERROR_READ_FAULT; }

std::string FileError::Reason() const {
    if (const char* own = OwnReason(code)) return own;
    // Wide, so that the reason is UTF-8 as every other text.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                        nullptr);
    std::string reason = length > 0 && text != nullptr ? ShownUtf8(std::wstring_view(text, length))
                                                       : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

bool FileError::IsMissing() const { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool FileError::IsNoSpace() const { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

namespace {

// A handle of a disk file; a pipe, console or device is closed and refused.
// A file this open created (`created`) is removed again when refused.
FileResult<NativeFile> RegularOnly(HANDLE file, const wchar_t* created, FileFaults* faults) {
    if (file == INVALID_HANDLE_VALUE) return NoFile(SystemFileError());
    FileError refused = FaultedCall(faults, FaultCall::Stat);
    const DWORD type = refused ? FILE_TYPE_UNKNOWN : GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        // FILE_TYPE_UNKNOWN with an error is a failed query, not a kind.
        const DWORD queryError = type == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
        if (!refused) {
            refused = queryError != NO_ERROR ? FileError{static_cast<int>(queryError)} : FileError{FileError::kNotRegular};
        }
        CloseHandle(file);
        if (created != nullptr) DeleteFileW(created);
        return NoFile(refused);
    }
    return {reinterpret_cast<NativeFile>(file), {}};
}

}   // namespace

FileResult<NativeFile> OpenNativeFile(const char* path, NativeAccess access, FileFaults* faults) {
    if (path == nullptr) return NoFile(ErrorForKind(FileKind::Missing));
    const FileKind kind = KindOfPath(path);
    if (kind == FileKind::Folder || kind == FileKind::Other) return NoFile(ErrorForKind(kind));
    DWORD rights = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (access == NativeAccess::WriteTruncate) {
        rights = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (access == NativeAccess::Update) {
        rights = GENERIC_READ | GENERIC_WRITE;
    } else if (access == NativeAccess::CreateNew) {
        rights = GENERIC_WRITE;
        disposition = CREATE_NEW;
    }
    // Sharing delete lets a new file take its final name while still open.
    const std::wstring name = WideName(path);
    const HANDLE file = CreateFileW(name.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return RegularOnly(file, access == NativeAccess::CreateNew ? name.c_str() : nullptr, faults);
}

FileDone CloseNativeFile(NativeFile file) {
    if (file == kNoNativeFile || CloseHandle(HandleOf(file))) return {};
    return {SystemFileError()};
}

FileResult<std::size_t> ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size, FileFaults* faults) {
    std::size_t done = 0;
    while (done < size) {
        if (const FileError faulted = FaultedCall(faults, FaultCall::Read)) return NoCount(faulted);
        const DWORD chunk = static_cast<DWORD>(std::min(size - done, kMaxCall));
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), data + done, chunk, &got, nullptr)) return NoCount(SystemFileError());
        if (got == 0) break;
        if (faults != nullptr) faults->GotBytes(got);
        done += got;
    }
    return {done, {}};
}

FileResult<std::size_t> WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size,
                                        FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Write)) return NoCount(faulted);
    std::size_t allowed = std::min(size, kMaxCall);
    if (faults != nullptr) allowed = static_cast<std::size_t>(faults->WritableBytes(allowed));
    if (allowed == 0 && size > 0) return NoCount(FileError{ERROR_DISK_FULL});
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), data, static_cast<DWORD>(allowed), &put, nullptr)) return NoCount(SystemFileError());
    if (faults != nullptr) faults->Wrote(put);
    return {put, {}};
}

FileResult<std::int64_t> SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Seek)) return NoOffset(faulted);
    const DWORD method = origin == SeekOrigin::Start     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER moved;
    if (!SetFilePointerEx(HandleOf(file), distance, &moved, method)) return NoOffset(SystemFileError());
    return {moved.QuadPart, {}};
}

FileResult<std::int64_t> NativeFileSize(NativeFile file, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return NoOffset(faulted);
    LARGE_INTEGER size;
    if (GetFileSizeEx(HandleOf(file), &size)) return {size.QuadPart, {}};
    return NoOffset(SystemFileError());
}

FileDone FlushNativeFile(NativeFile file) {
    if (FlushFileBuffers(HandleOf(file))) return {};
    return {SystemFileError()};
}

FileDone TruncateNativeFile(NativeFile file, std::int64_t size) {
    const auto position = SeekNativeFile(file, 0, SeekOrigin::Current);
    if (!position) return {position.error};
    if (const auto moved = SeekNativeFile(file, size, SeekOrigin::Start); !moved) return {moved.error};
    const FileError cut = SetEndOfFile(HandleOf(file)) != 0 ? FileError{} : SystemFileError();
    (void)SeekNativeFile(file, *position, SeekOrigin::Start);
    return {cut};
}

namespace {

// The kind of what path names by the type of a handle to it, opened without
// access rights (which opens a FIFO without waiting for a writer); `unopened`
// when it cannot be opened so.
FileKind KindByHandle(const char* path, FileKind unopened) {
    const HANDLE file = CreateFileW(WideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return unopened;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

}   // namespace

FileKind KindOfPath(const char* path) {
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileKind::Missing;
        // Wine has no attributes for a FIFO or a device of the Unix side
        // (ERROR_INVALID_PARAMETER), nor for \\.\NUL (ERROR_BAD_DEV_TYPE), but
        // opens them at once, as a pipe or a character device.
        return KindByHandle(path, FileKind::Unknown) == FileKind::Other ? FileKind::Other : FileKind::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    // Devices (NUL, COM1, CON) have attributes too, those of a plain file
    // under Wine; only a disk file is one. One that cannot be asked exists
    // all the same: opening it tells.
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return KindByHandle(path, FileKind::Regular);
}

#else

int IoErrorCode() { return EIO; }

std::string FileError::Reason() const {
    if (const char* own = OwnReason(code)) return own;
    return std::strerror(code);
}

bool FileError::IsMissing() const { return code == ENOENT || code == ENOTDIR; }
bool FileError::IsNoSpace() const { return code == ENOSPC || code == EDQUOT; }

namespace {

// Opened without blocking, so that a FIFO with no writer cannot hold the
// program; anything but a regular file is then closed and refused. A file
// this open created (`created`: its name) is removed again when refused, so
// that a failed check leaves no empty file behind.
FileResult<NativeFile> RegularOnly(int fd, const char* created, FileFaults* faults) {
    if (fd < 0) return NoFile(FileError{errno == EISDIR ? FileError::kFolder : errno});
    struct stat info;
    FileError refused = FaultedCall(faults, FaultCall::Stat);
    if (!refused && ::fstat(fd, &info) != 0) refused = SystemFileError();
    if (!refused && !S_ISREG(info.st_mode)) {
        refused = FileError{S_ISDIR(info.st_mode) ? FileError::kFolder : FileError::kNotRegular};
    }
    if (refused) {
        ::close(fd);
        // O_EXCL with O_NOFOLLOW made the name this call's own: no other file is removed.
        if (created != nullptr) ::unlink(created);
        return NoFile(refused);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {fd, {}};
}

}   // namespace

FileResult<NativeFile> OpenNativeFile(const char* path, NativeAccess access, FileFaults* faults) {
    if (path == nullptr) return NoFile(ErrorForKind(FileKind::Missing));
    int flags = O_RDONLY;
    switch (access) {
    case NativeAccess::Read:
        break;
    case NativeAccess::WriteTruncate:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case NativeAccess::Update:
        flags = O_RDWR;
        break;
    case NativeAccess::CreateNew:
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    return RegularOnly(::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666),
                       access == NativeAccess::CreateNew ? path : nullptr, faults);
}

FileDone CloseNativeFile(NativeFile file) {
    if (file == kNoNativeFile) return {};
    // Linux releases the descriptor even when close reports an error: no retry.
    if (::close(static_cast<int>(file)) == 0 || errno == EINTR) return {};
    return {SystemFileError()};
}

FileResult<std::size_t> ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size, FileFaults* faults) {
    std::size_t done = 0;
    while (done < size) {
        if (const FileError faulted = FaultedCall(faults, FaultCall::Read)) return NoCount(faulted);
        const ssize_t n = ::read(static_cast<int>(file), data + done, std::min(size - done, kMaxCall));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return NoCount(SystemFileError());
        if (n == 0) break;
        if (faults != nullptr) faults->GotBytes(static_cast<std::uint64_t>(n));
        done += static_cast<std::size_t>(n);
    }
    return {done, {}};
}

FileResult<std::size_t> WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size,
                                        FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Write)) return NoCount(faulted);
    std::size_t allowed = std::min(size, kMaxCall);
    if (faults != nullptr) allowed = static_cast<std::size_t>(faults->WritableBytes(allowed));
    if (allowed == 0 && size > 0) return NoCount(FileError{ENOSPC});
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(file), data, allowed);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return NoCount(SystemFileError());
        if (faults != nullptr) faults->Wrote(static_cast<std::uint64_t>(n));
        return {static_cast<std::size_t>(n), {}};
    }
}

FileResult<std::int64_t> SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Seek)) return NoOffset(faulted);
    const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t moved = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    if (moved < 0) return NoOffset(SystemFileError());
    return {static_cast<std::int64_t>(moved), {}};
}

FileResult<std::int64_t> NativeFileSize(NativeFile file, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return NoOffset(faulted);
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) == 0) return {static_cast<std::int64_t>(info.st_size), {}};
    return NoOffset(SystemFileError());
}

FileDone FlushNativeFile(NativeFile file) {
    if (::fsync(static_cast<int>(file)) == 0) return {};
    return {SystemFileError()};
}

FileDone TruncateNativeFile(NativeFile file, std::int64_t size) {
    if (::ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0) return {};
    return {SystemFileError()};
}

FileKind KindOfPath(const char* path) {
    struct stat info;
    if (::lstat(path, &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    }
    if (S_ISLNK(info.st_mode)) return FileKind::Link;
    if (S_ISDIR(info.st_mode)) return FileKind::Folder;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

#endif

}   // namespace vorlix
