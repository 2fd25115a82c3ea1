// The small window-system interface that the dialog procedures are written
// against. A backend translates it to a real window system (win32/) or keeps
// everything in memory for tests (scripted/). No dialog logic lives in a
// backend: procedures decide, backends only carry out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlix {

using WindowHandle = void*;   // a dialog window of the backend
using DropHandle = void*;     // one drop of files, valid until FinishDrop

enum class DialogMessage {
    InitDialog,   // the dialog was created; its controls exist
    Command,      // a control or menu command: id is the control ID (low 16 bits)
    DropFiles,    // files were dropped: drop is valid until FinishDrop
    SysCommand,   // a system command: id is the command (the close command is kSysCommandClose)
};

struct DialogEvent {
    DialogMessage message = DialogMessage::InitDialog;
    int id = 0;
    DropHandle drop = nullptr;
    // The context the dialog was run with (RunModalDialog's last argument), on
    // every event: what the dialog works on comes with the modal call, as a
    // Win32 dialog's creation parameter does, not from globals.
    void* context = nullptr;
};

// Gives nonzero when the message was handled.
using DialogProcedure = std::intptr_t (*)(WindowHandle window, const DialogEvent& event);

inline constexpr int kSysCommandClose = 0xF060;   // SC_CLOSE
inline constexpr int kSysCommandMask = 0xFFF0;    // the four low bits are the system's own
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class MessageIcon { None, Exclamation, Error };

struct DropPoint {
    int x = 0;
    int y = 0;   // client coordinates, pixels
};

// The file-open dialog record, field for field as the platform's 32-bit
// OPENFILENAMEA. Pointers are kept as the caller's; the backend copies nothing
// back but the chosen path into file.
struct FileDialogRecord {
    std::uint32_t structSize = 0;
    WindowHandle owner = nullptr;
    void* instance = nullptr;
    const char* filter = nullptr;   // pairs of NUL-terminated strings, then one more NUL
    char* customFilter = nullptr;
    std::uint32_t maxCustomFilter = 0;
    std::uint32_t filterIndex = 0;
    std::span<char> file;   // the file-name buffer: initial text in, chosen path out
    std::uint32_t maxFile = 0;
    char* fileTitle = nullptr;
    std::uint32_t maxFileTitle = 0;
    const char* initialDir = nullptr;
    const char* title = nullptr;
    std::uint32_t flags = 0;
    std::uint16_t fileOffset = 0;
    std::uint16_t fileExtension = 0;
    const char* defaultExtension = nullptr;
    std::intptr_t customData = 0;
    void* hook = nullptr;
    const char* templateName = nullptr;
};

inline constexpr std::uint32_t kOfnHideReadOnly = 0x00000004;

inline constexpr std::uint32_t kOfnCreatePrompt = 0x00002000;

// The core's texts are UTF-8. GetItemText, DroppedFileName, GetOpenFileName
// and ModuleFileName give kNoExactAnsiForm instead of a count when the
// system's text has no exact form in it (a name with an unpaired surrogate,
// which Windows allows): the buffer then holds a form for showing only, each
// such unit as U+FFFD, which is never used as a name.
inline constexpr int kNoExactAnsiForm = -2;

// The entry point makes one backend and hands it to the program (RunVorlix);
// the dialogs reach it through the session they run with, never a global.
class DialogPlatform {
public:
    virtual ~DialogPlatform();

    // Runs a modal dialog from a template (names match regardless of case).
    // With an owner, the owner is disabled while the dialog runs. Gives the
    // result passed to EndDialog, or -1 when the dialog cannot be created.
    virtual std::intptr_t RunModalDialog(const char* templateName, WindowHandle owner, DialogProcedure procedure,
                                         void* context) = 0;
    virtual void EndDialog(WindowHandle window, std::intptr_t result) = 0;
    // Delivers a command or a system command to a dialog's procedure, as SendMessage does.
    virtual std::intptr_t SendCommand(WindowHandle window, int id) = 0;
    virtual std::intptr_t SendSysCommand(WindowHandle window, int command) = 0;

    // Control texts. GetItemText stores at most buffer.size() - 1 bytes and a
    // terminator, never half a character, and gives the number of
    // bytes stored, or kNoExactAnsiForm.
    virtual int GetItemText(WindowHandle window, int id, std::span<char> buffer) = 0;
    virtual void SetItemText(WindowHandle window, int id, const char* text) = 0;
    virtual void SetTitle(WindowHandle window, const char* text) = 0;
    virtual bool IsChecked(WindowHandle window, int id) = 0;
    // The most bytes a user may type or paste into an edit control.
    virtual void LimitItemText(WindowHandle window, int id, std::size_t maxBytes) = 0;

    // List box.
    virtual void ListAddString(WindowHandle window, int id, const char* text) = 0;
    virtual void ListSetSelection(WindowHandle window, int id, int index) = 0;                     // out of range: none
    virtual int ListGetSelection(WindowHandle window, int id) = 0;                                 // -1: none
    virtual int ListGetText(WindowHandle window, int id, int index, std::span<char> buffer) = 0;   // -1: no such item

    // A message box with an OK button; owner may be null.
    virtual void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon icon) = 0;
    virtual void Beep(MessageIcon sound) = 0;
    virtual void Repaint(WindowHandle window) = 0;   // whole client area, no erase
    virtual void SetClassIcon(WindowHandle window, int iconResource) = 0;

    // Dropped files.
    virtual void AcceptDroppedFiles(WindowHandle window) = 0;
    virtual unsigned DroppedFileCount(DropHandle drop) = 0;
    // Bytes stored (as GetItemText), or kNoExactAnsiForm.
    virtual int DroppedFileName(DropHandle drop, unsigned index, std::span<char> buffer) = 0;
    virtual DropPoint DroppedAt(DropHandle drop) = 0;
    virtual void FinishDrop(DropHandle drop) = 0;

    // The file-open dialog; nonzero when a file was chosen (its path is then in
    // record.file), kNoExactAnsiForm when the chosen name has no exact form.
    virtual int GetOpenFileName(FileDialogRecord& record) = 0;
    // Opens a file with the program associated with its type.
    virtual void ShellOpen(const char* path) = 0;
    // The executable's full path; gives the number of bytes stored, or kNoExactAnsiForm.
    virtual int ModuleFileName(std::span<char> buffer) = 0;
};

}   // namespace vorlix
