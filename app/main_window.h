// What the operations of every subsystem use of the main dialog: its window,
// its controls' texts and the sync check box.
#pragma once

#include "platform/dialog_platform.h"

namespace vorlix {

extern WindowHandle mainWindow;   // valid from the main dialog's initialisation on

void SetMainItemText(int id, const char* text);
// The state of check box 1012, which splitting, extraction and cutting by time read once when they start.
bool ReadSyncCheckFlag();
// The box that refuses a name without an exact form in the ANSI code page,
// naming it as the platform showed it: its converted look-alike may be
// another file of the same folder.
void ReportNameWithoutAnsiForm(const char* shown);

}  // namespace vorlix
