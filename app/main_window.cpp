#include "app/main_window.h"

#include "res/resource.h"

namespace vorlix {

WindowHandle mainWindow = nullptr;

void SetMainItemText(int id, const char* text) { Platform().SetItemText(mainWindow, id, text); }

bool ReadSyncCheckFlag() { return Platform().IsChecked(mainWindow, IDC_MAIN_SYNC_CHECK); }

}  // namespace vorlix
