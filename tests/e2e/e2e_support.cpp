/*
 * Runs one copy of vorlix.exe per case in a folder of its own, works its windows from outside by
 * messages with a time limit, and compares what they show with what the case expects. RunCase
 * fills the folder and calls the case body. There an App launches the process, finds its main
 * dialog and places the status hook, and this must be done before its other methods have a dialog
 * to talk to. Failed checks are gathered in the CaseContext and do not stop the case. Two files in
 * the case folder link the driver with the hook: status.log brings texts back, drop.bin carries
 * file names in.
 */
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace vorlix::e2e {
namespace {

// The limit for one message. Reading a window's text takes two messages, so it can last up to 20
// seconds when the program is slow to answer.
constexpr UINT kMessageTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;

// Runs probe every few milliseconds until it gives true or the time is up.
bool WaitUntil(int timeoutMs, const std::function<bool()>& probe) {
    // The probe runs before the clock is looked at, so it runs at least once even with a timeout
    // of 0. A probe that blocks can overrun the deadline, which is checked only between probes.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (probe()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Passed through EnumWindows to the callback: the conditions go in, found comes out and stays null
// when no window matches. A null exception excludes nothing, a null caption accepts any. The
// caption is only borrowed for the length of the search.
struct WindowSearch {
    DWORD processId;
    HWND except1;
    HWND except2;
    const std::string* caption;
    HWND found;
};

// TRUE goes on to the next window, FALSE ends the search at the first match. The caption is
// compared last because reading it sends messages that may have to wait; the process check keeps
// them away from other programs.
BOOL CALLBACK FindDialogWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || window == search.except1 || window == search.except2) return TRUE;
    // #32770 is the window class of Windows dialogs, message boxes included.
    if (!IsWindowVisible(window) || ClassOf(window) != "#32770") return TRUE;
    if (search.caption != nullptr && WindowText(window) != *search.caption) return TRUE;
    search.found = window;
    return FALSE;
}

// Keeps a failure message on one line and makes control characters visible: a tab becomes \x09.
// Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string Printable(const std::string& text) {
    std::string out;
    // Unsigned, because a UTF-8 byte such as 0xE3 would be negative as a signed char and would
    // fall under the test for control characters.
    for (unsigned char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}   // namespace

// The raw texts are compared; only the message is escaped, so a difference between \r\n and \n can
// be seen in it.
bool CaseContext::ExpectText(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return true;
    Fail(what + ": got \"" + Printable(actual) + "\", expected \"" + Printable(expected) + "\"");
    return false;
}

bool CaseContext::Expect(const std::string& what, bool condition) {
    if (!condition) Fail(what);
    return condition;
}

// --- texts --------------------------------------------------------------------------

std::wstring Wide(const std::string& text) {
    // The conversion call treats a length of 0 as an error, so an empty text is answered here.
    if (text.empty()) return {};
    // The first call only counts the units, the second fills the buffer. As the length is given,
    // no terminator is counted or written.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

namespace {

// Measures and then fills, as Wide does in the other direction. A character that the code page
// lacks is replaced without any report.
std::string Narrow(UINT codePage, const std::wstring& text) {
    if (text.empty()) return {};
    const int bytes =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), bytes, nullptr,
                        nullptr);
    return narrow;
}

}   // namespace

std::string Utf8(const std::wstring& text) { return Narrow(CP_UTF8, text); }

// The length in bytes can change: a common kanji takes three bytes in UTF-8 and two here.
std::string Cp932(const std::string& text) { return Narrow(932, Wide(text)); }

// --- windows of another process ----------------------------------------------

std::string WindowText(HWND window) {
    // The markers in angle brackets stand in for a text that could not be read, so a failed
    // comparison shows the reason in its message.
    if (window == nullptr) return "<no window>";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length))
        return "<no answer>";
    // One unit more for the terminator, which WM_GETTEXT counts in the buffer size it is given.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &got))
        return "<no answer>";
    // The reported length may be larger than the text, and the text may have changed between the
    // two messages, so the terminator decides where it ends.
    text.resize(std::wcslen(text.c_str()));
    return Utf8(text);
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void SetItemText(HWND dialog, int id, const std::string& text) {
    DWORD_PTR result = 0;
    // Held in a variable because the message passes a pointer to it, which must stay valid until
    // the call returns.
    const std::wstring wide = Wide(text);
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result);
}

// Sends what a button click would send to its dialog, without going through the button itself.
// True means that the dialog answered within 30 seconds, three times the usual limit; what it
// answered is not looked at.
bool SendCommand(HWND dialog, int id) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_ABORTIFHUNG,
                               kMessageTimeoutMs * 3, &result) != 0;
}

// Returns before the command has been handled, so a caller has to wait for its effect, as Answer
// does with WaitGone.
void PostCommand(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int ListCount(HWND dialog, int id) {
    DWORD_PTR count = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &count);
    // The result arrives unsigned. Going through the signed LRESULT turns LB_ERR back into -1.
    return static_cast<int>(static_cast<LRESULT>(count));
}

// Gives -1 when nothing is selected, since LB_ERR passes through as it is.
int ListSelection(HWND dialog, int id) {
    DWORD_PTR selection = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), LB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &selection);
    return static_cast<int>(static_cast<LRESULT>(selection));
}

std::string ListItem(HWND dialog, int id, int index) {
    // Wide, as every text of the program's windows.
    HWND list = GetDlgItem(dialog, id);
    DWORD_PTR length = 0;
    // Two things can go wrong: the message gets no answer, or the list answers LB_ERR because it
    // has no such index.
    if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &length) ||
        static_cast<LRESULT>(length) == LB_ERR)
        return "<no item>";
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &got) ||
        static_cast<LRESULT>(got) == LB_ERR)
        return "<no answer>";
    // The answer counts the characters without the terminator, so this cuts off the extra unit.
    wide.resize(std::min(wide.size(), static_cast<std::size_t>(got)));
    return Utf8(wide);
}

// The list box does not notify its dialog of a selection made by this message, so a handler for
// selection changes does not run. An index of -1 clears the selection.
void ListSelect(HWND dialog, int id, int index) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), LB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                        kMessageTimeoutMs, &result);
}

HWND FileDialogNameField(HWND dialog) {
    // An edit inside combo box 0x47C in the Explorer-style dialog, a plain edit 0x480 in the old one.
    if (HWND combo = GetDlgItem(dialog, 0x47C)) {
        // Only direct children of the combo box are searched; without an edit among them the combo
        // box itself is given.
        if (HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dialog, 0x480);
}

// --- the program ----------------------------------------------------------------

App::~App() {
    // Comes before the early return because the hook belongs to the driver, whatever the state of
    // the process.
    if (statusHook_ != nullptr) UnhookWindowsHookEx(statusHook_);
    if (process_.hProcess == nullptr) return;
    if (Running()) {
        TerminateProcess(process_.hProcess, 1);
        // TerminateProcess only starts the ending, so the wait lets the process really be gone
        // before the handles are closed.
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool App::Start(const std::string& arguments) { return Start(Wide(arguments)); }

// A failed launch skips the wait, so it leaves one failure and not two.
bool App::Start(const std::wstring& arguments) { return Launch(arguments) && WaitForMain(); }

bool App::Launch(const std::wstring& arguments) {
    const std::wstring program = Wide(context_.File("vorlix.exe"));
    const std::wstring folder = Wide(context_.folder);
    // Wide, so that a name outside the code page reaches the program as it is.
    std::wstring commandLine = L"\"" + program + L"\"";
    // The arguments are added as they are, so a caller must quote a name that holds blanks.
    if (!arguments.empty()) commandLine += L" " + arguments;
    // Each start has its own status record.
    DeleteFileW(Wide(context_.File("status.log")).c_str());
    // The offset belongs to the log just deleted; kept, it would skip the first texts of the new
    // one.
    statusRead_ = 0;
    // WaitForMain reads a null here as "not found yet", so a window of an earlier start must not
    // remain.
    main_ = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Wine now and then refuses a process start while the previous program is
    // still being torn down (ERROR_INTERNAL_ERROR); a few more tries get past it.
    DWORD error = 0;
    const bool started = WaitUntil(5000, [&] {
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                           &startup, &process_))
            return true;
        error = GetLastError();
        // Any other error ends the wait at once by giving true. A missing program (error 2)
        // therefore leaves started true with no process handle, which is why both are tested
        // below.
        return error != ERROR_INTERNAL_ERROR;
    });
    if (!started || process_.hProcess == nullptr) {
        context_.Fail("vorlix.exe could not be started (error " + std::to_string(error) + ")");
        return false;
    }
    return true;
}

bool App::WaitForMain() {
    // A first start in a fresh prefix can take several seconds.
    const bool found = WaitUntil(30000, [&] {
        WindowSearch search{process_.dwProcessId, nullptr, nullptr, nullptr, nullptr};
        EnumWindows(FindDialogWindow, reinterpret_cast<LPARAM>(&search));
        // A test for the beginning only, so a title that goes on after the version matches too.
        // Another dialog of the program leaves the wait running.
        if (search.found != nullptr && WindowText(search.found).rfind("vorlix 1.72", 0) == 0) {
            main_ = search.found;
            return true;
        }
        // Stops waiting when the process has ended. The wait then counts as successful with main_
        // still null, so that is tested as well.
        return !Running();
    });
    if (!found || main_ == nullptr) {
        context_.Fail("the main dialog did not appear");
        return false;
    }
    // The hook library is loaded once into the driver; Windows loads it into
    // the program by the same path when the hook first runs there.
    static HMODULE hookLibrary = LoadLibraryA((context_.programFolder + "\\vorlix_e2e_hook.dll").c_str());
    const auto hook =
        hookLibrary != nullptr
            ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(GetProcAddress(hookLibrary, "StatusHook")))
            : nullptr;
    if (hook != nullptr)
        statusHook_ = SetWindowsHookExW(WH_CALLWNDPROC, hook, hookLibrary, GetWindowThreadProcessId(main_, nullptr));
    if (statusHook_ == nullptr) {
        context_.Fail("the status hook could not be placed (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    return true;
}

// Gives only finished lines. The hook writes a text and its newline separately, so a log of "A\nB"
// gives A and moves the offset to 2; once the newline after B is there, the next call gives B. A
// status text with a newline inside comes out as several entries.
std::vector<std::string> App::StatusTexts() {
    const std::string log = ReadText(context_.File("status.log"));
    std::vector<std::string> texts;
    std::size_t start = std::min(statusRead_, log.size());
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        texts.push_back(log.substr(start, end - start));
    statusRead_ = start;
    return texts;
}

// The texts count as read even when they differ, so the next check starts after them.
void App::ExpectStatusTexts(const std::string& what, const std::vector<std::string>& expected) {
    const std::vector<std::string> actual = StatusTexts();
    if (actual == expected) return;
    auto join = [](const std::vector<std::string>& texts) {
        std::string all;
        for (const auto& text : texts) all += (all.empty() ? "\"" : ", \"") + text + "\"";
        return all.empty() ? std::string("none") : all;
    };
    context_.Fail(what + ": status texts " + join(actual) + ", expected " + join(expected));
}

bool App::DropFiles(const std::vector<std::wstring>& names, int y) {
    // The status hook inside the program makes the drop from drop.bin.
    std::wstring list;
    // Each name ends with a NUL and one more ends the list: the names a and b make five units, or
    // 10 bytes.
    for (const auto& name : names) list += name + L'\0';
    list += L'\0';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
    // The file must be complete and closed before the message goes out, because the hook reads it
    // while handling that message.
    if (!WriteBytes(context_.File("drop.bin"), Bytes(bytes, bytes + list.size() * sizeof(wchar_t)))) {
        context_.Fail("the drop could not be written");
        return false;
    }
    // Windows gives the same number to every process that registers this name, so driver and hook
    // agree on it.
    static const UINT dropMessage = RegisterWindowMessageA("vorlix_e2e_drop");
    DWORD_PTR result = 0;
    // The hook posts the drop itself, so true means that the message was handled, not that the
    // program has taken the files. A case has to wait for the effect.
    if (SendMessageTimeoutA(main_, dropMessage, static_cast<WPARAM>(y), 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                            &result))
        return true;
    context_.Fail("the drop was not taken");
    return false;
}

std::string App::Title() const { return WindowText(main_); }
std::string App::Text(int id) const { return ItemText(main_, id); }
void App::SetText(int id, const std::string& text) { SetItemText(main_, id, text); }
bool App::IsEnabled(int id) const { return IsWindowEnabled(GetDlgItem(main_, id)) != FALSE; }

// Sets the mark without a click notification, so the dialog's handler for the button does not run.
void App::SetChecked(int id, bool checked) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(main_, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG,
                        kMessageTimeoutMs, &result);
}

bool App::Press(int id) {
    if (SendCommand(main_, id)) return true;
    context_.Fail("command " + std::to_string(id) + " was not handled in time");
    return false;
}

void App::PressAsync(int id) { PostCommand(main_, id); }

// Posts the command that the close box of the title bar gives.
void App::PostSysClose() { PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0); }

// The caption must match in full, unlike the title in WaitForMain. Between Launch and WaitForMain
// main_ is null, so a box shown first can be found here, but the main dialog would count as well.
HWND App::WaitForWindow(const std::string& caption, int timeoutMs, HWND except) const {
    HWND found = nullptr;
    WaitUntil(timeoutMs, [&] {
        WindowSearch search{process_.dwProcessId, main_, except, caption.empty() ? nullptr : &caption, nullptr};
        EnumWindows(FindDialogWindow, reinterpret_cast<LPARAM>(&search));
        found = search.found;
        return found != nullptr;
    });
    return found;
}

std::string App::MessageText(HWND box) { return ItemText(box, 0xFFFF); }

bool App::Answer(HWND window, int buttonId, int timeoutMs) {
    // Lets the result of WaitForWindow be passed on without a test of its own.
    if (window == nullptr) return false;
    PostCommand(window, buttonId);
    return WaitGone(window, timeoutMs);
}

// A window that is only hidden counts as gone too.
bool App::WaitGone(HWND window, int timeoutMs) const {
    return WaitUntil(timeoutMs, [&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

bool App::WaitForText(int id, const std::string& expected, int timeoutMs) const {
    return WaitForText(main_, id, expected, timeoutMs);
}

bool App::WaitForText(HWND window, int id, const std::string& expected, int timeoutMs) const {
    // A marker such as "<no answer>" simply fails to match, so a busy program is asked again until
    // the time is up.
    return WaitUntil(timeoutMs, [&] { return ItemText(window, id) == expected; });
}

bool App::Running() const {
    // A wait of 0 only asks: a process handle is signalled once the process has ended, so a
    // timeout means that it still runs.
    return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

// Also gives -1 when no process was started, and a program that ends with code 0xFFFFFFFF looks
// the same.
int App::WaitForExit(int timeoutMs) {
    if (process_.hProcess == nullptr) return -1;
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

// --- files --------------------------------------------------------------------------

bool WriteBytes(const std::string& path, const Bytes& bytes) { return WriteBytes(Wide(path), bytes); }

// The bytes go out as given, with no newline conversion and no byte order mark.
bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, Bytes(text.begin(), text.end()));
}

bool ReadBytes(const std::string& path, Bytes& bytes) { return ReadBytes(Wide(path), bytes); }

bool FileExists(const std::string& path) {
    // A folder counts as existing too.
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadText(const std::string& path) {
    Bytes bytes;
    if (!ReadBytes(path, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool WriteBytes(const std::wstring& path, const Bytes& bytes) {
    // An existing file is emptied first. No sharing is allowed, so the open fails while another
    // handle to the file is in use.
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.ok() && WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The open fails while another handle has the file open for writing. The buffer is untouched then,
// but a failure in the read itself leaves it resized.
bool ReadBytes(const std::wstring& path, Bytes& bytes) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.ok() || !GetFileSizeEx(file.handle, &size)) return false;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), 0);
    DWORD got = 0;
    return ReadFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
}

void ExpectFile(CaseContext& context, const std::string& path, const Bytes& expected) {
    Bytes actual;
    if (!ReadBytes(path, actual)) {
        context.Fail(path + " is missing");
        return;
    }
    // The message shows the first 16 bytes and the full length of both, even when the difference
    // lies further on.
    if (actual != expected) context.Fail(path + ": " + Hex(actual) + ", expected " + Hex(expected));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Cuts the range to what is there: offset 8 and length 5 of 10 bytes give the last 2. An offset at
// or past the end gives nothing.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    if (offset >= bytes.size()) return {};
    const std::size_t end = std::min(bytes.size(), offset + length);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes FrameStream(int frames, std::uint8_t filler) {
    Bytes bytes;
    for (int frame = 0; frame < frames; ++frame) {
        bytes.insert(bytes.end(), {0xFF, 0xFB, 0x92, 0x64});
        // The remainder stays below 200, so no filler byte can be the 0xFF that begins a sync. The
        // frame number shifts the pattern, so neighbouring frames differ.
        for (int i = 4; i < 418; ++i) bytes.push_back(static_cast<std::uint8_t>((filler + frame + i) % 200));
    }
    return bytes;
}

Bytes PlainBytes(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    // Values run from 0 to 250, never 0xFF, and the pattern repeats after 251 bytes. A seed of 250
    // gives 250, then 6, as 257 wraps.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((seed + i * 7) % 251);
    return bytes;
}

// Twenty bytes with the default limit give sixteen pairs, then "...(20 bytes)".
std::string Hex(const Bytes& bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", bytes[i]);
        out += byte;
    }
    if (bytes.size() > limit) out += "...";
    return out + "(" + std::to_string(bytes.size()) + " bytes)";
}

Bytes Id3v1Tag(const std::string& title) {
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    const std::string stored = Cp932(title);
    // The title field is 30 bytes, counted after the conversion, so 15 two-byte characters fill
    // it. A longer title is cut and a shorter one keeps its zeros.
    for (std::size_t i = 0; i < stored.size() && i < 30; ++i) tag[3 + i] = static_cast<std::uint8_t>(stored[i]);
    tag[127] = 12;
    return tag;
}

Bytes Lyrics3Tag(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string area;
    for (const auto& [id, text] : fields) {
        // Converted before it is measured, because the size field counts the stored bytes.
        const std::string data = Cp932(text);
        char size[16];
        std::snprintf(size, sizeof size, "%05u", static_cast<unsigned>(data.size()));
        area += id + size + data;
    }
    char tagSize[16];
    // The size covers the 11 characters of LYRICSBEGIN and the fields, but neither itself nor the
    // end mark. One field IND with the data 00 is stored as IND0000200, 10 bytes, so the size
    // reads 000021.
    std::snprintf(tagSize, sizeof tagSize, "%06u", static_cast<unsigned>(area.size() + 11));
    const std::string tag = "LYRICSBEGIN" + area + tagSize + "LYRICS200";
    return Bytes(tag.begin(), tag.end());
}

// --- cases ------------------------------------------------------------------------------

std::vector<TestCase>& AllCases() {
    // Built at the first call. The registrars run while static objects are set up, in no fixed
    // order between source files, so a plain global might not exist yet.
    static std::vector<TestCase> cases;
    return cases;
}

// Keeps the name as a pointer, so it must outlive the registry; the case macros pass a literal.
CaseRegistrar::CaseRegistrar(const char* name, std::function<void(CaseContext&)> body, bool onlyWhenNamed) {
    AllCases().push_back(TestCase{name, std::move(body), onlyWhenNamed});
}

CaseResult RunCase(const TestCase& test, const std::string& programFolder, const std::string& workFolder) {
    CaseContext context;
    context.folder = workFolder + "\\" + test.name;
    context.programFolder = programFolder;
    // CreateDirectoryW makes one level at a time, so the outer folder comes first. Its result is
    // not needed: the folder may be there already, and a folder that could not be made shows up
    // when the copies fail.
    CreateDirectoryW(Wide(workFolder).c_str(), nullptr);
    CreateDirectoryW(Wide(context.folder).c_str(), nullptr);
    for (const char* name : {"vorlix.exe", "genre.ini"}) {
        const std::string from = programFolder + "\\" + name;
        if (!CopyFileW(Wide(from).c_str(), Wide(context.File(name)).c_str(), FALSE))
            context.Fail(std::string("cannot copy ") + from);
    }
    // The body runs only when both files were copied; otherwise the copy failures are the result.
    if (context.failures.empty()) test.body(context);
    return CaseResult{context.failures};
}

}   // namespace vorlix::e2e
