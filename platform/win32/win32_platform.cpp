#include "platform/win32/win32_platform.h"

#include "base/code_page.h"
#include "base/wide_text.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#undef GetOpenFileName

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    const auto* call = reinterpret_cast<const ModalCall*>(GetWindowLongPtrW(window, DWLP_USER));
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

// A text of the core (UTF-8) for a wide call; null stays null, and a
// resource number given as a name (MAKEINTRESOURCE) passes as it is.
class WideText {
public:
    explicit WideText(const char* text) : text_(text) {
        if (text != nullptr && !IS_INTRESOURCE(text)) wide_ = ShownWide(text);
    }
    const wchar_t* get() const {
        if (text_ == nullptr || IS_INTRESOURCE(text_)) return reinterpret_cast<const wchar_t*>(text_);
        return wide_.c_str();
    }

private:
    const char* text_;
    std::wstring wide_;
};

// The first strings NUL-terminated strings of a buffer of the record, their
// NULs included, within size bytes.
std::string_view StringsIn(const char* buffer, std::size_t size, unsigned strings) {
    if (buffer == nullptr) return {};
    std::size_t length = 0;
    for (unsigned i = 0; i < strings && length < size; ++i) {
        while (length < size && buffer[length] != '\0') ++length;
        if (length < size) ++length;
    }
    return std::string_view(buffer, length);
}

// The filter list: pairs of NUL-terminated strings ended by one more NUL,
// converted whole with its NULs.
std::wstring WideFilterList(const char* list) {
    if (list == nullptr) return {};
    const char* end = list;
    while (*end != '\0') end += std::strlen(end) + 1;
    return ShownWide(std::string_view(list, static_cast<std::size_t>(end - list) + 1));
}

// A text the system gave into a buffer of the core: its UTF-8 form, at most
// buffer.size() - 1 bytes cut on a whole character, then a terminator. Gives
// the bytes stored, or kNoExactAnsiForm with the shown form stored when the
// text has an unpaired surrogate.
int StoreUtf8(std::wstring_view wide, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    const std::optional<std::string> exact = WideToUtf8(wide);
    const std::string text = exact ? *exact : ShownUtf8(wide);
    const std::size_t stored = WholeCharacterLength(text, buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), stored);
    buffer[stored] = '\0';
    return exact ? static_cast<int>(stored) : kNoExactAnsiForm;
}

// An in-and-out text buffer of the record in its wide form, of units wide
// characters (the record's own count, which the dialog keeps to).
class WideBuffer {
public:
    WideBuffer(std::string_view initial, std::size_t size, unsigned strings) : strings_(strings) {
        if (size == 0) return;
        wide_.assign(size, L'\0');
        const std::wstring text = ShownWide(initial);
        std::copy_n(text.begin(), std::min(text.size(), size - 1), wide_.begin());
    }

    wchar_t* data() { return wide_.empty() ? nullptr : wide_.data(); }
    DWORD size() const { return static_cast<DWORD>(wide_.size()); }
    std::wstring_view Text() const { return wide_.empty() ? std::wstring_view() : std::wstring_view(wide_.c_str()); }
    // The strings back into the record's buffer, each cut on a whole character.
    void StoreBack(char* buffer, std::size_t size) const {
        if (buffer == nullptr) return;
        std::size_t at = 0;
        std::size_t from = 0;
        for (unsigned i = 0; i < strings_ && at < size && from < wide_.size(); ++i) {
            const std::wstring_view text(wide_.c_str() + from);
            StoreUtf8(text, std::span(buffer + at, size - at));
            at += std::strlen(buffer + at) + 1;
            from += text.size() + 1;
        }
    }

private:
    std::wstring wide_;
    unsigned strings_;
};

// The name the dialog gave into the record's buffer: exactly, or the shown
// form and kNoExactAnsiForm. A name that does not fit fails as the dialog
// fails on a buffer too small for it: cut, it would name another file.
int StoreChosenName(std::wstring_view chosen, std::span<char> buffer) {
    const std::optional<std::string> name = WideToUtf8(chosen);
    if (name && name->size() >= buffer.size()) {
        buffer[0] = '\0';
        return 0;
    }
    return StoreUtf8(chosen, buffer) == kNoExactAnsiForm ? kNoExactAnsiForm : 1;
}

UINT IconStyle(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Exclamation:
        return MB_ICONEXCLAMATION;
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::None:
        break;
    }
    return 0;
}

}   // namespace

std::intptr_t Win32Platform::RunModalDialog(const char* templateName, WindowHandle owner, DialogProcedure procedure,
                                            void* context) {
    // Lives until DialogBoxParamW returns, which is when the dialog has ended.
    // A dialog made by the wide call is a wide window: its controls take and
    // give every character.
    const ModalCall call{procedure, context};
    const WideText name(templateName);
    return DialogBoxParamW(AsInstance(instance_), name.get(), AsWindow(owner), Trampoline,
                           reinterpret_cast<LPARAM>(&call));
}

void Win32Platform::EndDialog(WindowHandle window, std::intptr_t result) { ::EndDialog(AsWindow(window), result); }

std::intptr_t Win32Platform::SendCommand(WindowHandle window, int id) {
    return SendMessageW(AsWindow(window), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

std::intptr_t Win32Platform::SendSysCommand(WindowHandle window, int command) {
    return SendMessageW(AsWindow(window), WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
}

int Win32Platform::GetItemText(WindowHandle window, int id, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    // The wide text whole, however long (the lyrics box holds 999 998
    // characters); only its UTF-8 form is cut to the caller's buffer.
    const int length = GetWindowTextLengthW(GetDlgItem(AsWindow(window), id));
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const UINT got = GetDlgItemTextW(AsWindow(window), id, wide.data(), static_cast<int>(wide.size()));
    wide.resize(std::min<std::size_t>(got, wide.size() - 1));
    return StoreUtf8(wide, buffer);
}

void Win32Platform::SetItemText(WindowHandle window, int id, const char* text) {
    SetDlgItemTextW(AsWindow(window), id, WideText(text).get());
}

void Win32Platform::SetTitle(WindowHandle window, const char* text) {
    SetWindowTextW(AsWindow(window), WideText(text).get());
}

bool Win32Platform::IsChecked(WindowHandle window, int id) {
    return IsDlgButtonChecked(AsWindow(window), id) == BST_CHECKED;
}

// A wide edit control counts UTF-16 units: a path field limited to 259 takes
// what Windows takes as a path.
void Win32Platform::LimitItemText(WindowHandle window, int id, std::size_t maxBytes) {
    SendDlgItemMessageW(AsWindow(window), id, EM_SETLIMITTEXT, static_cast<WPARAM>(maxBytes), 0);
}

void Win32Platform::ListAddString(WindowHandle window, int id, const char* text) {
    const WideText wide(text);
    SendDlgItemMessageW(AsWindow(window), id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.get()));
}

void Win32Platform::ListSetSelection(WindowHandle window, int id, int index) {
    SendDlgItemMessageW(AsWindow(window), id, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32Platform::ListGetSelection(WindowHandle window, int id) {
    const LRESULT selection = SendDlgItemMessageW(AsWindow(window), id, LB_GETCURSEL, 0, 0);
    return selection == LB_ERR ? -1 : static_cast<int>(selection);
}

int Win32Platform::ListGetText(WindowHandle window, int id, int index, std::span<char> buffer) {
    HWND list = GetDlgItem(AsWindow(window), id);
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return -1;
    if (buffer.empty()) return 0;
    // LB_GETTEXT writes the whole item: it gets a buffer of its own size, and
    // only its UTF-8 form is cut to the caller's.
    std::wstring whole(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(whole.data()));
    if (got == LB_ERR) return -1;
    whole.resize(std::min<std::size_t>(static_cast<std::size_t>(got), static_cast<std::size_t>(length)));
    const int stored = StoreUtf8(whole, buffer);
    return stored == kNoExactAnsiForm ? static_cast<int>(std::strlen(buffer.data())) : stored;
}

void Win32Platform::ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon icon) {
    MessageBoxW(AsWindow(owner), WideText(text).get(), WideText(caption).get(), MB_OK | IconStyle(icon));
}

void Win32Platform::Beep(MessageIcon sound) { MessageBeep(IconStyle(sound)); }

void Win32Platform::Repaint(WindowHandle window) { InvalidateRect(AsWindow(window), nullptr, FALSE); }

void Win32Platform::SetClassIcon(WindowHandle window, int iconResource) {
    HICON icon = LoadIconW(AsInstance(instance_), MAKEINTRESOURCEW(iconResource));
    SetClassLongPtrW(AsWindow(window), GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void Win32Platform::AcceptDroppedFiles(WindowHandle window) { DragAcceptFiles(AsWindow(window), TRUE); }

unsigned Win32Platform::DroppedFileCount(DropHandle drop) {
    return DragQueryFileW(AsDrop(drop), 0xFFFFFFFF, nullptr, 0);
}

int Win32Platform::DroppedFileName(DropHandle drop, unsigned index, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    const UINT length = DragQueryFileW(AsDrop(drop), index, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT got = DragQueryFileW(AsDrop(drop), index, wide.data(), static_cast<UINT>(wide.size()));
    wide.resize(std::min<std::size_t>(got, wide.size() - 1));
    return StoreUtf8(wide, buffer);
}

DropPoint Win32Platform::DroppedAt(DropHandle drop) {
    POINT point{};
    DragQueryPoint(AsDrop(drop), &point);
    return DropPoint{static_cast<int>(point.x), static_cast<int>(point.y)};
}

void Win32Platform::FinishDrop(DropHandle drop) { DragFinish(AsDrop(drop)); }

int Win32Platform::GetOpenFileName(FileDialogRecord& record) {
    if (record.file.empty()) return 0;
    // The dialog writes at most maxFile wide characters, as the record says;
    // their UTF-8 form goes into the buffer the record really has, which may
    // need three bytes for each.
    const std::size_t capacity = record.file.size();
    if (record.maxFile == 0) return 0;
    WideBuffer file(StringsIn(record.file.data(), capacity, 1), record.maxFile, 1);
    // The custom filter holds a description and a pattern; the title is out only.
    const std::size_t customSize = record.customFilter != nullptr ? record.maxCustomFilter : 0;
    WideBuffer customFilter(StringsIn(record.customFilter, customSize, 2), customSize, 2);
    const std::size_t titleSize = record.fileTitle != nullptr ? record.maxFileTitle : 0;
    WideBuffer fileTitle({}, titleSize, 1);
    const std::wstring filter = WideFilterList(record.filter);
    const WideText initialDir(record.initialDir);
    const WideText title(record.title);
    const WideText defaultExtension(record.defaultExtension);
    const WideText templateName(record.templateName);

    OPENFILENAMEW dialog{};
    dialog.lStructSize =
        record.structSize == kOpenFileNameSize32 ? OPENFILENAME_SIZE_VERSION_400W : sizeof(OPENFILENAMEW);
    dialog.hwndOwner = AsWindow(record.owner);
    dialog.hInstance = static_cast<HINSTANCE>(record.instance);
    dialog.lpstrFilter = record.filter != nullptr ? filter.c_str() : nullptr;
    dialog.lpstrCustomFilter = customFilter.data();
    dialog.nMaxCustFilter = customFilter.size();
    dialog.nFilterIndex = record.filterIndex;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = file.size();
    dialog.lpstrFileTitle = fileTitle.data();
    dialog.nMaxFileTitle = fileTitle.size();
    dialog.lpstrInitialDir = initialDir.get();
    dialog.lpstrTitle = title.get();
    dialog.Flags = record.flags;
    dialog.nFileOffset = record.fileOffset;
    dialog.nFileExtension = record.fileExtension;
    dialog.lpstrDefExt = defaultExtension.get();
    dialog.lCustData = static_cast<LPARAM>(record.customData);
    // A hook is called with this wide record.
    dialog.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(record.hook);
    dialog.lpTemplateName = templateName.get();
    if (!::GetOpenFileNameW(&dialog)) return 0;
    customFilter.StoreBack(record.customFilter, customSize);
    fileTitle.StoreBack(record.fileTitle, titleSize);
    return StoreChosenName(file.Text(), record.file);
}

void Win32Platform::ShellOpen(const char* path) {
    ShellExecuteW(nullptr, nullptr, WideName(path).c_str(), nullptr, nullptr, SW_SHOW);
}

int Win32Platform::ModuleFileName(std::span<char> buffer) {
    if (buffer.empty()) return 0;
    // A path that does not fit comes back cut, so the buffer grows until it
    // fits, up to the longest path the system has.
    constexpr std::size_t kLongestPath = 32768;
    std::wstring wide;
    for (std::size_t size = MAX_PATH; size <= 2 * kLongestPath; size *= 2) {
        wide.assign(size, L'\0');
        const DWORD got = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(size));
        if (got == 0) wide.clear();
        if (got < size) {
            wide.resize(got);
            break;
        }
    }
    return StoreUtf8(wide, buffer);
}

}   // namespace vorlix
