// The main dialog: initialisation, the command table, dropped files, closing.
// It runs with the session as its context and hands the session on to the
// sub-dialogs it opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/path_buffer.h"
#include "platform/dialog_platform.h"
#include "stream/split.h"

namespace vorlix {

struct Session;

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event);
void ReportLoadFailure(DialogPlatform& ui, WindowHandle mainWindow);
// One box that names every file an operation could not open or read; none
// when there is no such file.
void ShowUnreadableFiles(DialogPlatform& ui, WindowHandle owner, const std::vector<FileFailure>& files);
// The boxes at the end of a piece-writing operation: one that names every
// piece left out because it is a listed file, then one that names every
// input not read; none when there is nothing to name.
void ShowPieceReport(DialogPlatform& ui, WindowHandle owner, const PieceReport& report);
// A box (empty text, the ID text as caption) for each field the Lyrics3 model appended.
void ShowAppendedFields(DialogPlatform& ui, const std::vector<std::string>& ids);

// The work of the entry point on any backend: keeps the command line, runs the
// main dialog, reports a dialog that cannot be created. Gives 0.
// commandLineExact is false when the command line had no exact form in the
// ANSI code page: it is then only shown, in a box, and never used as a name.
int RunVorlix(DialogPlatform& ui, const char* commandLine, bool commandLineExact = true);
// The same on a session of the caller's (with its backend), which holds what the run left.
int RunVorlix(Session& session, const char* commandLine, bool commandLineExact = true);

}   // namespace vorlix
