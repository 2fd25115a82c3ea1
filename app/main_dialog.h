// The main dialog: initialisation, the command table, dropped files, closing.
#pragma once

#include <cstdint>

#include "app/main_window.h"
#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

extern PathBuffer scratchPath;
extern PathBuffer commandLineCopy;
// "vorlix.ini" and "genre.ini" until initialisation places them next to the executable.
extern PathBuffer listFilePath;
extern PathBuffer genreFilePath;

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event);
void ReportLoadFailure();

void ParseCommandLine(const char* text, PathBuffer& destination);

// The work of the entry point on any backend: keeps the command line, runs the
// main dialog, reports a dialog that cannot be created. Gives 0.
// commandLineExact is false when the command line had no exact form in the
// ANSI code page: it is then only shown, in a box, and never used as a name.
int RunVorlix(const char* commandLine, bool commandLineExact = true);

// Reads a number as "%ld" does (blanks skipped, a sign, digits up to the first
// other character) into a 32-bit value; a number beyond 32 bits is held at
// the nearest limit. Gives false, leaving value unchanged, when no digit is read.
bool ParseDecimalField(const char* text, std::int32_t& value);

// Back to the state before the first start: this dialog's records only (the
// paths, the scratch text, the command-line copy, the main window).
void ResetMainDialogRecords();

}  // namespace vorlix
