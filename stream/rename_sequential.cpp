#include "stream/rename_sequential.h"

#include <string_view>

#include "base/path_names.h"

namespace vorlix {
namespace {

constexpr std::size_t kExtensionSize = 12;   // at most 11 characters; a longer one is cut

// The entry's text up to and including its last separator: the folder the
// new name goes into, spelled as the entry spells it ("" for a bare name,
// "/" or "E:\" for a file at the top).
std::string_view FolderPrefixOf(const PathBuffer& entry) {
    const char* separator = LastSeparator(entry.c_str());
    if (separator == nullptr) return {};
    return entry.view().substr(0, static_cast<std::size_t>(separator - entry.c_str()) + 1);
}

}   // namespace

RenameResult RenameSequential(std::span<const PathBuffer> inputs, const PathBuffer& outputPath) {
    RenameResult result;
    PathBuffer& newName = result.lastName;
    FilePartOf(outputPath.c_str(), newName);
    PathBuffer base;
    char extension[kExtensionSize] = {};
    SplitExtension(base, extension, newName.c_str());
    // With an empty list no directory is named; the caption stays empty.
    PathBuffer& directory = result.directory;
    int& number = result.renamed;
    const auto keep = [&](const PathBuffer& entry, FailureStep step, FileError error) {
        result.notRenamed.push_back(StepFailed(std::string(entry.view()), step, error));
    };
    for (const PathBuffer& entry : inputs) {
        DirectoryPartOf(directory, entry.c_str());
        FolderToEnter(entry.c_str(), result.folderToEnter);
        const FileKind kind = KindOfPath(entry.c_str());
        if (kind == FileKind::Folder || kind == FileKind::Other) {
            keep(entry, FailureStep::Open, ErrorForKind(kind));
            continue;
        }
        // A name that would not fit is not tried: the file keeps its name
        // and the number stays for the next one.
        if (inputs.size() > 1) {
            PathBuffer numbered;
            if (!numbered.Format("%s%s%04d.%s", base.c_str(), "-", number, extension)) {
                keep(entry, FailureStep::Name, FileError{});
                continue;
            }
            newName = numbered;
        }
        const std::string_view folder = FolderPrefixOf(entry);
        PathBuffer target;
        if (!target.Format("%.*s%s", static_cast<int>(folder.size()), folder.data(), newName.c_str())) {
            keep(entry, FailureStep::Name, FileError{});   // the folder and the new name together
            continue;
        }
        if (const FileDone renamed = RenameFileNoReplace(entry.c_str(), target.c_str())) {
            ++number;
        } else {
            keep(entry, FailureStep::Rename, renamed.error);
        }
    }
    return result;
}

}   // namespace vorlix
