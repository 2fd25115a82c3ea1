#include "app/main_window.h"

#include "res/resource.h"

namespace vorlix {

void SetMainItemText(DialogPlatform& ui, WindowHandle mainWindow, int id, const char* text) {
    ui.SetItemText(mainWindow, id, text);
}

bool ReadSyncCheckFlag(DialogPlatform& ui, WindowHandle mainWindow) {
    return ui.IsChecked(mainWindow, IDC_MAIN_SYNC_CHECK);
}

}   // namespace vorlix
