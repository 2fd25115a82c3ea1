#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

std::intptr_t LyricsDialogProc(WindowHandle window, const DialogEvent& event);

}  // namespace vorlix
