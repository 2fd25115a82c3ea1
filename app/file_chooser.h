// The file-open dialog and the name placed next to the executable.
#pragma once

#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

extern FileDialogRecord fileDialogRecord;

void PrepareFileDialog(WindowHandle owner, const char* defaultExtension);
int ChooseFile(WindowHandle owner, PathBuffer& file);
void MakeExeRelativePath(PathBuffer& name, PathBuffer& work);

}  // namespace vorlix
