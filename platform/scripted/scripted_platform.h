// The scripted in-memory backend: dialogs without a window system, for tests.
//
// How a test drives a dialog:
//  - Queue steps with Then(...) before running a dialog. RunModalDialog builds
//    the window from its template in the resource script (only controls that
//    the template has exist: touching any other ID is a test failure), sends
//    InitDialog, then runs the queued steps one by one inside the innermost
//    open dialog until that dialog ends. A step that opens a sub-dialog (by a
//    Press, say) runs it nested: the following steps act on the sub-dialog
//    until it ends, then the outer dialog's loop takes the next step.
//  - When the queue runs dry while a dialog is open, the backend sends it the
//    system close command and records that (ClosedByDryQueue); a dialog that
//    still does not end is ended with -1 and recorded as forced.
//  - The step helpers (SetText, Text, Check, Press, Close, Drop, list and
//    title queries) act on the innermost open dialog; PressIn/TextIn on the
//    innermost open dialog of a template. They act as a user would: a Press,
//    Close or Drop on a disabled window, or a Press on a disabled control, is
//    ignored and recorded (IgnoredInputs).
//  - Message boxes are recorded and answered OK; file-open dialogs take the
//    answers queued by AnswerFileDialog / CancelFileDialog in order.
// Windows are kept (closed) until the backend is destroyed, so a test can
// look at the last window of a template after its dialog has ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_platform.h"

namespace vorlix {

struct ScriptedControl {
    int id = 0;
    std::string windowClass;           // "Button", "Edit", "Static", "ListBox"
    std::vector<std::string> styles;   // as in the template
    std::string text;                  // bytes as the core wrote them (template text at start)
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;   // list box strings
    int selection = -1;               // list box selection, -1 for none
    std::size_t textLimit = 0;        // set by LimitItemText; 0: the system's default

    bool HasStyle(std::string_view style) const;
};

struct ScriptedWindow {
    std::string templateName;   // as the template spells it, e.g. "VORLIX_JP"
    DialogProcedure procedure = nullptr;
    void* context = nullptr;   // the modal call's context, delivered with every event
    ScriptedWindow* owner = nullptr;
    std::string title;
    std::vector<ScriptedControl> controls;
    bool enabled = true;
    bool open = false;           // between creation and the end of its dialog
    bool endRequested = false;   // EndDialog was called
    std::intptr_t result = 0;
    bool acceptsDrops = false;
    int repaints = 0;

    ScriptedControl* Find(int id);
};

struct MessageBoxRecord {
    std::string ownerTemplate;   // empty when the box had no owner
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
};

// A copy of what a file-open dialog was given (strings copied, pointers as null flags).
struct FileDialogCall {
    std::uint32_t structSize = 0;
    WindowHandle owner = nullptr;
    std::string ownerTemplate;
    bool instanceIsNull = true;
    std::string filter;   // up to and including the NUL that ends the list
    bool customFilterIsNull = true;
    std::uint32_t maxCustomFilter = 0;
    std::uint32_t filterIndex = 0;
    std::size_t fileBufferSize = 0;
    std::string initialFile;   // the file buffer's text when the dialog opened
    std::uint32_t maxFile = 0;
    bool fileTitleIsNull = true;
    std::uint32_t maxFileTitle = 0;
    bool initialDirIsNull = true;
    bool titleIsNull = true;
    std::uint32_t flags = 0;
    std::uint16_t fileOffset = 0;
    std::uint16_t fileExtension = 0;
    std::optional<std::string> defaultExtension;
    std::intptr_t customData = 0;
    bool hookIsNull = true;
    bool templateNameIsNull = true;
    int result = 0;
};

struct ShellOpenRecord {
    std::string path;
};

class ScriptedPlatform : public DialogPlatform {
public:
    ScriptedPlatform();
    ~ScriptedPlatform() override;

    // --- Script ------------------------------------------------------------
    void Then(std::function<void()> step);
    std::size_t PendingSteps() const { return steps_.size(); }
    // The next file-open dialog chooses this path (copied into its buffer), or is cancelled.
    void AnswerFileDialog(std::string path);
    void CancelFileDialog();
    void SetModulePath(std::string path) { modulePath_ = std::move(path); }
    const std::string& ModulePath() const { return modulePath_; }
    // When set, a chosen file makes its folder the current directory, as the
    // real dialog does without OFN_NOCHANGEDIR. Off by default.
    void SetFileDialogChangesDirectory(bool on) { fileDialogChangesDirectory_ = on; }
    // A text the system gives without an exact form in the core's UTF-8 (on
    // Windows a name with an unpaired surrogate): wherever the backend hands
    // it out (control texts, drops, the file-open dialog, the module path),
    // the call gives kNoExactAnsiForm.
    void MarkWithoutAnsiForm(std::string text) { inexactTexts_.push_back(std::move(text)); }
    // Dialogs from this template cannot be created (RunModalDialog gives -1).
    void MakeTemplateUnavailable(std::string name) { unavailableTemplates_.push_back(std::move(name)); }

    // --- Step helpers: the innermost open dialog ---------------------------
    void SetText(int id, std::string_view text);
    std::string Text(int id);
    void Check(int id, bool checked);   // sets the state, as BM_SETCHECK (no command)
    bool Checked(int id);
    void Press(int id);   // a click: an automatic check box toggles first
    void Close();         // the close box: the system close command
    void Drop(std::vector<std::string> names, int x, int y);
    std::vector<std::string> ListItems(int id);
    int ListSelection(int id);
    void SelectListItem(int id, int index);   // sets the selection (no notification)
    std::string Title();
    std::string CurrentTemplate();   // empty when no dialog is open
    bool IsEnabled(int id);
    // The same on the innermost open dialog of a template (e.g. the main dialog under the tag editor).
    void PressIn(std::string_view templateName, int id);
    std::string TextIn(std::string_view templateName, int id);
    void SetTextIn(std::string_view templateName, int id, std::string_view text);

    // --- Records -----------------------------------------------------------
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
    const std::vector<MessageIcon>& Beeps() const { return beeps_; }
    const std::vector<FileDialogCall>& FileDialogs() const { return fileDialogs_; }
    const std::vector<ShellOpenRecord>& ShellOpens() const { return shellOpens_; }
    // Presses, closes and drops that a disabled window or control ignored, as "TEMPLATE:id" (id 0 for drops/close).
    const std::vector<std::string>& IgnoredInputs() const { return ignoredInputs_; }
    // Templates of dialogs that the backend closed because the queue ran dry, in order.
    const std::vector<std::string>& ClosedByDryQueue() const { return closedByDryQueue_; }
    const std::vector<std::string>& ForcedEnds() const { return forcedEnds_; }
    // Every template run, in order of opening (unknown names included).
    const std::vector<std::string>& DialogsRun() const { return dialogsRun_; }
    // A readable trace of what the core did, in order: "text VORLIX_JP 1002 clear ...",
    // "repaint VORLIX_JP", "title ...", "box ...", "beep", "open MP3TAG", "end MP3TAG 0".
    const std::vector<std::string>& Trace() const { return trace_; }
    // Calls made with a null window (the core wrote to no dialog).
    int NullWindowCalls() const { return nullWindowCalls_; }
    int ClassIcon() const { return classIcon_; }   // 0 until set
    // The limit LimitItemText set on a control of the last window of a template, or 0.
    std::size_t TextLimit(std::string_view templateName, int id);
    int UnfinishedDrops() const { return unfinishedDrops_; }

    // The last window created from a template (open or closed), or null.
    ScriptedWindow* LastWindow(std::string_view templateName);
    // The innermost open window, or null.
    ScriptedWindow* Innermost();
    // Repaints requested for the last window of a template.
    int RepaintCount(std::string_view templateName);

    // --- DialogPlatform ----------------------------------------------------
    std::intptr_t RunModalDialog(const char* templateName, WindowHandle owner, DialogProcedure procedure,
                                 void* context) override;
    void EndDialog(WindowHandle window, std::intptr_t result) override;
    std::intptr_t SendCommand(WindowHandle window, int id) override;
    std::intptr_t SendSysCommand(WindowHandle window, int command) override;
    int GetItemText(WindowHandle window, int id, std::span<char> buffer) override;
    void SetItemText(WindowHandle window, int id, const char* text) override;
    void SetTitle(WindowHandle window, const char* text) override;
    bool IsChecked(WindowHandle window, int id) override;
    void LimitItemText(WindowHandle window, int id, std::size_t maxBytes) override;
    void ListAddString(WindowHandle window, int id, const char* text) override;
    void ListSetSelection(WindowHandle window, int id, int index) override;
    int ListGetSelection(WindowHandle window, int id) override;
    int ListGetText(WindowHandle window, int id, int index, std::span<char> buffer) override;
    void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon icon) override;
    void Beep(MessageIcon sound) override;
    void Repaint(WindowHandle window) override;
    void SetClassIcon(WindowHandle window, int iconResource) override;
    void AcceptDroppedFiles(WindowHandle window) override;
    unsigned DroppedFileCount(DropHandle drop) override;
    int DroppedFileName(DropHandle drop, unsigned index, std::span<char> buffer) override;
    DropPoint DroppedAt(DropHandle drop) override;
    void FinishDrop(DropHandle drop) override;
    int GetOpenFileName(FileDialogRecord& record) override;
    void ShellOpen(const char* path) override;
    int ModuleFileName(std::span<char> buffer) override;

private:
    struct PendingDrop {
        std::vector<std::string> names;
        DropPoint point;
        bool finished = false;
    };
    struct FileAnswer {
        bool choose = false;
        std::string path;
    };

    // CopyOut, or kNoExactAnsiForm (the text copied as its shown form) for a marked text.
    int HandOut(std::span<char> buffer, const std::string& text);
    bool IsWithoutAnsiForm(const std::string& text) const {
        return std::find(inexactTexts_.begin(), inexactTexts_.end(), text) != inexactTexts_.end();
    }
    ScriptedWindow* Resolve(WindowHandle window, const char* operation);
    ScriptedControl* Control(WindowHandle window, int id, const char* operation);
    ScriptedWindow* OpenWindowOf(std::string_view templateName);
    ScriptedWindow* RequireInnermost(const char* helper);
    void PressOn(ScriptedWindow* window, int id);
    std::intptr_t Deliver(ScriptedWindow* window, const DialogEvent& event);
    PendingDrop* ResolveDrop(DropHandle drop, const char* operation);

    std::deque<std::function<void()>> steps_;
    std::deque<FileAnswer> fileAnswers_;
    std::vector<std::unique_ptr<ScriptedWindow>> windows_;   // all windows ever created
    std::vector<ScriptedWindow*> openStack_;                 // open dialogs, innermost last
    std::vector<std::unique_ptr<PendingDrop>> drops_;
    std::string modulePath_;
    bool fileDialogChangesDirectory_ = false;
    std::vector<std::string> unavailableTemplates_;
    std::vector<std::string> inexactTexts_;

    std::vector<MessageBoxRecord> messageBoxes_;
    std::vector<MessageIcon> beeps_;
    std::vector<FileDialogCall> fileDialogs_;
    std::vector<ShellOpenRecord> shellOpens_;
    std::vector<std::string> ignoredInputs_;
    std::vector<std::string> closedByDryQueue_;
    std::vector<std::string> forcedEnds_;
    std::vector<std::string> dialogsRun_;
    std::vector<std::string> trace_;
    int nullWindowCalls_ = 0;
    int classIcon_ = 0;
    int unfinishedDrops_ = 0;
};

}   // namespace vorlix
