#include "app/input_list.h"

#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "base/code_page.h"
#include "base/rewrite_lock.h"
#include "res/resource.h"
#include "vorlix/version.h"

namespace vorlix {

void UndoKilledWrites(std::span<const PathBuffer> files) {
    FolderLooks looks;
    for (const PathBuffer& file : files) {
        if (!file.view().empty()) (void)RewriteGuard(file.c_str(), looks);
    }
}

namespace {

constexpr char kTitleLabel[] = "vorlix " VORLIX_VERSION_TEXT;

// Up to 40 entries of 259 bytes and 39 CR LF separators.
constexpr std::size_t kListDisplaySize = kMaxInputFiles * PathBuffer::kMaxLength + (kMaxInputFiles - 1) * 2 + 1;

}   // namespace

void ShowInputList(DialogPlatform& ui, WindowHandle mainWindow, const InputList& list, const JobSettings& settings, int count) {
    std::string display;
    display.reserve(kListDisplaySize);
    if (count > kMaxInputFiles) count = kMaxInputFiles;
    for (int i = 0; i < count; ++i) {
        if (i > 0) display += "\r\n";
        display += list.entries[i].view();
    }
    SetMainItemText(ui, mainWindow, IDC_MAIN_LIST, display.c_str());
    SetMainItemText(ui, mainWindow, IDC_MAIN_OUTPUT, settings.outputPath.c_str());
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(settings.cutSize));
    SetMainItemText(ui, mainWindow, IDC_MAIN_CUT_SIZE, number);
    SetMainItemText(ui, mainWindow, IDC_MAIN_EXTENSION, settings.pieceExtension);
}

void ShowTitle(DialogPlatform& ui, WindowHandle window, const PathBuffer& path) {
    // A long path is cut to what the 259-byte title holds, never inside a double-byte character.
    std::string composed = std::string(kTitleLabel) + ".." + std::string(path.view());
    PathBuffer title;
    title.AssignCut(std::string_view(composed).substr(0, WholeCharacterLength(composed, PathBuffer::kMaxLength)));
    ui.SetTitle(window, title.c_str());
}

void AddInputFile(DialogPlatform& ui, WindowHandle window, InputList& list, const PathBuffer& path) {
    if (list.count < 0 || list.count >= kMaxInputFiles) return;
    list.entries[list.count] = path;
    ShowTitle(ui, window, list.entries[list.count]);
    ++list.count;
}

}   // namespace vorlix
