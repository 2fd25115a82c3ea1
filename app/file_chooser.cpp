#include "app/file_chooser.h"

#include <cstring>

#include "base/path_names.h"

namespace vorlix {

namespace {

// The size of the platform's 32-bit OPENFILENAMEA without the fields added later.
constexpr std::uint32_t kRecordSize = 76;
constexpr std::uint32_t kFileBufferSize = 260;

// Pairs of description and pattern, each NUL-terminated; the literal's own NUL ends the list.
constexpr char kFilter[] = "mp3 Files (*.mp3)\0*.mp3\0All Files (*.*)\0*.*\0";

}   // namespace

void PrepareFileDialog(FileDialogRecord& fileDialogRecord, WindowHandle owner, const char* defaultExtension) {
    fileDialogRecord = FileDialogRecord{};
    fileDialogRecord.structSize = kRecordSize;
    fileDialogRecord.owner = owner;
    fileDialogRecord.instance = nullptr;
    fileDialogRecord.filter = kFilter;
    fileDialogRecord.customFilter = nullptr;
    fileDialogRecord.maxCustomFilter = 0;
    fileDialogRecord.filterIndex = 0;
    fileDialogRecord.file = {};
    fileDialogRecord.maxFile = kFileBufferSize;
    fileDialogRecord.fileTitle = nullptr;
    fileDialogRecord.maxFileTitle = kFileBufferSize;
    fileDialogRecord.initialDir = nullptr;
    fileDialogRecord.title = nullptr;
    fileDialogRecord.flags = 0;
    fileDialogRecord.fileOffset = 0;
    fileDialogRecord.fileExtension = 0;
    fileDialogRecord.defaultExtension = defaultExtension;
    fileDialogRecord.customData = 0;
    fileDialogRecord.hook = nullptr;
    fileDialogRecord.templateName = nullptr;
}

int ChooseFile(DialogPlatform& ui, FileDialogRecord& fileDialogRecord, WindowHandle owner, PathBuffer& file) {
    fileDialogRecord.owner = owner;
    fileDialogRecord.file = file.span();
    fileDialogRecord.flags = kOfnCreatePrompt | kOfnHideReadOnly;
    const int chosen = ui.GetOpenFileName(fileDialogRecord);
    file.text[PathBuffer::kMaxLength] = '\0';
    return chosen;
}

void MakeExeRelativePath(DialogPlatform& ui, PathBuffer& name, PathBuffer& work) {
    // Read into a larger buffer first so that a module path cut by the
    // platform is told apart from one that fills the 260 bytes exactly.
    char module[2 * PathBuffer::kSize];
    const int stored = ui.ModuleFileName(std::span<char>(module, sizeof module));
    if (stored <= 0 || static_cast<std::size_t>(stored) > PathBuffer::kMaxLength) {
        // No usable executable path: nothing is placed in an unknown folder.
        work.clear();
        name.clear();
        return;
    }
    work.Assign(std::string_view(module, static_cast<std::size_t>(stored)));
    const char* separator = LastSeparator(work.c_str());
    if (separator == nullptr) {
        // An executable named without a folder: the name stays relative.
        work.clear();
        return;
    }
    work.text[separator - work.c_str()] = '\0';
    PathBuffer composed;
    // A folder and name over 259 characters together are refused: an empty
    // name opens no file, where a cut one could name a file somewhere else.
    if (composed.Format("%s%c%s", work.c_str(), kPathSeparator, name.c_str())) {
        name = composed;
    } else {
        name.clear();
    }
}

}   // namespace vorlix
