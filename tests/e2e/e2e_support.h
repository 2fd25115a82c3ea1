// What the end-to-end cases share: the running program seen from outside,
// bounded waits for its windows, files on disk, and the case registry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::e2e {

using Bytes = std::vector<std::uint8_t>;

// The failures of the running case; checks add to it and go on.
struct CaseContext {
    std::string folder;          // the case's own folder, with vorlix.exe and genre.ini
    std::string programFolder;   // where the built program and the status hook are
    std::vector<std::string> failures;

    std::string File(const std::string& name) const { return folder + "\\" + name; }
    void Fail(const std::string& what) { failures.push_back(what); }
    // Records a failure when the texts differ; gives whether they matched.
    bool ExpectText(const std::string& what, const std::string& actual, const std::string& expected);
    bool Expect(const std::string& what, bool condition);
};

// The program as a user sees it: one process, its main dialog and the other
// top-level windows it opens.
class App {
public:
    explicit App(CaseContext& context) : context_(context) {}
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Starts vorlix.exe of the case folder, in that folder, and waits for the
    // main dialog. arguments is the command line after the program's name.
    bool Start(const std::string& arguments = "");
    bool Start(const std::wstring& arguments);
    // The two halves of Start, for a program that shows a box before its
    // main dialog: the process alone, then the wait for the main dialog.
    bool Launch(const std::wstring& arguments);
    bool WaitForMain();
    HWND main() const { return main_; }

    std::string Title() const;
    std::string Text(int id) const;   // of a main-dialog control
    void SetText(int id, const std::string& text);
    bool IsEnabled(int id) const;
    void SetChecked(int id, bool checked);
    // Runs a command that opens nothing modal and waits until it has been handled.
    bool Press(int id);
    // Posts a command that opens a modal window (or ends the dialog) and returns at once.
    void PressAsync(int id);
    void PostSysClose();

    // Waits for a new top-level window of the program with this caption
    // (nothing: any caption) that is not the main dialog. nullptr after the timeout.
    HWND WaitForWindow(const std::string& caption, int timeoutMs = 15000, HWND except = nullptr) const;
    // A message box: its text (the static control 0xFFFF).
    static std::string MessageText(HWND box);
    // Presses OK (or another button) of a dialog or message box and waits until it is gone.
    bool Answer(HWND window, int buttonId = IDOK, int timeoutMs = 10000);
    bool WaitGone(HWND window, int timeoutMs = 10000) const;
    // Waits until a main-dialog control shows the text; false after the timeout.
    bool WaitForText(int id, const std::string& expected, int timeoutMs = 10000) const;
    bool WaitForText(HWND window, int id, const std::string& expected, int timeoutMs = 10000) const;

    // The texts the program has sent to its status field (1002) since the last
    // call, oldest first, as the status hook inside the program saw them.
    std::vector<std::string> StatusTexts();
    // Records a failure unless the status texts since the last call are these.
    void ExpectStatusTexts(const std::string& what, const std::vector<std::string>& expected);

    // Drops files on the main dialog at client height y (the list above 175,
    // the output field below), as the shell does, with the names in their wide form.
    bool DropFiles(const std::vector<std::wstring>& names, int y);

    // Waits for the process to end; gives its exit code, or -1 after the timeout.
    int WaitForExit(int timeoutMs = 10000);
    bool Running() const;

private:
    CaseContext& context_;
    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
    HHOOK statusHook_ = nullptr;
    std::size_t statusRead_ = 0;   // bytes of status.log already given out
};

// The driver's texts are UTF-8, as the program's: their wide form, the
// UTF-8 form of a wide text, and the code page 932 bytes of a text, as the
// tags and a list file of such names hold it.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);
std::string Cp932(const std::string& text);

// Control texts of any window of the program (cross-process, through WM_GETTEXT).
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const std::string& text);
// Commands to any dialog: sent (waits for the handling) or posted.
bool SendCommand(HWND dialog, int id);
void PostCommand(HWND dialog, int id);
// List box of another process.
int ListCount(HWND dialog, int id);
int ListSelection(HWND dialog, int id);
std::string ListItem(HWND dialog, int id, int index);
void ListSelect(HWND dialog, int id, int index);
// The name field of the file-open dialog.
HWND FileDialogNameField(HWND dialog);

// Files.
bool WriteBytes(const std::string& path, const Bytes& bytes);
bool WriteText(const std::string& path, const std::string& text);
bool ReadBytes(const std::string& path, Bytes& bytes);
bool FileExists(const std::string& path);
std::string ReadText(const std::string& path);   // empty when missing
// RAII for a file handle of the wide calls.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE opened) : handle(opened) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
};
// Files under names given wide (the narrow ones above are UTF-8 and go the same way).
bool WriteBytes(const std::wstring& path, const Bytes& bytes);
bool ReadBytes(const std::wstring& path, Bytes& bytes);
// Records a failure unless the file holds exactly these bytes.
void ExpectFile(CaseContext& context, const std::string& path, const Bytes& expected);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t length);
// Bytes of an MPEG-1 Layer III stream: frames of 418 bytes, each beginning
// with the header FF FB 92 64 followed by filler that holds no frame sync.
Bytes FrameStream(int frames, std::uint8_t filler);
// Bytes without any frame sync: a repeating pattern seeded by seed.
Bytes PlainBytes(std::size_t length, std::uint8_t seed);
std::string Hex(const Bytes& bytes, std::size_t limit = 16);
// A 128-byte ID3v1 tag with this title (in code page 932), genre 12.
Bytes Id3v1Tag(const std::string& title);
// A version-2.00 Lyrics3 tag of the given fields (id, data, in code page 932), built by the format.
Bytes Lyrics3Tag(const std::vector<std::pair<std::string, std::string>>& fields);

struct TestCase {
    const char* name;
    std::function<void(CaseContext&)> body;
    // Runs only when named on the driver's command line: a case whose
    // system calls the script that names it makes fail from outside.
    bool onlyWhenNamed = false;
};

std::vector<TestCase>& AllCases();
struct CaseRegistrar {
    CaseRegistrar(const char* name, std::function<void(CaseContext&)> body, bool onlyWhenNamed = false);
};

struct CaseResult {
    std::vector<std::string> failures;
};
CaseResult RunCase(const TestCase& test, const std::string& programFolder, const std::string& workFolder);

}   // namespace vorlix::e2e

#define VORLIX_E2E_CONCAT2(a, b) a##b
#define VORLIX_E2E_CONCAT(a, b) VORLIX_E2E_CONCAT2(a, b)
// Defines a case: E2E_CASE(name) { ... uses `context` ... }
#define E2E_CASE(name)                                                                                              \
    static void VORLIX_E2E_CONCAT(Case_, name)(::vorlix::e2e::CaseContext & context);                               \
    static ::vorlix::e2e::CaseRegistrar VORLIX_E2E_CONCAT(registrar_, name)(#name, VORLIX_E2E_CONCAT(Case_, name)); \
    static void VORLIX_E2E_CONCAT(Case_, name)(::vorlix::e2e::CaseContext & context)
// Defines a case that runs only when named: E2E_NAMED_CASE(name) { ... }
#define E2E_NAMED_CASE(name)                                                                                        \
    static void VORLIX_E2E_CONCAT(Case_, name)(::vorlix::e2e::CaseContext & context);                               \
    static ::vorlix::e2e::CaseRegistrar VORLIX_E2E_CONCAT(registrar_, name)(#name, VORLIX_E2E_CONCAT(Case_, name),  \
                                                                            true);                                  \
    static void VORLIX_E2E_CONCAT(Case_, name)(::vorlix::e2e::CaseContext & context)
