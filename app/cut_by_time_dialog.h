// The cut-by-time dialog: the whole time and the two times of a span of list
// entry 0, cut as often as the user likes until the dialog is closed. It runs
// with the session as its context.
#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

std::intptr_t CutByTimeDialogProc(WindowHandle window, const DialogEvent& event);

}   // namespace vorlix
