#include "platform/win32/win32_platform.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#undef GetOpenFileName

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorlix {
namespace {

HWND AsWindow(WindowHandle window) { return static_cast<HWND>(window); }
HINSTANCE AsInstance(void* instance) { return static_cast<HINSTANCE>(instance); }
HDROP AsDrop(DropHandle drop) { return static_cast<HDROP>(drop); }

// The record's 32-bit size is that of the record without the fields added in
// Windows 2000; the same record on this build has its own size.
constexpr std::uint32_t kOpenFileNameSize32 = 76;

// The core's procedure and its context, for the length of one modal call.
struct ModalCall {
    DialogProcedure procedure;
    void* context;
};

// Every dialog of the system runs through this procedure; the modal call
// travels as the dialog parameter and is kept in the window's DWLP_USER slot.
// Messages that arrive before WM_INITDIALOG (font, creation) find no call
// yet and get the default handling, as do all messages the core does not take.
INT_PTR CALLBACK Trampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lParam);
    const auto* call = reinterpret_cast<const ModalCall*>(GetWindowLongPtrA(window, DWLP_USER));
    if (call == nullptr || call->procedure == nullptr) return FALSE;

    DialogEvent event;
    event.context = call->context;
    switch (message) {
    case WM_INITDIALOG:
        event.message = DialogMessage::InitDialog;
        break;
    case WM_COMMAND:
        event.message = DialogMessage::Command;
        event.id = LOWORD(wParam);
        break;
    case WM_DROPFILES:
        event.message = DialogMessage::DropFiles;
        event.drop = reinterpret_cast<DropHandle>(wParam);
        break;
    case WM_SYSCOMMAND:
        event.message = DialogMessage::SysCommand;
        event.id = static_cast<int>(wParam & 0xFFFF);
        break;
    default:
        return FALSE;
    }
    return call->procedure(window, event) != 0 ? TRUE : FALSE;
}

UINT IconStyle(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Exclamation: return MB_ICONEXCLAMATION;
    case MessageIcon::Error: return MB_ICONERROR;
    case MessageIcon::None: break;
    }
    return 0;
}

}  // namespace

std::intptr_t Win32Platform::RunModalDialog(const char* templateName, WindowHandle owner,
                                            DialogProcedure procedure, void* context) {
    // Lives until DialogBoxParamA returns, which is when the dialog has ended.
    const ModalCall call{procedure, context};
    return DialogBoxParamA(AsInstance(instance_), templateName, AsWindow(owner), Trampoline,
                           reinterpret_cast<LPARAM>(&call));
}

void Win32Platform::EndDialog(WindowHandle window, std::intptr_t result) {
    ::EndDialog(AsWindow(window), result);
}

std::intptr_t Win32Platform::SendCommand(WindowHandle window, int id) {
    return SendMessageA(AsWindow(window), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

std::intptr_t Win32Platform::SendSysCommand(WindowHandle window, int command) {
    return SendMessageA(AsWindow(window), WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
}

int Win32Platform::GetItemText(WindowHandle window, int id, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    const int capacity = static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
    buffer[0] = '\0';
    return static_cast<int>(GetDlgItemTextA(AsWindow(window), id, buffer.data(), capacity));
}

void Win32Platform::SetItemText(WindowHandle window, int id, const char* text) {
    SetDlgItemTextA(AsWindow(window), id, text);
}

void Win32Platform::SetTitle(WindowHandle window, const char* text) {
    SetWindowTextA(AsWindow(window), text);
}

bool Win32Platform::IsChecked(WindowHandle window, int id) {
    return IsDlgButtonChecked(AsWindow(window), id) == BST_CHECKED;
}

void Win32Platform::LimitItemText(WindowHandle window, int id, std::size_t maxBytes) {
    SendDlgItemMessageA(AsWindow(window), id, EM_SETLIMITTEXT, static_cast<WPARAM>(maxBytes), 0);
}

void Win32Platform::ListAddString(WindowHandle window, int id, const char* text) {
    SendDlgItemMessageA(AsWindow(window), id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void Win32Platform::ListSetSelection(WindowHandle window, int id, int index) {
    SendDlgItemMessageA(AsWindow(window), id, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32Platform::ListGetSelection(WindowHandle window, int id) {
    const LRESULT selection = SendDlgItemMessageA(AsWindow(window), id, LB_GETCURSEL, 0, 0);
    return selection == LB_ERR ? -1 : static_cast<int>(selection);
}

int Win32Platform::ListGetText(WindowHandle window, int id, int index, std::span<char> buffer) {
    HWND list = GetDlgItem(AsWindow(window), id);
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return -1;
    if (buffer.empty()) return 0;
    // LB_GETTEXT writes the whole item: take it into a buffer of its own size
    // when the caller's would be too small.
    const auto needed = static_cast<std::size_t>(length) + 1;
    if (needed <= buffer.size()) {
        const LRESULT got = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(buffer.data()));
        if (got == LB_ERR) return -1;
        buffer[static_cast<std::size_t>(got)] = '\0';
        return static_cast<int>(got);
    }
    std::vector<char> whole(needed + 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(whole.data()));
    if (got == LB_ERR) return -1;
    const std::size_t stored = std::min(buffer.size() - 1, std::strlen(whole.data()));
    std::memcpy(buffer.data(), whole.data(), stored);
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

void Win32Platform::ShowMessageBox(WindowHandle owner, const char* text, const char* caption,
                                   MessageIcon icon) {
    MessageBoxA(AsWindow(owner), text, caption, MB_OK | IconStyle(icon));
}

void Win32Platform::Beep(MessageIcon sound) { MessageBeep(IconStyle(sound)); }

void Win32Platform::Repaint(WindowHandle window) { InvalidateRect(AsWindow(window), nullptr, FALSE); }

void Win32Platform::SetClassIcon(WindowHandle window, int iconResource) {
    HICON icon = LoadIconA(AsInstance(instance_), MAKEINTRESOURCEA(iconResource));
    SetClassLongPtrA(AsWindow(window), GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void Win32Platform::AcceptDroppedFiles(WindowHandle window) { DragAcceptFiles(AsWindow(window), TRUE); }

unsigned Win32Platform::DroppedFileCount(DropHandle drop) {
    return DragQueryFileA(AsDrop(drop), 0xFFFFFFFF, nullptr, 0);
}

int Win32Platform::DroppedFileName(DropHandle drop, unsigned index, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    buffer[0] = '\0';
    const UINT capacity = static_cast<UINT>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
    const UINT stored = DragQueryFileA(AsDrop(drop), index, buffer.data(), capacity);
    return static_cast<int>(std::min<UINT>(stored, capacity - 1));
}

DropPoint Win32Platform::DroppedAt(DropHandle drop) {
    POINT point{};
    DragQueryPoint(AsDrop(drop), &point);
    return DropPoint{static_cast<int>(point.x), static_cast<int>(point.y)};
}

void Win32Platform::FinishDrop(DropHandle drop) { DragFinish(AsDrop(drop)); }

int Win32Platform::GetOpenFileName(FileDialogRecord& record) {
    if (record.file.empty()) return 0;
    OPENFILENAMEA dialog{};
    dialog.lStructSize = record.structSize == kOpenFileNameSize32 ? OPENFILENAME_SIZE_VERSION_400A
                                                                  : sizeof(OPENFILENAMEA);
    dialog.hwndOwner = AsWindow(record.owner);
    dialog.hInstance = static_cast<HINSTANCE>(record.instance);
    dialog.lpstrFilter = record.filter;
    dialog.lpstrCustomFilter = record.customFilter;
    dialog.nMaxCustFilter = record.maxCustomFilter;
    dialog.nFilterIndex = record.filterIndex;
    dialog.lpstrFile = record.file.data();
    // The dialog never writes past the buffer the record really has.
    dialog.nMaxFile = static_cast<DWORD>(std::min<std::size_t>(record.maxFile, record.file.size()));
    dialog.lpstrFileTitle = record.fileTitle;
    dialog.nMaxFileTitle = record.fileTitle != nullptr ? record.maxFileTitle : 0;
    dialog.lpstrInitialDir = record.initialDir;
    dialog.lpstrTitle = record.title;
    dialog.Flags = record.flags;
    dialog.nFileOffset = record.fileOffset;
    dialog.nFileExtension = record.fileExtension;
    dialog.lpstrDefExt = record.defaultExtension;
    dialog.lCustData = static_cast<LPARAM>(record.customData);
    dialog.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(record.hook);
    dialog.lpTemplateName = record.templateName;
    return ::GetOpenFileNameA(&dialog) ? 1 : 0;
}

void Win32Platform::ShellOpen(const char* path) {
    ShellExecuteA(nullptr, nullptr, path, nullptr, nullptr, SW_SHOW);
}

int Win32Platform::ModuleFileName(std::span<char> buffer) {
    if (buffer.empty()) return 0;
    const DWORD capacity = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
    DWORD stored = GetModuleFileNameA(nullptr, buffer.data(), capacity);
    // A path that does not fit comes back cut to the buffer, terminated or not.
    if (stored >= capacity) stored = capacity - 1;
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

}  // namespace vorlix
