// The input list and the job settings in the main dialog: the list display,
// the fields and the title. The records and the list file are
// job/input_list.h.
#pragma once

#include "base/path_buffer.h"
#include "job/input_list.h"
#include "platform/dialog_platform.h"

namespace vorlix {

// The list display and the fields of the main dialog.
void ShowInputList(DialogPlatform& ui, WindowHandle mainWindow, const InputList& list, const JobSettings& settings, int count);
void ShowTitle(DialogPlatform& ui, WindowHandle window, const PathBuffer& path);
void AddInputFile(DialogPlatform& ui, WindowHandle window, InputList& list, const PathBuffer& path);

}   // namespace vorlix
