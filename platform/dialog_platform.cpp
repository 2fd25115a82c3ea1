#include "platform/dialog_platform.h"

namespace vorlix {
namespace {
DialogPlatform* current = nullptr;
}

DialogPlatform& Platform() { return *current; }
void SetPlatform(DialogPlatform* platform) { current = platform; }

}   // namespace vorlix
