// A window-procedure hook that the end-to-end driver places on the thread of
// vorlix.exe's main dialog. Windows loads this library into the program for
// it; every text sent to the main dialog's status field (1002) is appended,
// one per line, to status.log next to the program. The status text set before
// an operation is replaced by its finish text before the window repaints, so
// only a hook inside the program sees both.
#include <windows.h>

#include <cstring>

namespace {

constexpr int kStatusField = 1002;
constexpr char kMainTitle[] = "vorlix 1.72";

bool IsMainDialog(HWND window) {
    char title[sizeof kMainTitle] = {};
    GetWindowTextA(window, title, sizeof title);
    return std::strcmp(title, kMainTitle) == 0;
}

void Append(const char* text) {
    char path[MAX_PATH + 16] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) return;
    std::strcpy(slash + 1, "status.log");
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == WM_SETTEXT && call->lParam != 0 && GetDlgCtrlID(call->hwnd) == kStatusField &&
            IsMainDialog(GetParent(call->hwnd)))
            Append(reinterpret_cast<const char*>(call->lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
