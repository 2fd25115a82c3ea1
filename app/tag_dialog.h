// The tag editor: the ID3v1 fields of list entry 0, and the genre list.
// It runs with the session as its context.
#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

struct Session;

// Reads the tag of list entry 0 and opens the editor on it: after the box
// that says there is no tag when there is none; not at all, after a box
// that names the file, when the file is there but cannot be read.
void RunTagEditor(Session& session);

std::intptr_t TagDialogProc(WindowHandle window, const DialogEvent& event);

// The box that names a file which cannot be read (the editor and the lyrics
// dialog do not open on it, and a rewrite leaves it as it was).
void ReportUnreadableFile(DialogPlatform& ui, WindowHandle owner, const char* path);
// The box of the tag and lyrics dialogs for a typed text that has a character
// without a code in code page 932, the tags' encoding.
inline constexpr char kTextWithoutTagForm[] = "タグの文字コードで表せない文字があるため、書き込みません";
// The boxes of both dialogs when the file is not theirs to write: another
// writer holds it, or another program changed it since it was read (each
// followed by the file's name).
inline constexpr char kFileInUseText[] = "ほかのプログラムが使用中のため、書き込みませんでした:\n";
inline constexpr char kChangedSinceReadText[] = "読み込んだ後にほかのプログラムが変更したため、書き込みませんでした:\n";

// The warning box of the tag and lyrics dialogs: text, then the name it is about.
void WarnNaming(DialogPlatform& ui, WindowHandle owner, const char* text, const char* path);

}   // namespace vorlix
