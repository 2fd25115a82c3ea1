#include "stream/rename_sequential.h"

#include "base/path_names.h"

namespace vorlix {
namespace {

constexpr std::size_t kExtensionSize = 12;   // at most 11 characters; a longer one is cut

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
    const auto keep = [&](const PathBuffer& entry, FileError error) {
        result.notRenamed.push_back(FileFailure{std::string(entry.view()), error});
    };
    for (const PathBuffer& entry : inputs) {
        DirectoryPartOf(directory, entry.c_str());
        // The rename goes by file part in the entry's own folder: when that
        // folder can't be entered, the same name in the current folder is
        // another file, so the entry is not tried and keeps its number.
        PathBuffer folder;
        FolderToEnter(entry.c_str(), folder);
        if (!folder.empty() && !ChangeCurrentDirectory(folder.c_str())) {
            keep(entry, LastFileError());
            continue;
        }
        PathBuffer oldName;
        FilePartOf(entry.c_str(), oldName);
        const FileKind kind = KindOfPath(oldName.c_str());
        if (kind == FileKind::Folder || kind == FileKind::Other) {
            keep(entry, ErrorForKind(kind));
            continue;
        }
        if (inputs.size() > 1) {
            // A name that would not fit is not tried: the file keeps its name
            // and the number stays for the next one.
            PathBuffer numbered;
            if (!numbered.Format("%s%s%04d.%s", base.c_str(), "-", number, extension)) {
                keep(entry, FileError{});   // no system call refused it: the name would not fit
                continue;
            }
            newName = numbered;
        }
        if (RenameFileNoReplace(oldName.c_str(), newName.c_str())) {
            ++number;
        } else {
            keep(entry, LastFileError());
        }
    }
    return result;
}

}   // namespace vorlix
