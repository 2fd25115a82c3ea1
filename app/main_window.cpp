#include "app/main_window.h"

#include <string>

#include "res/resource.h"

namespace vorlix {

void SetMainItemText(DialogPlatform& ui, WindowHandle mainWindow, int id, const char* text) {
    ui.SetItemText(mainWindow, id, text);
}

bool ReadSyncCheckFlag(DialogPlatform& ui, WindowHandle mainWindow) {
    return ui.IsChecked(mainWindow, IDC_MAIN_SYNC_CHECK);
}

void ReportNameWithoutAnsiForm(DialogPlatform& ui, WindowHandle owner, const char* shown) {
    const std::string text =
        std::string("この名前にはこのシステムの文字コードで表せない文字があるため、扱えません\r\n") + shown;
    ui.ShowMessageBox(owner, text.c_str(), "vorlix", MessageIcon::Exclamation);
}

}   // namespace vorlix
