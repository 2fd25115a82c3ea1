// The scripted backend itself: step order, nesting, owners, buffers, records.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/scripted/scripted_platform.h"
#include "res/resource.h"

namespace vorlix {
namespace {

// Queues lambdas with Then, runs a modal dialog that consumes them one at a time while it is open,
// and afterwards examines the records the backend kept. A step acts on the innermost open dialog
// unless it names a template, so the steps after a nested dialog's opening land in that dialog.
// When the steps run out, the backend sends the close command to the dialogs still open, which is
// why the other procedures fall back on ClosingProc. Procedures are functions without captures and
// reach the platform through this pointer, which the fixture sets before each test and clears
// after it.
ScriptedPlatform* ui = nullptr;

// A procedure that ends on the close command and otherwise handles nothing.
std::intptr_t ClosingProc(WindowHandle window, const DialogEvent& event) {
    if (event.message == DialogMessage::SysCommand && (event.id & kSysCommandMask) == kSysCommandClose) {
        // The 7 becomes RunModalDialog's result, which sets a normal end apart from the -1 of an
        // unknown template.
        ui->EndDialog(window, 7);
        return 1;
    }
    return 0;
}

// The cut-by-time template's cancel button (2) opens the tag editor, owned or not.
WindowHandle outerWindow = nullptr;
// Keeps its value from one test to the next, so a test using OpeningProc must set it before the
// run.
bool ownSubDialog = false;
std::intptr_t OpeningProc(WindowHandle window, const DialogEvent& event) {
    if (event.message == DialogMessage::InitDialog) outerWindow = window;
    if (event.message == DialogMessage::Command && event.id == IDC_CUT_RUN) {
        // Returns only when the editor has ended; until then the steps run in the editor. With an
        // owner the outer dialog is disabled meanwhile, with nullptr it stays enabled.
        ui->RunModalDialog("MP3TAG", ownSubDialog ? window : nullptr, ClosingProc, nullptr);
        return 1;
    }
    return ClosingProc(window, event);
}

class ScriptedPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ui = &platform; }
    void TearDown() override { ui = nullptr; }
    ScriptedPlatform platform;
};

TEST_F(ScriptedPlatformTest, UnknownTemplateGivesMinusOne) {
    EXPECT_EQ(platform.RunModalDialog("NO_SUCH_DIALOG", nullptr, ClosingProc, nullptr), -1);
    // The name is recorded although no dialog opened.
    EXPECT_EQ(platform.DialogsRun().back(), "NO_SUCH_DIALOG");
}

TEST_F(ScriptedPlatformTest, DryQueueClosesWithTheSystemCloseCommand) {
    // No step is queued, so the dialog is closed at once. The lower-case name still finds the
    // template, which is recorded as CUTBYTIME.
    EXPECT_EQ(platform.RunModalDialog("cutbytime", nullptr, ClosingProc, nullptr), 7);
    ASSERT_EQ(platform.ClosedByDryQueue().size(), 1u);
    EXPECT_EQ(platform.ClosedByDryQueue()[0], "CUTBYTIME");
    EXPECT_TRUE(platform.ForcedEnds().empty());
}

TEST_F(ScriptedPlatformTest, StepsMoveIntoANestedDialogAndBack) {
    std::vector<std::string> seen;
    ownSubDialog = true;
    platform.Then([&] { seen.push_back(platform.CurrentTemplate()); });
    // This press lasts as long as the editor: the next two steps run inside it, the second closes
    // it, and the step after that sees CUTBYTIME again.
    platform.Then([&] { platform.Press(IDC_CUT_RUN); });
    platform.Then([&] {
        seen.push_back(platform.CurrentTemplate());
        // The owner is disabled: a click on it is ignored and recorded.
        platform.PressIn("CUTBYTIME", IDC_CUT_RUN);
    });
    platform.Then([&] { platform.Close(); });
    platform.Then([&] { seen.push_back(platform.CurrentTemplate()); });
    // Closing the outer dialog by a step keeps the dry-queue record empty.
    platform.Then([&] { platform.Close(); });
    EXPECT_EQ(platform.RunModalDialog("CUTBYTIME", nullptr, OpeningProc, nullptr), 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"CUTBYTIME", "MP3TAG", "CUTBYTIME"}));
    ASSERT_EQ(platform.IgnoredInputs().size(), 1u);
    EXPECT_EQ(platform.IgnoredInputs()[0], "CUTBYTIME:" + std::to_string(IDC_CUT_RUN));
    EXPECT_TRUE(platform.ClosedByDryQueue().empty());
    // The owner is enabled again once the sub-dialog has ended.
    EXPECT_TRUE(platform.LastWindow("CUTBYTIME")->enabled);
}

TEST_F(ScriptedPlatformTest, WithoutOwnerTheOuterDialogStaysUsable) {
    ownSubDialog = false;
    int subDialogs = 0;
    platform.Then([&] { platform.Press(IDC_CUT_RUN); });
    platform.Then([&] {
        ++subDialogs;
        platform.PressIn("CUTBYTIME", IDC_CUT_RUN);   // runs a second editor nested
    });
    platform.Then([&] { subDialogs += platform.CurrentTemplate() == "MP3TAG" ? 1 : 0; });
    platform.RunModalDialog("CUTBYTIME", nullptr, OpeningProc, nullptr);
    // One from the second step, one from the third, which ran in the second editor.
    EXPECT_EQ(subDialogs, 2);
    EXPECT_TRUE(platform.IgnoredInputs().empty());
    // No step closes anything, so the outer dialog and both editors are still open when the queue
    // runs dry.
    EXPECT_EQ(platform.ClosedByDryQueue().size(), 3u);
}

TEST_F(ScriptedPlatformTest, ItemTextObeysTheBufferSize) {
    platform.Then([&] {
        WindowHandle window = platform.Innermost();
        platform.SetItemText(window, IDC_CUT_WHOLE_TIME, "12345");
        // The count leaves out the terminator: size 3 holds "12" and the zero, size 6 is the exact
        // fit for "12345", and size 1 has room for the zero alone.
        struct Case {
            std::size_t size;
            int count;
            const char* text;
        } cases[] = {{1, 0, ""}, {3, 2, "12"}, {6, 5, "12345"}, {20, 5, "12345"}};
        for (const Case& c : cases) {
            // Must stay larger than the largest size in the cases, 20, because buffer[c.size] is
            // read as the guard byte.
            char buffer[24];
            std::memset(buffer, 'x', sizeof buffer);
            EXPECT_EQ(platform.GetItemText(window, IDC_CUT_WHOLE_TIME, std::span<char>(buffer, c.size)), c.count);
            EXPECT_STREQ(buffer, c.text) << "size " << c.size;
            EXPECT_EQ(buffer[c.size], 'x') << "written beyond a buffer of " << c.size;
        }
        EXPECT_EQ(platform.GetItemText(window, IDC_CUT_WHOLE_TIME, std::span<char>()), 0);
    });
    platform.RunModalDialog("CUTBYTIME", nullptr, ClosingProc, nullptr);
}

TEST_F(ScriptedPlatformTest, ListBoxTextAndSelection) {
    platform.Then([&] {
        WindowHandle window = platform.Innermost();
        platform.ListAddString(window, IDC_TAG_GENRE_LIST, "Blues");
        platform.ListAddString(window, IDC_TAG_GENRE_LIST, "Classic Rock");
        char small[4];
        std::memset(small, 'x', sizeof small);
        EXPECT_EQ(platform.ListGetText(window, IDC_TAG_GENRE_LIST, 1, std::span<char>(small, 3)), 2);
        EXPECT_STREQ(small, "Cl");
        EXPECT_EQ(small[3], 'x');
        EXPECT_EQ(platform.ListGetText(window, IDC_TAG_GENRE_LIST, 2, std::span<char>(small, 3)), -1);
        platform.ListSetSelection(window, IDC_TAG_GENRE_LIST, 1);
        EXPECT_EQ(platform.ListGetSelection(window, IDC_TAG_GENRE_LIST), 1);
        // Two items give positions 0 and 1, so selecting 2 clears the selection instead of keeping
        // 1.
        platform.ListSetSelection(window, IDC_TAG_GENRE_LIST, 2);
        EXPECT_EQ(platform.ListGetSelection(window, IDC_TAG_GENRE_LIST), -1);
    });
    platform.RunModalDialog("MP3TAG", nullptr, ClosingProc, nullptr);
}

TEST_F(ScriptedPlatformTest, DisabledControlIgnoresPressAndCheckBoxToggles) {
    int commands = 0;
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer. It is assigned anew below because its initializer runs only once.
    static int* counter = nullptr;
    counter = &commands;
    auto proc = [](WindowHandle window, const DialogEvent& event) -> std::intptr_t {
        if (event.message == DialogMessage::Command) ++*counter;
        return ClosingProc(window, event);
    };
    platform.Then([&] {
        EXPECT_FALSE(platform.IsEnabled(IDC_MAIN_SYNC_SEARCH));
        platform.Press(IDC_MAIN_SYNC_SEARCH);
        EXPECT_EQ(commands, 0);
        platform.Press(IDC_MAIN_SYNC_CHECK);
        EXPECT_EQ(commands, 1);
        EXPECT_TRUE(platform.Checked(IDC_MAIN_SYNC_CHECK));
        EXPECT_EQ(platform.Title(), "ﾀﾞｲｱﾛｸﾞ");
        EXPECT_EQ(platform.Text(IDC_MAIN_SORT), "並べ替え");
    });
    platform.RunModalDialog("VORLIX_JP", nullptr, proc, nullptr);
    EXPECT_EQ(platform.IgnoredInputs(), (std::vector<std::string>{"VORLIX_JP:1015"}));
}

TEST_F(ScriptedPlatformTest, FileDialogAnswersInOrderAndMustFitTheBuffer) {
    char file[8] = "start";
    FileDialogRecord record;
    // The record points at the same buffer throughout, so an accepted answer becomes the initial
    // file of the next call.
    record.file = std::span<char>(file, sizeof file);
    record.maxFile = sizeof file;
    platform.AnswerFileDialog("a.mp3");
    platform.AnswerFileDialog("longer.mp3");   // 11 bytes with the terminator: does not fit
    platform.CancelFileDialog();
    EXPECT_EQ(platform.GetOpenFileName(record), 1);
    EXPECT_STREQ(file, "a.mp3");
    // An answer that is too long returns 0, just as a cancel does, and leaves the buffer as it
    // was.
    EXPECT_EQ(platform.GetOpenFileName(record), 0);
    EXPECT_STREQ(file, "a.mp3");
    EXPECT_EQ(platform.GetOpenFileName(record), 0);
    ASSERT_EQ(platform.FileDialogs().size(), 3u);
    EXPECT_EQ(platform.FileDialogs()[0].initialFile, "start");
    EXPECT_EQ(platform.FileDialogs()[1].initialFile, "a.mp3");
}

TEST_F(ScriptedPlatformTest, ModuleFileNameIsCutLikeAnyText) {
    platform.SetModulePath("/folder/vorlix.exe");
    char buffer[8];
    // Eight bytes hold seven characters and the terminator.
    EXPECT_EQ(platform.ModuleFileName(std::span<char>(buffer, sizeof buffer)), 7);
    EXPECT_STREQ(buffer, "/folder");
}

}   // namespace
}   // namespace vorlix
