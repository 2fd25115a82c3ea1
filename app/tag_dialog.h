// The tag editor: the ID3v1 fields of list entry 0, and the genre list.
// It runs with the session as its context.
#pragma once

#include <cstdint>

#include "platform/dialog_platform.h"

namespace vorlix {

std::intptr_t TagDialogProc(WindowHandle window, const DialogEvent& event);

}   // namespace vorlix
