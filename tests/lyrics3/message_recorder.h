// A window system for the tests of the Lyrics3 model: it only records the
// message boxes that the store shows; every other request does nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_platform.h"

namespace vorlix::testing {

// Holds copies of the strings, since the pointers given to ShowMessageBox need not outlive the
// call. The icon is not kept.
struct RecordedBox {
    WindowHandle owner;
    std::string text;
    std::string caption;
};

// Registers itself as the platform while it lives. The destructor sets null and does not bring
// back an earlier platform, so the lifetimes of two recorders must not overlap.
class MessageRecorder : public DialogPlatform {
public:
    MessageRecorder() { SetPlatform(this); }
    ~MessageRecorder() override { SetPlatform(nullptr); }

    // Grows in the order the boxes were shown; nothing here clears it.
    std::vector<RecordedBox> boxes;

    // Neither string may be null, since each is turned into a std::string.
    void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon) override {
        boxes.push_back({owner, text, caption});
    }

    std::intptr_t RunModalDialog(const char*, WindowHandle, DialogProcedure) override { return -1; }
    void EndDialog(WindowHandle, std::intptr_t) override {}
    std::intptr_t SendCommand(WindowHandle, int) override { return 0; }
    std::intptr_t SendSysCommand(WindowHandle, int) override { return 0; }
    int GetItemText(WindowHandle, int, std::span<char> buffer) override {
        // Leaves an empty C string for a caller that ignores the count; an empty span has no room
        // even for the NUL.
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }
    void SetItemText(WindowHandle, int, const char*) override {}
    void SetTitle(WindowHandle, const char*) override {}
    bool IsChecked(WindowHandle, int) override { return false; }
    void ListAddString(WindowHandle, int, const char*) override {}
    void ListSetSelection(WindowHandle, int, int) override {}
    int ListGetSelection(WindowHandle, int) override { return -1; }
    int ListGetText(WindowHandle, int, int, std::span<char>) override { return -1; }
    void Beep(MessageIcon) override {}
    void Repaint(WindowHandle) override {}
    void SetClassIcon(WindowHandle, int) override {}
    void AcceptDroppedFiles(WindowHandle) override {}
    unsigned DroppedFileCount(DropHandle) override { return 0; }
    int DroppedFileName(DropHandle, unsigned, std::span<char>) override { return 0; }
    DropPoint DroppedAt(DropHandle) override { return {}; }
    void FinishDrop(DropHandle) override {}
    // 0 is also what the Windows call gives on cancel, so no file counts as chosen.
    int GetOpenFileName(FileDialogRecord&) override { return 0; }
    void ShellOpen(const char*) override {}
    int ModuleFileName(std::span<char> buffer) override {
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }
};

}  // namespace vorlix::testing
