// The main dialog: initialisation, the command table, dropped files, closing.
// It runs with the session as its context and hands the session on to the
// sub-dialogs it opens.
#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

struct Session;

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event);

// The work of the entry point on any backend: keeps the command line, runs the
// main dialog, reports a dialog that cannot be created. Gives 0.
// commandLineExact is false when the command line had no exact form in the
// ANSI code page: it is then only shown, in a box, and never used as a name.
int RunVorlix(DialogPlatform& ui, const char* commandLine, bool commandLineExact = true);
// The same on a session of the caller's (with its backend), which holds what the run left.
int RunVorlix(Session& session, const char* commandLine, bool commandLineExact = true);

}   // namespace vorlix
