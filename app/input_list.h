// The input list and the job settings in the main dialog: the list display,
// the fields and the title. The records and the list file are
// job/input_list.h.
#pragma once

#include <span>

#include "base/path_buffer.h"
#include "job/input_list.h"
#include "platform/dialog_platform.h"

namespace vorlix {

// The list display and the fields of the main dialog.
void ShowInputList(DialogPlatform& ui, WindowHandle mainWindow, const InputList& list, const JobSettings& settings, int count);
void ShowTitle(DialogPlatform& ui, WindowHandle window, const PathBuffer& path);
void AddInputFile(DialogPlatform& ui, WindowHandle window, InputList& list, const PathBuffer& path);

// Before an operation reads these files (and writes none of them): what a
// killed writer left half done to each is undone first, where it can be, so
// that no torn tag is read (a reader's RewriteGuard: one look at each
// folder). What cannot be undone now stays for the next run on the file;
// the operation then reads the file as it is and says what its reads meet.
void UndoKilledWrites(std::span<const PathBuffer> files);

}   // namespace vorlix
