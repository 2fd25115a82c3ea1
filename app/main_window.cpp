#include "app/main_window.h"

#include <string>

#include "res/resource.h"

namespace vorlix {

WindowHandle mainWindow = nullptr;

void SetMainItemText(int id, const char* text) { Platform().SetItemText(mainWindow, id, text); }

void ReportNameWithoutAnsiForm(const char* shown) {
    const std::string text = std::string("この名前にはこのシステムの文字コードで表せない文字があるため、扱えません\r\n") + shown;
    Platform().ShowMessageBox(mainWindow, text.c_str(), "vorlix", MessageIcon::Exclamation);
}

bool ReadSyncCheckFlag() { return Platform().IsChecked(mainWindow, IDC_MAIN_SYNC_CHECK); }

}  // namespace vorlix
