#include "platform/dialog_platform.h"

namespace vorlix {

// Out of line: the interface's one definition, where its vtable is emitted.
DialogPlatform::~DialogPlatform() = default;

}   // namespace vorlix
