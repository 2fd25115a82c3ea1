// What the dialogs use of the main dialog's window: its controls' texts, the
// sync check box and the refusal of a name.
#pragma once

#include "platform/dialog_platform.h"

namespace vorlix {

void SetMainItemText(DialogPlatform& ui, WindowHandle mainWindow, int id, const char* text);
// The state of check box 1012, which splitting, extraction and cutting by time read once when they start.
bool ReadSyncCheckFlag(DialogPlatform& ui, WindowHandle mainWindow);
// The box that refuses a name without an exact form in the ANSI code page,
// naming it as the platform showed it: its converted look-alike may be
// another file of the same folder.
void ReportNameWithoutAnsiForm(DialogPlatform& ui, WindowHandle owner, const char* shown);

}   // namespace vorlix
