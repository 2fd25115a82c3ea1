#include "base/path_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlix {
namespace {

// The last occurrence of c in path, or null.
const char* LastOf(const char* path, char c) { return std::strrchr(path, c); }

}  // namespace

std::uint32_t QueryFileSize(const char* path) {
#if defined(_WIN32)
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : static_cast<std::uint32_t>(size);
#else
    // Only regular files have a size here, as only they can be opened as files on Windows.
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size) & 0xFFFFFFFFu);
#endif
}

// A path without any '.' keeps all of its text as the base, so that callers
// can still extend it with "-", a number and an extension.
void StripExtension(PathBuffer& destination, const char* path) {
    destination.AssignCut(path);
    if (char* dot = std::strrchr(destination.text, '.')) *dot = '\0';
}

// An extension longer than the caller's buffer is cut to fit; callers that
// must not work on a cut extension check its length themselves.
void SplitExtension(PathBuffer& base, std::span<char> extension, const char* path) {
    base.AssignCut(path);
    char* dot = std::strrchr(base.text, '.');
    if (dot == nullptr) {
        CopyCut(extension, "");
        return;
    }
    CopyCut(extension, dot + 1);
    *dot = '\0';
}

void FilePartOf(const char* path, PathBuffer& destination) {
    const char* separator = LastOf(path, kPathSeparator);
    destination.AssignCut(separator != nullptr ? separator + 1 : path);
}

void DirectoryPartOf(PathBuffer& destination, const char* path) {
    const char* separator = LastOf(path, kPathSeparator);
    if (separator == nullptr) {
        destination.clear();
        return;
    }
    destination.AssignCut(std::string_view(path, static_cast<std::size_t>(separator - path)));
}

void FolderToEnter(const char* path, PathBuffer& folder) {
    DirectoryPartOf(folder, path);
    const bool atTop = LastOf(path, kPathSeparator) == path;
    const bool bareDrive = folder.length() == 2 && folder.text[1] == ':';
    if (atTop || bareDrive) folder.Format("%s%c", folder.c_str(), kPathSeparator);
}

bool RenameFileNoReplace(const char* oldName, const char* newName) {
#if defined(_WIN32)
    // MoveFileA refuses when the new name exists.
    return MoveFileA(oldName, newName) != 0;
#else
    // rename() would silently replace an existing file; renameat2 with
    // RENAME_NOREPLACE refuses atomically. Where the file system does not
    // support it, a hard link (which also refuses an existing name) and an
    // unlink of the old name do the same.
    if (::renameat2(AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat info;
    if (::lstat(oldName, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (::link(oldName, newName) != 0) return false;
    if (::unlink(oldName) != 0) {
        ::unlink(newName);
        return false;
    }
    return true;
#endif
}

bool DeleteFileNamed(const char* path) {
#if defined(_WIN32)
    return DeleteFileA(path) != 0;
#else
    return ::unlink(path) == 0;   // never a folder, as on Windows
#endif
}

bool ChangeCurrentDirectory(const char* path) {
#if defined(_WIN32)
    return SetCurrentDirectoryA(path) != 0;
#else
    return ::chdir(path) == 0;
#endif
}

#if defined(_WIN32)
namespace {

bool IdentityOf(const char* path, BY_HANDLE_FILE_INFORMATION& identity) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &identity) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace
#endif

bool IsSameFile(const char* first, const char* second) {
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    return IdentityOf(first, a) && IdentityOf(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat a;
    struct stat b;
    return ::stat(first, &a) == 0 && ::stat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

}  // namespace vorlix
