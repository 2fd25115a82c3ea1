// A window system without windows, for calling the operations directly (unit
// tests, the benchmark, the fuzz targets): it keeps the texts set in the main
// window, answers the sync check box as told, records message boxes and does
// nothing else. Installing it also names a main window.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/dialog_platform.h"
#include "res/resource.h"

namespace vorlix {

// One call of ShowMessageBox as it was made. The texts are copied, so a test can read them after
// the caller's buffers are gone.
struct RecordedBox {
    WindowHandle owner = nullptr;
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
};

class RecordingPlatform : public DialogPlatform {
public:
    // Construction is what installs the backend: the platform pointer and mainWindow are both
    // process-wide, so code under test finds them without being handed this object.
    RecordingPlatform() {
        SetPlatform(this);
        mainWindow = &mainWindowToken_;
    }
    // Puts null in both globals, not the values they had before, so the lifetimes of two instances
    // must not overlap.
    ~RecordingPlatform() override {
        SetPlatform(nullptr);
        mainWindow = nullptr;
    }
    // The globals hold this object's address and that of its member; a copy would clear them in
    // its destructor while the first object still lives.
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    bool syncCheck = false;
    // Holds the last text per control: setting control 5 to "a" and then "b" leaves one entry,
    // "b". A control that was never set has no entry.
    std::map<int, std::string> texts;   // texts set in the main window, by control
    std::vector<RecordedBox> boxes;

    WindowHandle MainWindow() { return &mainWindowToken_; }

    std::intptr_t RunModalDialog(const char*, WindowHandle, DialogProcedure) override { return -1; }
    void EndDialog(WindowHandle, std::intptr_t) override {}
    std::intptr_t SendCommand(WindowHandle, int) override { return 0; }
    std::intptr_t SendSysCommand(WindowHandle, int) override { return 0; }
    int GetItemText(WindowHandle, int, std::span<char> buffer) override { return Empty(buffer); }
    // Texts for other windows are dropped. The text must not be null, as it is assigned to a
    // std::string.
    void SetItemText(WindowHandle window, int id, const char* text) override {
        if (window == &mainWindowToken_) texts[id] = text;
    }
    void SetTitle(WindowHandle, const char*) override {}
    // True needs all three: the main window, the sync check box's ID, and syncCheck set by the
    // test.
    bool IsChecked(WindowHandle window, int id) override {
        return window == &mainWindowToken_ && id == IDC_MAIN_SYNC_CHECK && syncCheck;
    }
    void LimitItemText(WindowHandle, int, std::size_t) override {}
    void ListAddString(WindowHandle, int, const char*) override {}
    void ListSetSelection(WindowHandle, int, int) override {}
    int ListGetSelection(WindowHandle, int) override { return -1; }
    int ListGetText(WindowHandle, int, int, std::span<char>) override { return -1; }
    // Returns at once, as if OK had been pressed; boxes keeps the order of the calls.
    void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, MessageIcon icon) override {
        boxes.push_back({owner, text, caption, icon});
    }
    void Beep(MessageIcon) override {}
    void Repaint(WindowHandle) override {}
    void SetClassIcon(WindowHandle, int) override {}
    void AcceptDroppedFiles(WindowHandle) override {}
    unsigned DroppedFileCount(DropHandle) override { return 0; }
    int DroppedFileName(DropHandle, unsigned, std::span<char> buffer) override { return Empty(buffer); }
    DropPoint DroppedAt(DropHandle) override { return {}; }
    void FinishDrop(DropHandle) override {}
    // 0 is the answer for "no file chosen", so a caller sees a cancelled dialog.
    int GetOpenFileName(FileDialogRecord&) override { return 0; }
    void ShellOpen(const char*) override {}
    int ModuleFileName(std::span<char> buffer) override { return Empty(buffer); }

private:
    // Leaves a valid empty string for callers that ignore the count; a zero-length buffer has no
    // room even for the terminator and is not touched.
    static int Empty(std::span<char> buffer) {
        if (!buffer.empty()) buffer[0] = '\0';
        return 0;
    }

    // Only its address matters: it gives a non-null handle that is unique to this instance. The
    // value is not read.
    int mainWindowToken_ = 0;
};

}  // namespace vorlix
