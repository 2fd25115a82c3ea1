// The file-open dialog and the name placed next to the executable.
#pragma once

#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

// Fills the whole record for one dialog.
void PrepareFileDialog(FileDialogRecord& record, WindowHandle owner, const char* defaultExtension);
// Runs the dialog with file as its start text and, when chosen, the chosen
// path; gives what the platform gives (kNoExactAnsiForm included).
int ChooseFile(DialogPlatform& ui, FileDialogRecord& record, WindowHandle owner, PathBuffer& file);
void MakeExeRelativePath(DialogPlatform& ui, PathBuffer& name, PathBuffer& work);

}   // namespace vorlix
