#pragma once

#include <cstdint>
#include <optional>

#include "platform/dialog_platform.h"
#include "stream/split.h"

namespace vorlix {

std::intptr_t CutByTimeDialogProc(WindowHandle window, const DialogEvent& event);
// Writes the piece between the two times of list entry 0; nothing (and no
// report) when the whole time is 0.
std::optional<PieceReport> CutByTime(const char* pieceExtension, const char* wholeTime, const char* firstTime, const char* secondTime);
std::int32_t ParseTimeText(const char* text);

}  // namespace vorlix
