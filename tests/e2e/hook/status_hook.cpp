// A window-procedure hook that the end-to-end driver places on the thread of
// vorlix.exe's main dialog. Windows loads this library into the program for
// it; every text sent to the main dialog's status field (1002) is appended,
// one per line, to status.log next to the program. The status text set before
// an operation is replaced by its finish text before the window repaints, so
// only a hook inside the program sees both. The hook is placed by the wide
// call, so the texts come wide, whatever their characters.
//
// It also drops files on the main dialog: a drop handle lives in the memory
// of the process that takes it, so the driver only sends the registered
// message "vorlix_e2e_drop" (wParam: the drop's client y) after writing the
// names, wide and NUL-separated with one more NUL, into drop.bin next to the
// program; the hook makes the handle here and posts WM_DROPFILES with it.
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr int kStatusField = 1002;
constexpr char kMainTitle[] = "vorlix 1.72";

bool IsMainDialog(HWND window) {
    char title[sizeof kMainTitle] = {};
    GetWindowTextA(window, title, sizeof title);
    return std::strcmp(title, kMainTitle) == 0;
}

// The path of a file next to the program; false when it has none.
bool SiblingPath(const char* name, char (&path)[MAX_PATH + 16]) {
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) return false;
    std::strcpy(slash + 1, name);
    return true;
}

// One status text, in UTF-8, as a line of status.log.
void Append(const wchar_t* wide) {
    char path[MAX_PATH + 16] = {};
    if (!SiblingPath("status.log", path)) return;
    const int units = static_cast<int>(std::wcslen(wide));
    std::vector<char> text(static_cast<std::size_t>(units) * 3 + 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, units, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(std::strlen(text.data())), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

std::vector<char> ReadDropNames() {
    char path[MAX_PATH + 16] = {};
    std::vector<char> names;
    if (!SiblingPath("drop.bin", path)) return names;
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return names;
    names.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!ReadFile(file, names.data(), static_cast<DWORD>(names.size()), &got, nullptr)) got = 0;
    names.resize(got);
    CloseHandle(file);
    return names;
}

// The drop as the shell makes it: the header, then the wide names.
void PostDrop(HWND window, int y) {
    const std::vector<char> names = ReadDropNames();
    if (names.empty()) return;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    if (memory == nullptr) return;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = POINT{10, y};
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(memory);
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) GlobalFree(memory);
}

}   // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == WM_SETTEXT && call->lParam != 0 && GetDlgCtrlID(call->hwnd) == kStatusField &&
            IsMainDialog(GetParent(call->hwnd)))
            Append(reinterpret_cast<const wchar_t*>(call->lParam));
        static const UINT dropMessage = RegisterWindowMessageA("vorlix_e2e_drop");
        if (call->message == dropMessage && IsMainDialog(call->hwnd))
            PostDrop(call->hwnd, static_cast<int>(call->wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
