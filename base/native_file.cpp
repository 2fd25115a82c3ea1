#include "base/native_file.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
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

}   // namespace

#if defined(_WIN32)

NativeFile OpenNativeFile(const char* path, NativeAccess access) {
    if (path == nullptr) return kNoNativeFile;
    DWORD rights = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (access == NativeAccess::WriteTruncate) {
        rights = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (access == NativeAccess::Update) {
        rights = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    const HANDLE file = CreateFileA(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoNativeFile : reinterpret_cast<NativeFile>(file);
}

NativeFile OpenNativeFileIfNew(const char* path, bool& existed) {
    existed = false;
    if (path == nullptr) return kNoNativeFile;
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNoNativeFile;
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<NativeFile>(file);
}

void CloseNativeFile(NativeFile file) {
    if (file != kNoNativeFile) CloseHandle(HandleOf(file));
}

long long ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min(size - done, kMaxCall));
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), data + done, chunk, &got, nullptr)) {
            return done > 0 ? static_cast<long long>(done) : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<long long>(done);
}

long long WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size) {
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), data, static_cast<DWORD>(std::min(size, kMaxCall)), &put, nullptr)) return -1;
    return put;
}

std::int64_t SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin) {
    const DWORD method = origin == SeekOrigin::Start     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER moved;
    if (!SetFilePointerEx(HandleOf(file), distance, &moved, method)) return -1;
    return moved.QuadPart;
}

std::int64_t NativeFileSize(NativeFile file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(HandleOf(file), &size) ? size.QuadPart : -1;
}

#else

NativeFile OpenNativeFile(const char* path, NativeAccess access) {
    if (path == nullptr) return kNoNativeFile;
    int flags = O_RDONLY;
    if (access == NativeAccess::WriteTruncate) flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (access == NativeAccess::Update) flags = O_RDWR | O_CREAT;
    const int fd = ::open(path, flags | O_CLOEXEC, 0666);
    return fd < 0 ? kNoNativeFile : fd;
}

NativeFile OpenNativeFileIfNew(const char* path, bool& existed) {
    existed = false;
    if (path == nullptr) return kNoNativeFile;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = ::open(path, O_WRONLY | O_CLOEXEC);
    }
    return fd < 0 ? kNoNativeFile : fd;
}

void CloseNativeFile(NativeFile file) {
    if (file != kNoNativeFile) ::close(static_cast<int>(file));
}

long long ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(static_cast<int>(file), data + done, std::min(size - done, kMaxCall));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<long long>(done) : -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

long long WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(file), data, std::min(size, kMaxCall));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::int64_t SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    return ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
}

std::int64_t NativeFileSize(NativeFile file) {
    struct stat info;
    return ::fstat(static_cast<int>(file), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

#endif

}   // namespace vorlix
