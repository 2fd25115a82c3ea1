#include "base/path_names.h"

#include "base/code_page.h"
#include "base/file_faults.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>

#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlix {
namespace {

// The last character c of path (never the second byte of a double-byte
// character), or null.
const char* LastOf(const char* path, char c) {
    const std::size_t at = FindLastCharacter(path, c);
    return at == std::string_view::npos ? nullptr : path + at;
}
char* LastOf(char* path, char c) { return const_cast<char*>(LastOf(static_cast<const char*>(path), c)); }

}   // namespace

// 64 bits: a 32-bit size of a file of 4 GiB + 1 000 bytes reads as 1 000,
// and a rewrite that copies that many bytes loses the rest of the file.
std::uint64_t QueryFileSize(const char* path) {
#if defined(_WIN32)
    HANDLE file =
        CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    const bool known = GetFileSizeEx(file, &size) != 0;
    CloseHandle(file);
    return known && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
#else
    // Only regular files have a size here, as only they can be opened as files on Windows.
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
#endif
}

// A path without any '.' keeps all of its text as the base, so that callers
// can still extend it with "-", a number and an extension.
void StripExtension(PathBuffer& destination, const char* path) {
    destination.AssignCut(path);
    if (char* dot = LastOf(destination.text, '.')) *dot = '\0';
}

bool BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension) {
    pieceName.clear();
    if (std::strlen(inputPath) > PathBuffer::kMaxLength) return false;
    PathBuffer base;
    StripExtension(base, inputPath);
    if (pieceName.Format("%s-%04d.%s", base.c_str(), number, pieceExtension)) return true;
    pieceName.clear();
    return false;
}

// An extension longer than the caller's buffer is cut to fit; callers that
// must not work on a cut extension check its length themselves.
void SplitExtension(PathBuffer& base, std::span<char> extension, const char* path) {
    base.AssignCut(path);
    char* dot = LastOf(base.text, '.');
    if (dot == nullptr) {
        CopyCut(extension, "");
        return;
    }
    CopyCut(extension, dot + 1);
    *dot = '\0';
}

const char* LastSeparator(const char* path) { return LastOf(path, kPathSeparator); }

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

namespace {

// The rename itself; the cause of a refusal is left in errno or GetLastError().
bool RenameNoReplaceCall(const char* oldName, const char* newName) {
#if defined(_WIN32)
    // MoveFileW refuses when the new name exists.
    return MoveFileW(WideName(oldName).c_str(), WideName(newName).c_str()) != 0;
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
        const int cause = errno;
        ::unlink(newName);
        errno = cause;
        return false;
    }
    return true;
#endif
}

}   // namespace

FileDone RenameFileNoReplace(const char* oldName, const char* newName) {
    if (RenameNoReplaceCall(oldName, newName)) return {};
    return {SystemFileError()};
}

FileDone CopyPermissions(const char* from, const char* to) {
#if defined(_WIN32)
    (void)from;
    (void)to;
    return {};
#else
    struct stat info;
    if (::stat(from, &info) != 0 || ::chmod(to, info.st_mode & 07777) != 0) return {SystemFileError()};
    return {};
#endif
}

FileDone DeleteFileNamed(const char* path) {
#if defined(_WIN32)
    if (DeleteFileW(WideName(path).c_str()) != 0) return {};
#else
    if (::unlink(path) == 0) return {};   // never a folder, as on Windows
#endif
    return {SystemFileError()};
}

FileDone ChangeCurrentDirectory(const char* path) {
#if defined(_WIN32)
    if (SetCurrentDirectoryW(WideName(path).c_str()) != 0) return {};
#else
    if (::chdir(path) == 0) return {};
#endif
    return {SystemFileError()};
}

FileResult<FileIdentity> IdentityOfOpenFile(NativeFile file, FileFaults* faults) {
    if (file == kNoNativeFile) return {{}, FileError{IoErrorCode()}};
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return {{}, faulted};
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) == 0) return {{}, SystemFileError()};
    return {FileIdentity{info.dwVolumeSerialNumber,
                         (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}},
            {}};
#else
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return {{}, SystemFileError()};
    return {FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}, {}};
#endif
}

std::optional<FileIdentity> IdentityOf(const char* path) {
#if defined(_WIN32)
    HANDLE file = CreateFileW(WideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = IdentityOfOpenFile(reinterpret_cast<NativeFile>(file));
    CloseHandle(file);
    if (!identity) return std::nullopt;
    return *identity;
#else
    struct stat info;
    if (::stat(path, &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
#endif
}

bool IsSameFile(const char* first, const char* second) {
    const auto a = IdentityOf(first);
    return a && a == IdentityOf(second);
}

bool FileIdentitySet::Holds(const char* path) const {
    if (paths_.empty()) return false;
    const auto identity = IdentityOf(path);
    if (!identity) return false;
    if (!identities_) {
        identities_.emplace();
        for (const PathBuffer& listed : paths_) {
            if (const auto taken = IdentityOf(listed.c_str())) identities_->push_back(*taken);
        }
    }
    return std::find(identities_->begin(), identities_->end(), *identity) != identities_->end();
}

}   // namespace vorlix
