// The Windows entry point: the backend for this process, then the program.
#include "app/main_dialog.h"
#include "platform/win32/win32_platform.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static vorlix::Win32Platform platform(instance);
    vorlix::SetPlatform(&platform);
    vorlix::RunVorlix(commandLine != nullptr ? commandLine : "");
    return 0;
}
