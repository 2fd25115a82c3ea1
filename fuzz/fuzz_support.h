// Shared pieces of the fuzz targets: a window system that only records, a
// scratch folder in memory-backed storage, whole-file helpers and a check that
// aborts (so that libFuzzer keeps the input as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/dialog_platform.h"

namespace vorlix::fuzzing {

using Bytes = std::vector<std::uint8_t>;

// Answers every question with "nothing" and records what the code showed.
class RecordingPlatform : public DialogPlatform {
public:
    int messageBoxes = 0;
    std::string lastMessageText;
    std::string lastMessageCaption;
    std::string lastItemText;   // the last text set on any control
    int lastItemId = 0;

    std::intptr_t RunModalDialog(const char*, WindowHandle, DialogProcedure) override { return -1; }
    void EndDialog(WindowHandle, std::intptr_t) override {}
    std::intptr_t SendCommand(WindowHandle, int) override { return 0; }
    std::intptr_t SendSysCommand(WindowHandle, int) override { return 0; }
    int GetItemText(WindowHandle, int, std::span<char> buffer) override;
    void SetItemText(WindowHandle, int id, const char* text) override;
    void SetTitle(WindowHandle, const char*) override {}
    bool IsChecked(WindowHandle, int) override { return false; }
    void ListAddString(WindowHandle, int, const char*) override {}
    void ListSetSelection(WindowHandle, int, int) override {}
    int ListGetSelection(WindowHandle, int) override { return -1; }
    int ListGetText(WindowHandle, int, int, std::span<char>) override { return -1; }
    void ShowMessageBox(WindowHandle, const char* text, const char* caption, MessageIcon) override;
    void Beep(MessageIcon) override {}
    void Repaint(WindowHandle) override {}
    void SetClassIcon(WindowHandle, int) override {}
    void AcceptDroppedFiles(WindowHandle) override {}
    unsigned DroppedFileCount(DropHandle) override { return 0; }
    int DroppedFileName(DropHandle, unsigned, std::span<char> buffer) override;
    DropPoint DroppedAt(DropHandle) override { return {}; }
    void FinishDrop(DropHandle) override {}
    int GetOpenFileName(FileDialogRecord&) override { return 0; }
    void ShellOpen(const char*) override {}
    int ModuleFileName(std::span<char> buffer) override;
};

// The recording platform, installed on first use.
RecordingPlatform& FuzzPlatform();

// A folder of this process, removed at exit; on memory-backed storage when the
// machine has it, so that the many small files of a run cost no disk writes.
const std::string& ScratchFolder();
std::string ScratchFile(const char* name);

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
Bytes ReadWholeFile(const std::string& path);   // empty when missing
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

// Aborts with the condition and the place when it does not hold.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}  // namespace vorlix::fuzzing

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::vorlix::fuzzing::CheckFailed(#condition, __FILE__, __LINE__))
