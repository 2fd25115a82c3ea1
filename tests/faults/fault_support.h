// What the file-fault tests share: the contents of a folder as one value, so
// that a test asserts the bytes of every file in it at once; the status texts
// the main dialog wrote; MP3-like input files; and a folder that refuses new
// files even to root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "platform/scripted/scripted_platform.h"
#include "support/main_dialog_harness.h"
#include "support/test_files.h"

namespace vorlix::testing {

// Every regular file under the folder, by its path relative to it ('/'
// between the parts), with its bytes.
using FolderContents = std::map<std::string, Bytes>;
FolderContents ContentsOf(const std::filesystem::path& folder);

// The status texts (control 1002) the main dialog was given from trace entry `from` on.
std::vector<std::string> StatusTexts(const std::vector<std::string>& trace, std::size_t from = 0);

// How a read-only folder was made to refuse new files.
enum class ReadOnlyWay {
    FolderMode,          // not root: the folder's mode is enough
    UnprivilegedChild,   // root: the body runs in a child process that gave up root's powers
    Impossible,          // the folder still took a new file: the caller skips
};

// Makes the folder read-only (mode 0555) and runs body where that binds: in
// this process when it is not root, else in a child process that is still
// root but has given up every capability except reading and searching any
// file, so the modes bind it while it reads whatever it read as root.
// Failures of the body in a child are printed there and fail the caller's
// test through the child's exit code. The folder gets its mode back before
// this returns, so the caller can look at and clean up what is in it.
ReadOnlyWay RunWithReadOnlyFolder(const std::filesystem::path& folder, const std::function<void()>& body);

// The whole program on the scripted backend, with marks in its records so
// that a test looks only at what one command did.
class FaultTest : public ::testing::Test {
protected:
    // Presses a button in a step, keeping where the trace and the boxes stood.
    void PressLater(int id) {
        h.ui.Then([this, id] {
            traceMark = h.ui.Trace().size();
            boxMark = h.ui.MessageBoxes().size();
            h.ui.Press(id);
        });
    }
    // The same with every file the press reaches through faults.
    void PressLater(int id, FileFaults faults) {
        h.ui.Then([this, id, faults]() mutable {
            traceMark = h.ui.Trace().size();
            boxMark = h.ui.MessageBoxes().size();
            const MainDialogHarness::Faults scope(h, faults);
            h.ui.Press(id);
        });
    }
    std::vector<MessageBoxRecord> BoxesSinceMark() const {
        const auto& boxes = h.ui.MessageBoxes();
        return {boxes.begin() + static_cast<std::ptrdiff_t>(boxMark), boxes.end()};
    }
    std::vector<std::string> StatusSinceMark() const { return StatusTexts(h.ui.Trace(), traceMark); }

    MainDialogHarness h;
    std::size_t traceMark = 0;
    std::size_t boxMark = 0;
};

}   // namespace vorlix::testing
