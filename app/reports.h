// The boxes every dialog shows of an operation's result: the files it could
// not read, the pieces it left out, the fields a Lyrics3 read appended, a
// name the system cannot give, a list file that cannot be read.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_platform.h"
#include "stream/split.h"

namespace vorlix {

// The caption of the error boxes.
inline constexpr char kErrorCaption[] = "vorlix";

// The beep and the box of a list file that could not be read.
void ReportLoadFailure(DialogPlatform& ui, WindowHandle mainWindow);
// One box that names every file an operation could not open or read; none
// when there is no such file.
void ShowUnreadableFiles(DialogPlatform& ui, WindowHandle owner, const std::vector<Failure>& files);
// The boxes at the end of a piece-writing operation: one that names every
// piece left out because it is a listed file, then one that names every
// input not read; none when there is nothing to name.
void ShowPieceReport(DialogPlatform& ui, WindowHandle owner, const PieceReport& report);
// A box (empty text, the ID text as caption) for each field the Lyrics3 model appended.
void ShowAppendedFields(DialogPlatform& ui, const std::vector<std::string>& ids);
// The box that refuses a name without an exact form in the ANSI code page,
// naming it as the platform showed it: its converted look-alike may be
// another file of the same folder.
void ReportNameWithoutAnsiForm(DialogPlatform& ui, WindowHandle owner, const char* shown);

}   // namespace vorlix
