// Runs the whole program headlessly: the main dialog on the scripted backend,
// in a fresh temporary folder that stands for the executable's folder.
//
//   MainDialogHarness h;                       // a fresh session for the first run
//   h.WriteListFile("a.mp3\r\nb.mp3\r\n");     // optional: vorlix.ini / genre.ini
//   h.ui.Then([&] { h.ui.Press(IDC_MAIN_SORT); });
//   h.ui.Then([&] { EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "a.mp3\r\nb.mp3"); });
//   h.Run();                                   // RunVorlix(""); the queue running dry closes the dialog
//
// The folder is h.dir (the module path is <dir>/vorlix.exe) and is also the
// current directory while the harness lives, so relative outputs such as the
// default "vorlix.mp3" land there; the file-open dialog moves the current
// directory as the real one does. The previous current directory is restored
// when the harness goes.
//
// Header only: test programs that do not use it need not link the main dialog.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <system_error>

#include <memory>

#include "app/main_dialog.h"
#include "app/session.h"
#include "base/byte_stream.h"
#include "platform/scripted/scripted_platform.h"
#include "res/resource.h"
#include "support/test_files.h"

namespace vorlix::testing {

class MainDialogHarness {
public:
    MainDialogHarness() {
        std::error_code error;
        previousDirectory_ = std::filesystem::current_path(error);
        std::filesystem::current_path(dir.path(), error);
        ui.SetModulePath(dir.File("vorlix.exe"));
        ui.SetFileDialogChangesDirectory(true);
    }
    ~MainDialogHarness() {
        std::error_code error;
        if (!previousDirectory_.empty()) std::filesystem::current_path(previousDirectory_, error);
    }
    MainDialogHarness(const MainDialogHarness&) = delete;
    MainDialogHarness& operator=(const MainDialogHarness&) = delete;

    // A file in the executable's folder.
    std::string File(std::string_view name) const { return dir.File(name); }
    void WriteListFile(std::string_view text) const { WriteFileText(File("vorlix.ini"), text); }
    void WriteGenreFile(std::string_view text) const { WriteFileText(File("genre.ini"), text); }
    std::string ListFileText() const {
        const Bytes bytes = ReadFileBytes(File("vorlix.ini"));
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs the program with the queued steps; gives what RunVorlix gives.
    // A second run is a new start of the program: a new session, as in a new
    // process, so the list file is read again. Steps still queued when the
    // program has ended never ran: that fails the test, since whatever they
    // checked went unchecked.
    // commandLineExact false: the command line had no exact ANSI form.
    int Run(const char* commandLine = "", bool commandLineExact = true) {
        if (runs_++ > 0) {
            session_ = std::make_unique<Session>(ui);
        }
        const int result = RunVorlix(*session_, commandLine, commandLineExact);
        EXPECT_EQ(ui.PendingSteps(), 0u) << "steps queued after the program ended never ran";
        return result;
    }

    // The boxes with this caption, from the box numbered first on; the records
    // outlive a run, so a later run's boxes follow the earlier ones.
    std::vector<MessageBoxRecord> BoxesCaptioned(const std::string& caption, std::size_t first = 0) const {
        std::vector<MessageBoxRecord> found;
        const auto& boxes = ui.MessageBoxes();
        for (std::size_t i = first; i < boxes.size(); ++i) {
            if (boxes[i].caption == caption) found.push_back(boxes[i]);
        }
        return found;
    }

    // Steps that open the cut-by-time dialog, cut once with these times and close it.
    void CutByTimeSteps(std::string whole, std::string first, std::string second) {
        ui.Then([this] { ui.Press(IDC_MAIN_CUT_BY_TIME); });
        ui.Then([this, whole, first, second] {
            ui.SetText(IDC_CUT_WHOLE_TIME, whole);
            ui.SetText(IDC_CUT_FIRST_TIME, first);
            ui.SetText(IDC_CUT_SECOND_TIME, second);
            ui.Press(IDC_CUT_RUN);
            ui.Close();
        });
    }

    // The session of the run going on, or of the last one after it ended.
    Session& session() { return *session_; }

    // Runs one step's commands with every file reached through faults: the
    // session of the run going on carries them until the scope ends.
    class Faults {
    public:
        Faults(MainDialogHarness& harness, FileFaults& faults) : session_(harness.session()) {
            session_.files = FileAccess{&faults};
        }
        ~Faults() { session_.files = FileAccess{}; }
        Faults(const Faults&) = delete;
        Faults& operator=(const Faults&) = delete;

    private:
        Session& session_;
    };

    TempDir dir;
    ScriptedPlatform ui;

private:
    std::unique_ptr<Session> session_ = std::make_unique<Session>(ui);
    std::filesystem::path previousDirectory_;
    int runs_ = 0;
};

}   // namespace vorlix::testing
