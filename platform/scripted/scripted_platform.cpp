/*
 * Runs dialog procedures in memory, driven by queued test steps in place of a user. RunModalDialog
 * builds a window from its template, sends InitDialog and then runs steps from one shared queue
 * until the procedure calls EndDialog; a step that opens another dialog nests a second such loop
 * inside the first. Calls from the procedures change the stored windows and add to the trace and
 * the record lists, which tests read afterwards. Misuse, such as an unknown handle or control, is
 * reported as a test failure and then answered with a harmless default, so the run goes on.
 */
#include "platform/scripted/scripted_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/code_page.h"
#include "base/path_buffer.h"
#include "res/dialog_template.h"

namespace vorlix {
namespace {

// Copies at most buffer.size() - 1 bytes and a terminator, as GetDlgItemTextA;
// gives the number of bytes stored.
int CopyOut(std::span<char> buffer, std::string_view text) {
    // With no room for a terminator nothing can be stored, and size() - 1 below would wrap around.
    if (buffer.empty()) return 0;
    // A 4-byte buffer and "hello" give n = 3: "hel", a terminator and the result 3.
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Keeps the embedded NULs, so a test can compare the whole list byte for byte. "All\0*.*\0" and
// the closing NUL come back as 4 + 4 + 1 = 9 bytes; a null filter gives an empty string, which
// differs from the single NUL of an empty list.
std::string FilterBytes(const char* filter) {
    // Pairs of NUL-terminated strings ended by an empty string.
    std::string bytes;
    if (filter == nullptr) return bytes;
    const char* p = filter;
    while (*p != '\0') {
        const std::size_t n = std::strlen(p);
        // n + 1 takes the string's own terminator along, and the same step moves p to the next
        // string or to the NUL that ends the list.
        bytes.append(p, n + 1);
        p += n + 1;
    }
    bytes.push_back('\0');
    return bytes;
}

// Only composes a path; neither the folder nor the file is created. Without a temporary folder the
// path is relative to the current one.
std::string DefaultModulePath() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    return (folder / "vorlix-scripted" / "vorlix.exe").string();
}

// The words used in trace entries; tests that compare the trace depend on their spelling.
const char* IconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Exclamation:
        return "exclamation";
    case MessageIcon::Error:
        return "error";
    case MessageIcon::None:
        break;
    }
    return "none";
}

}   // namespace

// Compares whole style names as the template spells them, case included.
bool ScriptedControl::HasStyle(std::string_view style) const {
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// Gives the first control with the ID, or null without a test failure. Control adds the failure
// for callers that require the control to exist.
ScriptedControl* ScriptedWindow::Find(int id) {
    for (ScriptedControl& control : controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

ScriptedPlatform::ScriptedPlatform() : modulePath_(DefaultModulePath()) {}

ScriptedPlatform::~ScriptedPlatform() = default;

// --- Script ---------------------------------------------------------------

void ScriptedPlatform::Then(std::function<void()> step) { steps_.push_back(std::move(step)); }

// File answers have a queue of their own, apart from the steps. GetOpenFileName takes its answer
// the moment it is called, so the answer must be queued before the step that makes the program
// open the file dialog.
void ScriptedPlatform::AnswerFileDialog(std::string path) { fileAnswers_.push_back({true, std::move(path)}); }

void ScriptedPlatform::CancelFileDialog() { fileAnswers_.push_back({false, {}}); }

// --- Windows --------------------------------------------------------------

ScriptedWindow* ScriptedPlatform::Resolve(WindowHandle window, const char* operation) {
    // A null window is counted and traced but is no test failure, unlike an unknown handle below;
    // a test can check the count itself.
    if (window == nullptr) {
        ++nullWindowCalls_;
        trace_.push_back(std::string("null window: ") + operation);
        return nullptr;
    }
    // The handle is only compared with known addresses, not dereferenced, so a stray pointer ends
    // in a test failure and not a crash. Windows stay in windows_ after they close, so their
    // handles still resolve; callers for which this matters check open.
    for (const auto& candidate : windows_) {
        if (candidate.get() == window) return candidate.get();
    }
    ADD_FAILURE() << operation << " with a handle that is no window of this backend";
    return nullptr;
}

// A null result has already been counted or reported, so callers just return their default. A
// control the template lacks fails the test here, which catches a procedure using an ID of another
// dialog.
ScriptedControl* ScriptedPlatform::Control(WindowHandle window, int id, const char* operation) {
    ScriptedWindow* target = Resolve(window, operation);
    if (target == nullptr) return nullptr;
    ScriptedControl* control = target->Find(id);
    if (control == nullptr) {
        ADD_FAILURE() << operation << ": template " << target->templateName << " has no control " << id;
    }
    return control;
}

// The dialog opened last is the one a user could work with, since the modal dialogs below it wait
// for it to end.
ScriptedWindow* ScriptedPlatform::Innermost() { return openStack_.empty() ? nullptr : openStack_.back(); }

ScriptedWindow* ScriptedPlatform::RequireInnermost(const char* helper) {
    ScriptedWindow* window = Innermost();
    if (window == nullptr) ADD_FAILURE() << helper << " while no dialog is open";
    return window;
}

// Searches from the innermost dialog outwards, so with two open dialogs of one template the newer
// is meant. Closed windows are not considered.
ScriptedWindow* ScriptedPlatform::OpenWindowOf(std::string_view templateName) {
    for (auto it = openStack_.rbegin(); it != openStack_.rend(); ++it) {
        if (SameIgnoringCase((*it)->templateName, templateName)) return *it;
    }
    ADD_FAILURE() << "no open dialog from template " << templateName;
    return nullptr;
}

// Searches all windows ever created, closed ones too, newest first. This lets a test ask about a
// dialog after its modal call has returned; a template that never opened gives null without a
// failure.
ScriptedWindow* ScriptedPlatform::LastWindow(std::string_view templateName) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (SameIgnoringCase((*it)->templateName, templateName)) return it->get();
    }
    return nullptr;
}

int ScriptedPlatform::RepaintCount(std::string_view templateName) {
    ScriptedWindow* window = LastWindow(templateName);
    return window == nullptr ? 0 : window->repaints;
}

// The one way a message reaches a procedure. A closed window receives nothing although its handle
// still resolves, and a null window gives 0, "not handled", so senders need no check of their own.
std::intptr_t ScriptedPlatform::Deliver(ScriptedWindow* window, const DialogEvent& event) {
    if (window == nullptr || !window->open || window->procedure == nullptr) return 0;
    DialogEvent delivered = event;
    // Senders leave the context empty; the one given to RunModalDialog is put in here, so it is
    // the same on every event.
    delivered.context = window->context;
    return window->procedure(window, delivered);
}

std::intptr_t ScriptedPlatform::RunModalDialog(const char* templateName, WindowHandle owner, DialogProcedure procedure,
                                               void* context) {
    const std::string name = templateName == nullptr ? std::string() : std::string(templateName);
    // Recorded before any check, so attempts that fail are listed as well.
    dialogsRun_.push_back(name);
    std::optional<DialogTemplate> dialogTemplate = LoadDialogTemplate(name);
    const bool unavailable = std::any_of(unavailableTemplates_.begin(), unavailableTemplates_.end(),
                                         [&](const std::string& refused) { return SameIgnoringCase(refused, name); });
    // Fails before a window exists or the owner is disabled, so there is nothing to undo. A test
    // can force this path for a template that does exist by naming it as unavailable.
    if (!dialogTemplate || procedure == nullptr || unavailable) {
        trace_.push_back("open failed " + name);
        return -1;
    }

    auto created = std::make_unique<ScriptedWindow>();
    ScriptedWindow* window = created.get();
    window->templateName = dialogTemplate->name;
    window->procedure = procedure;
    window->context = context;
    window->title = dialogTemplate->caption;
    for (const ControlTemplate& source : dialogTemplate->controls) {
        if (source.id == -1) continue;   // labels and group boxes cannot be addressed
        ScriptedControl control;
        control.id = source.id;
        control.windowClass = source.windowClass;
        control.styles = source.styles;
        // A list box shows items, not a caption, so its template text is dropped.
        control.text = source.windowClass == "ListBox" ? std::string() : source.text;
        control.enabled = std::find(source.styles.begin(), source.styles.end(), "WS_DISABLED") == source.styles.end();
        window->controls.push_back(std::move(control));
    }
    // windows_ takes ownership here; the raw pointer stays valid because the window is held on the
    // heap and does not move when the list grows.
    windows_.push_back(std::move(created));

    ScriptedWindow* ownerWindow = owner == nullptr ? nullptr : Resolve(owner, "RunModalDialog owner");
    bool ownerWasEnabled = false;
    if (ownerWindow != nullptr) {
        window->owner = ownerWindow;
        // Remembered, not assumed: an owner that was already disabled must still be disabled after
        // this dialog ends.
        ownerWasEnabled = ownerWindow->enabled;
        ownerWindow->enabled = false;
    }

    // Must come before InitDialog is sent: Deliver refuses a window that is not open, and step
    // helpers look for the innermost entry of the stack.
    window->open = true;
    openStack_.push_back(window);
    trace_.push_back("open " + window->templateName);

    DialogEvent init;
    init.message = DialogMessage::InitDialog;
    Deliver(window, init);

    bool dryCloseSent = false;
    // EndDialog only sets endRequested, so the procedure and the running step finish first. A
    // dialog that ends itself during InitDialog skips the loop, and the queued steps are left for
    // the next one.
    while (!window->endRequested) {
        if (!steps_.empty()) {
            // Taken off the queue before it runs: the step may open a nested dialog, whose loop
            // takes further steps from the same queue while this one is still on the call stack.
            // With steps A (opens a child), B and C, B runs inside A's call.
            std::function<void()> step = std::move(steps_.front());
            steps_.pop_front();
            step();
            continue;
        }
        // No steps are left and the dialog is still open: it gets one close command, as from its
        // title bar, and is listed so that a test can tell this from a scripted close. If handling
        // the close queues new steps, the loop runs those first.
        if (!dryCloseSent) {
            dryCloseSent = true;
            closedByDryQueue_.push_back(window->templateName);
            trace_.push_back("dry close " + window->templateName);
            SendSysCommand(window, kSysCommandClose);
            continue;
        }
        // The dialog did not end on the close command either. Ending it with -1 keeps a test from
        // hanging in this loop.
        forcedEnds_.push_back(window->templateName);
        trace_.push_back("forced end " + window->templateName);
        window->endRequested = true;
        window->result = -1;
    }

    // Off the stack before the return, so the step helpers again mean the dialog below. The window
    // itself is kept for later questions about it.
    openStack_.erase(std::find(openStack_.begin(), openStack_.end(), window));
    window->open = false;
    if (ownerWindow != nullptr) ownerWindow->enabled = ownerWasEnabled;
    trace_.push_back("end " + window->templateName + " " + std::to_string(window->result));
    return window->result;
}

// The first call decides the result; a second one, or one for a closed dialog, is ignored.
void ScriptedPlatform::EndDialog(WindowHandle window, std::intptr_t result) {
    ScriptedWindow* target = Resolve(window, "EndDialog");
    if (target == nullptr || !target->open || target->endRequested) return;
    target->endRequested = true;
    target->result = result;
}

std::intptr_t ScriptedPlatform::SendCommand(WindowHandle window, int id) {
    ScriptedWindow* target = Resolve(window, "SendCommand");
    DialogEvent event;
    event.message = DialogMessage::Command;
    // Keeps the low 16 bits, which carry the control ID: 0x10001 arrives as 1, kIdOk.
    event.id = id & 0xFFFF;
    return Deliver(target, event);
}

// A close command that the procedure leaves unhandled is sent again as kIdCancel. The comparison
// masks the four low bits, so 0xF063 counts as 0xF060; the procedure itself gets the ID with those
// bits. The returned value is that of the system command, even when the cancel command was
// handled.
std::intptr_t ScriptedPlatform::SendSysCommand(WindowHandle window, int command) {
    ScriptedWindow* target = Resolve(window, "SendSysCommand");
    DialogEvent event;
    event.message = DialogMessage::SysCommand;
    event.id = command & 0xFFFF;
    const std::intptr_t handled = Deliver(target, event);
    // The default handling of the close command turns it into the cancel command.
    if (handled == 0 && target != nullptr && target->open && (command & kSysCommandMask) == kSysCommandClose) {
        SendCommand(target, kIdCancel);
    }
    return handled;
}

// --- Controls -------------------------------------------------------------

int ScriptedPlatform::GetItemText(WindowHandle window, int id, std::span<char> buffer) {
    ScriptedControl* control = Control(window, id, "GetItemText");
    if (control == nullptr) {
        // Leaves a terminated string even after a failure, so a caller that ignores the count
        // reads no stale bytes.
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }
    return HandOut(buffer, control->text);
}

void ScriptedPlatform::SetItemText(WindowHandle window, int id, const char* text) {
    ScriptedControl* control = Control(window, id, "SetItemText");
    if (control == nullptr) return;
    control->text = text == nullptr ? std::string() : std::string(text);
    // The cast holds because Control has just found this handle among the windows.
    trace_.push_back("text " + static_cast<ScriptedWindow*>(window)->templateName + " " + std::to_string(id) + " " +
                     control->text);
}

void ScriptedPlatform::SetTitle(WindowHandle window, const char* text) {
    ScriptedWindow* target = Resolve(window, "SetTitle");
    if (target == nullptr) return;
    target->title = text == nullptr ? std::string() : std::string(text);
    trace_.push_back("title " + target->templateName + " " + target->title);
}

bool ScriptedPlatform::IsChecked(WindowHandle window, int id) {
    ScriptedControl* control = Control(window, id, "IsChecked");
    return control != nullptr && control->checked;
}

// Appends at the end whatever the text, so indexes follow the order of the calls; the selection is
// not changed.
void ScriptedPlatform::ListAddString(WindowHandle window, int id, const char* text) {
    ScriptedControl* control = Control(window, id, "ListAddString");
    if (control == nullptr) return;
    control->items.emplace_back(text == nullptr ? "" : text);
}

void ScriptedPlatform::ListSetSelection(WindowHandle window, int id, int index) {
    ScriptedControl* control = Control(window, id, "ListSetSelection");
    if (control == nullptr) return;
    // With 3 items, 0 to 2 are taken; 3 or -1 clears the selection, also one that was set before.
    const bool inRange = index >= 0 && static_cast<std::size_t>(index) < control->items.size();
    control->selection = inRange ? index : -1;
}

int ScriptedPlatform::ListGetSelection(WindowHandle window, int id) {
    ScriptedControl* control = Control(window, id, "ListGetSelection");
    return control == nullptr ? -1 : control->selection;
}

// An empty item gives 0 and a missing one -1, so callers must not take 0 for a failure.
int ScriptedPlatform::ListGetText(WindowHandle window, int id, int index, std::span<char> buffer) {
    ScriptedControl* control = Control(window, id, "ListGetText");
    if (control == nullptr || index < 0 || static_cast<std::size_t>(index) >= control->items.size()) return -1;
    return CopyOut(buffer, control->items[static_cast<std::size_t>(index)]);
}

// --- Boxes, sounds, painting ------------------------------------------------

void ScriptedPlatform::ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon icon) {
    MessageBoxRecord record;
    // A box without an owner is allowed, so null does not go through Resolve, which would count it
    // as a null-window call.
    if (owner != nullptr) {
        ScriptedWindow* ownerWindow = Resolve(owner, "ShowMessageBox owner");
        if (ownerWindow != nullptr) record.ownerTemplate = ownerWindow->templateName;
    }
    record.text = text == nullptr ? "" : text;
    record.caption = caption == nullptr ? "" : caption;
    record.icon = icon;
    trace_.push_back("box " + record.ownerTemplate + " [" + record.caption + "] " + record.text + " " + IconName(icon));
    messageBoxes_.push_back(std::move(record));
}

void ScriptedPlatform::Beep(MessageIcon sound) {
    beeps_.push_back(sound);
    trace_.push_back(std::string("beep ") + IconName(sound));
}

void ScriptedPlatform::Repaint(WindowHandle window) {
    ScriptedWindow* target = Resolve(window, "Repaint");
    if (target == nullptr) return;
    ++target->repaints;
    trace_.push_back("repaint " + target->templateName);
}

void ScriptedPlatform::SetClassIcon(WindowHandle window, int iconResource) {
    if (Resolve(window, "SetClassIcon") == nullptr) return;
    // One value for the whole backend, not one per window: the last call wins.
    classIcon_ = iconResource;
}

// --- Dropped files ----------------------------------------------------------

void ScriptedPlatform::AcceptDroppedFiles(WindowHandle window) {
    ScriptedWindow* target = Resolve(window, "AcceptDroppedFiles");
    if (target != nullptr) target->acceptsDrops = true;
}

// Drops are kept after FinishDrop, so that a late use is recognised and reported as such, not as
// an unknown handle. The finished drop is still returned, and the caller goes on with its data
// after the failure.
ScriptedPlatform::PendingDrop* ScriptedPlatform::ResolveDrop(DropHandle drop, const char* operation) {
    for (const auto& candidate : drops_) {
        if (candidate.get() == drop) {
            if (candidate->finished) ADD_FAILURE() << operation << " on a drop that was already finished";
            return candidate.get();
        }
    }
    ADD_FAILURE() << operation << " with a handle that is no drop of this backend";
    return nullptr;
}

unsigned ScriptedPlatform::DroppedFileCount(DropHandle drop) {
    PendingDrop* target = ResolveDrop(drop, "DroppedFileCount");
    return target == nullptr ? 0u : static_cast<unsigned>(target->names.size());
}

int ScriptedPlatform::DroppedFileName(DropHandle drop, unsigned index, std::span<char> buffer) {
    PendingDrop* target = ResolveDrop(drop, "DroppedFileName");
    if (target == nullptr || index >= target->names.size()) {
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }
    return HandOut(buffer, target->names[index]);
}

DropPoint ScriptedPlatform::DroppedAt(DropHandle drop) {
    PendingDrop* target = ResolveDrop(drop, "DroppedAt");
    return target == nullptr ? DropPoint{} : target->point;
}

void ScriptedPlatform::FinishDrop(DropHandle drop) {
    PendingDrop* target = ResolveDrop(drop, "FinishDrop");
    if (target != nullptr) target->finished = true;
}

// --- File dialog, shell, module ---------------------------------------------

int ScriptedPlatform::GetOpenFileName(FileDialogRecord& record) {
    FileDialogCall call;
    call.structSize = record.structSize;
    call.owner = record.owner;
    // Looks the owner up without Resolve: a null or unknown owner leaves ownerTemplate as it was
    // and is no failure here.
    for (const auto& candidate : windows_) {
        if (candidate.get() == record.owner) call.ownerTemplate = candidate->templateName;
    }
    call.instanceIsNull = record.instance == nullptr;
    call.filter = FilterBytes(record.filter);
    call.customFilterIsNull = record.customFilter == nullptr;
    call.maxCustomFilter = record.maxCustomFilter;
    call.filterIndex = record.filterIndex;
    call.fileBufferSize = record.file.size();
    if (!record.file.empty()) {
        // strnlen, because the caller's buffer need not hold a terminator; the scan stops at the
        // end of the buffer.
        call.initialFile.assign(record.file.data(), strnlen(record.file.data(), record.file.size()));
    }
    call.maxFile = record.maxFile;
    call.fileTitleIsNull = record.fileTitle == nullptr;
    call.maxFileTitle = record.maxFileTitle;
    call.initialDirIsNull = record.initialDir == nullptr;
    call.titleIsNull = record.title == nullptr;
    call.flags = record.flags;
    call.fileOffset = record.fileOffset;
    call.fileExtension = record.fileExtension;
    if (record.defaultExtension != nullptr) call.defaultExtension = std::string(record.defaultExtension);
    call.customData = record.customData;
    call.hookIsNull = record.hook == nullptr;
    call.templateNameIsNull = record.templateName == nullptr;

    int result = 0;
    if (fileAnswers_.empty()) {
        ADD_FAILURE() << "a file-open dialog opened with no answer queued";
    } else {
        // Used up even when it is a cancel or does not fit, so the next file dialog gets the next
        // answer.
        FileAnswer answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
        // The chosen path must fit the buffer with its terminator, as the real dialog demands.
        const std::size_t capacity = std::min<std::size_t>(record.file.size(), record.maxFile);
        // With a limit of 260 a path of 259 bytes fits and one of 260 does not; that one leaves
        // the buffer alone and gives 0, like a cancel. An empty buffer has capacity 0 and takes no
        // path.
        if (answer.choose && answer.path.size() + 1 <= capacity) {
            std::memcpy(record.file.data(), answer.path.data(), answer.path.size());
            record.file[answer.path.size()] = '\0';
            // The path is in the buffer in both cases; kNoExactAnsiForm tells the caller that it
            // is for showing only.
            result = IsWithoutAnsiForm(answer.path) ? kNoExactAnsiForm : 1;
            const std::size_t cut = FindLastCharacter(answer.path, kPathSeparator);
            if (fileDialogChangesDirectory_ && cut != std::string::npos) {
                std::error_code error;
                // With '/' as separator, "/music/a.mp3" is cut at 6 and gives "/music". "/a.mp3"
                // is cut at 0, where one character is kept, as an empty path would not name the
                // root. A folder that cannot be entered is ignored.
                std::filesystem::current_path(answer.path.substr(0, cut == 0 ? 1 : cut), error);
            }
        }
    }
    call.result = result;
    trace_.push_back("file dialog " + std::to_string(result));
    fileDialogs_.push_back(std::move(call));
    return result;
}

void ScriptedPlatform::ShellOpen(const char* path) {
    shellOpens_.push_back({path == nullptr ? std::string() : std::string(path)});
    trace_.push_back("shell open " + shellOpens_.back().path);
}

int ScriptedPlatform::ModuleFileName(std::span<char> buffer) { return HandOut(buffer, modulePath_); }

// Stores the text first in either case, since callers may show it; the special code then takes the
// place of the byte count.
int ScriptedPlatform::HandOut(std::span<char> buffer, const std::string& text) {
    const int stored = CopyOut(buffer, text);
    return IsWithoutAnsiForm(text) ? kNoExactAnsiForm : stored;
}

void ScriptedPlatform::LimitItemText(WindowHandle window, int id, std::size_t maxBytes) {
    if (ScriptedControl* control = Control(window, id, "LimitItemText")) control->textLimit = maxBytes;
}

// Uses LastWindow and Find, so it also works after the dialog has closed and gives 0, without a
// failure, for an unknown template or control.
std::size_t ScriptedPlatform::TextLimit(std::string_view templateName, int id) {
    ScriptedWindow* window = LastWindow(templateName);
    ScriptedControl* control = window == nullptr ? nullptr : window->Find(id);
    return control == nullptr ? 0 : control->textLimit;
}

// --- Step helpers -----------------------------------------------------------

void ScriptedPlatform::SetText(int id, std::string_view text) {
    ScriptedWindow* window = RequireInnermost("SetText");
    if (ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "SetText")) {
        control->text = std::string(text);
    }
}

std::string ScriptedPlatform::Text(int id) {
    ScriptedWindow* window = RequireInnermost("Text");
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "Text");
    return control == nullptr ? std::string() : control->text;
}

void ScriptedPlatform::Check(int id, bool checked) {
    ScriptedWindow* window = RequireInnermost("Check");
    if (ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "Check")) {
        control->checked = checked;
    }
}

bool ScriptedPlatform::Checked(int id) {
    ScriptedWindow* window = RequireInnermost("Checked");
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "Checked");
    return control != nullptr && control->checked;
}

// Both the control and its window must be enabled: a button of a dialog that waits for a nested
// one counts as disabled whatever its own state.
bool ScriptedPlatform::IsEnabled(int id) {
    ScriptedWindow* window = RequireInnermost("IsEnabled");
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "IsEnabled");
    return control != nullptr && control->enabled && window->enabled;
}

// A null window has already been reported by the helper that looked it up.
void ScriptedPlatform::PressOn(ScriptedWindow* window, int id) {
    if (window == nullptr) return;
    ScriptedControl* control = Control(window, id, "Press");
    if (control == nullptr) return;
    // A disabled window or control takes no input, so the press is logged and no command is sent.
    // This is how a test sees that a dialog is blocked while its child is open.
    if (!window->enabled || !control->enabled) {
        ignoredInputs_.push_back(window->templateName + ":" + std::to_string(id));
        trace_.push_back("ignored press " + window->templateName + " " + std::to_string(id));
        return;
    }
    // Toggled before the command goes out, so a procedure that calls IsChecked while handling it
    // reads the new state.
    if (control->HasStyle("BS_AUTOCHECKBOX")) control->checked = !control->checked;
    SendCommand(window, id);
}

void ScriptedPlatform::Press(int id) { PressOn(RequireInnermost("Press"), id); }

// Can aim at a dialog below the innermost one. Such an owner is normally disabled, and the press
// then ends up among the ignored inputs.
void ScriptedPlatform::PressIn(std::string_view templateName, int id) { PressOn(OpenWindowOf(templateName), id); }

std::string ScriptedPlatform::TextIn(std::string_view templateName, int id) {
    ScriptedWindow* window = OpenWindowOf(templateName);
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "TextIn");
    return control == nullptr ? std::string() : control->text;
}

void ScriptedPlatform::SetTextIn(std::string_view templateName, int id, std::string_view text) {
    ScriptedWindow* window = OpenWindowOf(templateName);
    if (ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "SetTextIn")) {
        control->text = std::string(text);
    }
}

void ScriptedPlatform::Close() {
    ScriptedWindow* window = RequireInnermost("Close");
    if (window == nullptr) return;
    if (!window->enabled) {
        // 0 stands where a press has its control ID, since a close belongs to the window as a
        // whole.
        ignoredInputs_.push_back(window->templateName + ":0");
        trace_.push_back("ignored close " + window->templateName);
        return;
    }
    SendSysCommand(window, kSysCommandClose);
}

void ScriptedPlatform::Drop(std::vector<std::string> names, int x, int y) {
    ScriptedWindow* window = RequireInnermost("Drop");
    if (window == nullptr) return;
    // Drops arrive only after the procedure has called AcceptDroppedFiles for this window.
    if (!window->enabled || !window->acceptsDrops) {
        ignoredInputs_.push_back(window->templateName + ":0");
        trace_.push_back("ignored drop " + window->templateName);
        return;
    }
    auto drop = std::make_unique<PendingDrop>();
    drop->names = std::move(names);
    drop->point = DropPoint{x, y};
    PendingDrop* handle = drop.get();
    // Ownership goes to drops_ before the event is sent, because ResolveDrop finds the handle only
    // there.
    drops_.push_back(std::move(drop));
    DialogEvent event;
    event.message = DialogMessage::DropFiles;
    event.drop = handle;
    Deliver(window, event);
    // Checked once the procedure has returned: a drop it has not passed to FinishDrop by then
    // counts as unfinished.
    if (!handle->finished) ++unfinishedDrops_;
}

std::vector<std::string> ScriptedPlatform::ListItems(int id) {
    ScriptedWindow* window = RequireInnermost("ListItems");
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "ListItems");
    return control == nullptr ? std::vector<std::string>() : control->items;
}

int ScriptedPlatform::ListSelection(int id) {
    ScriptedWindow* window = RequireInnermost("ListSelection");
    ScriptedControl* control = window == nullptr ? nullptr : Control(window, id, "ListSelection");
    return control == nullptr ? -1 : control->selection;
}

// Changes only the selection and sends no command; a procedure sees it when it next asks. An index
// out of range clears the selection.
void ScriptedPlatform::SelectListItem(int id, int index) {
    ScriptedWindow* window = RequireInnermost("SelectListItem");
    if (window != nullptr) ListSetSelection(window, id, index);
}

std::string ScriptedPlatform::Title() {
    ScriptedWindow* window = RequireInnermost("Title");
    return window == nullptr ? std::string() : window->title;
}

// Unlike the other helpers it accepts that no dialog is open and gives an empty string, so a test
// can use it to check just that.
std::string ScriptedPlatform::CurrentTemplate() {
    ScriptedWindow* window = Innermost();
    return window == nullptr ? std::string() : window->templateName;
}

}   // namespace vorlix
