#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

std::intptr_t CutByTimeDialogProc(WindowHandle window, const DialogEvent& event);
void CutByTime(const char* pieceExtension, const char* wholeTime, const char* firstTime, const char* secondTime);
std::int32_t ParseTimeText(const char* text);

}  // namespace vorlix
