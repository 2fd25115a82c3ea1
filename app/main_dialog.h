// The main dialog: initialisation, the command table, dropped files, closing.
#pragma once

#include <cstdint>

#include "app/main_window.h"
#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

extern PathBuffer scratchPath;
extern PathBuffer commandLineCopy;

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event);
void ReportLoadFailure();
void ParseCommandLine(const char* text, PathBuffer& destination);

// The work of the entry point on any backend: keeps the command line, runs the
// main dialog, reports a dialog that cannot be created. Gives 0.
int RunVorlix(const char* commandLine);

}  // namespace vorlix
