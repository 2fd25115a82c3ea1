// The Win32 backend: every DialogPlatform call becomes the Windows function
// of the same meaning, and the dialog messages the procedures handle become
// DialogEvents. Only the wide functions are called: the core's texts (UTF-8)
// go out as UTF-16, and names and texts read from the system (control texts,
// drops, the file-open dialog, the module path) come in wide and are
// converted exactly, or given as kNoExactAnsiForm (an unpaired surrogate).
// The header stays free of <windows.h>, whose GetOpenFileName macro would
// rename the interface's member.
#pragma once

#include "platform/dialog_platform.h"

namespace vorlix {

class Win32Platform final : public DialogPlatform {
public:
    // instance: the module whose resources hold the templates and the icon (an HINSTANCE).
    explicit Win32Platform(void* instance) : instance_(instance) {}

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
    void* instance_;
};

}   // namespace vorlix
