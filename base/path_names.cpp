#include "base/path_names.h"

#include <algorithm>
#include <cstring>

#include "base/code_page.h"
#include "base/file_faults.h"
#include "base/system_calls.h"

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

FileResult<FileIdentity> IdentityOfOpenFile(NativeFile file, FileFaults* faults) {
    if (file == kNoNativeFile) return {{}, FileError{IoErrorCode()}};
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return {{}, faulted};
    return SystemIdentityOf(file);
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
