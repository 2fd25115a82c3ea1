#include "app/main_window.h"

#include <string>

#include "res/resource.h"

namespace vorlix {

void SetMainItemText(WindowHandle mainWindow, int id, const char* text) {
    Platform().SetItemText(mainWindow, id, text);
}

bool ReadSyncCheckFlag(WindowHandle mainWindow) { return Platform().IsChecked(mainWindow, IDC_MAIN_SYNC_CHECK); }

void ReportNameWithoutAnsiForm(WindowHandle owner, const char* shown) {
    const std::string text =
        std::string("この名前にはこのシステムの文字コードで表せない文字があるため、扱えません\r\n") + shown;
    Platform().ShowMessageBox(owner, text.c_str(), "vorlix", MessageIcon::Exclamation);
}

}   // namespace vorlix
