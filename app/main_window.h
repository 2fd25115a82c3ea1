// What the dialogs use of the main dialog's window: its controls' texts and
// the sync check box.
#pragma once

#include "platform/dialog_platform.h"

namespace vorlix {

void SetMainItemText(DialogPlatform& ui, WindowHandle mainWindow, int id, const char* text);
// The state of check box 1012, which splitting, extraction and cutting by time read once when they start.
bool ReadSyncCheckFlag(DialogPlatform& ui, WindowHandle mainWindow);

}   // namespace vorlix
