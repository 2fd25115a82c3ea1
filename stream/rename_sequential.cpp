#include "stream/rename_sequential.h"

#include "app/input_list.h"
#include "app/main_window.h"
#include "base/path_names.h"

namespace vorlix {
namespace {

constexpr std::size_t kExtensionSize = 12;   // at most 11 characters; a longer one is cut

}  // namespace

void RenameSequential(int count, const PathBuffer& outputPath) {
    PathBuffer newName;
    FilePartOf(outputPath.c_str(), newName);
    PathBuffer base;
    char extension[kExtensionSize] = {};
    SplitExtension(base, extension, newName.c_str());
    // With an empty list no directory is named; the caption stays empty.
    PathBuffer directory;
    int number = 0;
    for (int i = 0; i < count && i < kMaxInputFiles; ++i) {
        const PathBuffer& entry = inputList.entries[i];
        DirectoryPartOf(directory, entry.c_str());
        // The rename goes by file part in the entry's own folder: when that
        // folder can't be entered, the same name in the current folder is
        // another file, so the entry is not tried and keeps its number.
        PathBuffer folder;
        FolderToEnter(entry.c_str(), folder);
        if (!folder.empty() && !ChangeCurrentDirectory(folder.c_str())) continue;
        PathBuffer oldName;
        FilePartOf(entry.c_str(), oldName);
        if (count > 1) {
            // A name that would not fit is not tried: the file keeps its name
            // and the number stays for the next one.
            PathBuffer numbered;
            if (!numbered.Format("%s%s%04d.%s", base.c_str(), "-", number, extension)) continue;
            newName = numbered;
        }
        if (RenameFileNoReplace(oldName.c_str(), newName.c_str())) ++number;
    }
    Platform().ShowMessageBox(mainWindow, newName.c_str(), directory.c_str(), MessageIcon::None);
}

}  // namespace vorlix
