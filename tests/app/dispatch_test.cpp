// Every operation button of the main dialog: the fields it reads, its status
// texts and repaints, and a light look at the outcome (each operation is
// tested thoroughly with its own subsystem).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/input_list.h"
#include "base/file_faults.h"
#include "base/in_place_write.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FileExists;
using testing::MainDialogHarness;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// One MPEG-1 layer III frame header and a body without further syncs.
Bytes AudioFile(std::size_t size, std::uint32_t seed) {
    return Concat({Bytes{0xFF, 0xFB, 0x90, 0x64}, PatternBytes(size - 4, seed)});
}

// The trace entries from `from` on that are status texts or repaints of the main dialog.
std::vector<std::string> StatusAndRepaints(const std::vector<std::string>& trace, std::size_t from) {
    std::vector<std::string> seen;
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].rfind("text VORLIX_JP 1002 ", 0) == 0) seen.push_back(trace[i].substr(20));
        if (trace[i] == "repaint VORLIX_JP") seen.push_back("repaint");
    }
    return seen;
}

std::vector<std::string> FilesEndingWith(const std::filesystem::path& folder, const std::string& ending) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = AudioFile(2500, 1);
        b = AudioFile(1200, 2);
        WriteFileBytes(h.File("a.mp3"), a);
        WriteFileBytes(h.File("b.mp3"), b);
        h.WriteListFile(h.File("a.mp3") + "\r\n" + h.File("b.mp3") + "\r\n");
    }
    // Presses a button in a step and keeps where the trace stood before it.
    void PressLater(int id) {
        h.ui.Then([this, id] {
            mark = h.ui.Trace().size();
            h.ui.Press(id);
        });
    }
    MainDialogHarness h;
    Bytes a, b;
    std::size_t mark = 0;
};

TEST_F(DispatchTest, JoinTakesTheOutputFieldAndWritesItsStatus) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, "joined.mp3"); });
    PressLater(IDC_MAIN_JOIN);
    h.Run();
    EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark),
              (std::vector<std::string>{"vorlix-start ...", "repaint", "vorlix-fine ...", "repaint"}));
    EXPECT_EQ(ReadFileBytes(h.File("joined.mp3")), Concat({a, b}));
}

TEST_F(DispatchTest, JoinWithAnEmptyOutputFieldUsesThePreviousPath) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, ""); });
    PressLater(IDC_MAIN_JOIN);
    h.Run();
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), "vorlix.mp3");
    EXPECT_EQ(ReadFileBytes(h.File("vorlix.mp3")), Concat({a, b}));
}

TEST_F(DispatchTest, SplitTakesItsFieldsAndCutsEveryListedFile) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "unused.mp3");
        h.ui.SetText(IDC_MAIN_EXTENSION, "pc");
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
    });
    PressLater(IDC_MAIN_SPLIT);
    h.Run();
    EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark),
              (std::vector<std::string>{"cut-start ...", "repaint", "cut-fine ...", "repaint"}));
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), "unused.mp3");
    const std::vector<std::string> pieces = FilesEndingWith(h.dir.path(), ".pc");
    EXPECT_EQ(pieces.size(), 5u);   // 2500 bytes in three pieces, 1200 in two
    Bytes joined;
    for (const std::string& name : pieces) {
        if (name.rfind("a-", 0) == 0) {
            const Bytes piece = ReadFileBytes(h.File(name));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
    }
    EXPECT_EQ(joined, a);
}

TEST_F(DispatchTest, ExtractTakesTheStartPositionAndWritesOnePiece) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_EXTENSION, "one");
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
        h.ui.SetText(IDC_MAIN_START, "500");
    });
    PressLater(IDC_MAIN_EXTRACT);
    h.Run();
    EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark),
              (std::vector<std::string>{"pick up -start ...", "repaint", "pick up -fine ...", "repaint"}));
    EXPECT_EQ(h.session().jobSettings.startPosition, 500);
    const std::vector<std::string> pieces = FilesEndingWith(h.dir.path(), ".one");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(ReadFileBytes(h.File(pieces[0])), Bytes(a.begin() + 500, a.begin() + 1500));
}

TEST_F(DispatchTest, CutByTimeRunsWithoutOwnerAndReportsWhenItCloses) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "cut.mp3");
        h.ui.SetText(IDC_MAIN_EXTENSION, "tm");
    });
    PressLater(IDC_MAIN_CUT_BY_TIME);
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "CUTBYTIME");
        EXPECT_EQ(h.session().jobSettings.outputPath.view(), "cut.mp3");
        EXPECT_STREQ(h.session().jobSettings.pieceExtension, "tm");
        // Its status comes only after the dialog has closed.
        EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark), std::vector<std::string>{});
        // The main window stays usable under it.
        h.ui.PressIn("VORLIX_JP", IDC_MAIN_CLEAR);
        EXPECT_EQ(h.session().inputList.count, 0);
    });
    h.ui.Then([&] { h.ui.Press(IDC_CUT_CANCEL); });
    h.ui.Then([&] { EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP"); });
    h.Run();
    EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark),
              (std::vector<std::string>{"clear ...", "repaint", "cut by time-fine ...", "repaint"}));
    EXPECT_TRUE(h.ui.IgnoredInputs().empty());
}

TEST_F(DispatchTest, CutByTimeDialogCutsSpansOfTheFirstFileUntilItIsClosed) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_EXTENSION, "tm"); });
    PressLater(IDC_MAIN_CUT_BY_TIME);
    h.ui.Then([&] {
        for (int id : {IDC_CUT_WHOLE_TIME, IDC_CUT_FIRST_TIME, IDC_CUT_SECOND_TIME}) {
            EXPECT_EQ(h.ui.Text(id), "00:00") << id;
        }
        h.ui.Press(IDC_CUT_RUN);   // a whole time of 0 does nothing
        EXPECT_TRUE(h.ui.MessageBoxes().empty());
        // 2500 bytes over 25 seconds: 100 bytes a second; the later time first.
        h.ui.SetText(IDC_CUT_WHOLE_TIME, "00:25");
        h.ui.SetText(IDC_CUT_FIRST_TIME, "00:10");
        h.ui.SetText(IDC_CUT_SECOND_TIME, "0:05");
        h.ui.Press(IDC_CUT_RUN);
    });
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "CUTBYTIME") << "the dialog stays open between cuts";
        ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
        EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "");
        EXPECT_EQ(h.ui.MessageBoxes()[0].text, "cut");
        EXPECT_EQ(h.ui.MessageBoxes()[0].caption, "vorlix");
        EXPECT_EQ(ReadFileBytes(h.File("a-005.tm")), Bytes(a.begin() + 500, a.begin() + 1000));
        h.ui.SetText(IDC_CUT_SECOND_TIME, "00:20");
        h.ui.Press(IDC_CUT_RUN);
    });
    h.ui.Then([&] {
        EXPECT_EQ(ReadFileBytes(h.File("a-0010.tm")), Bytes(a.begin() + 1000, a.begin() + 2000));
        EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark), std::vector<std::string>{});
        h.ui.Close();
    });
    h.Run();
    EXPECT_EQ(h.ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(StatusAndRepaints(h.ui.Trace(), mark), (std::vector<std::string>{"cut by time-fine ...", "repaint"}));
    EXPECT_EQ(h.ui.CurrentTemplate(), "");
}

// A tag write in place to a.mp3 killed after its first range (its journal
// beside it): an operation that reads the file undoes the write first, so it
// reads the file as it was, which is again the original, byte for byte.
TEST_F(DispatchTest, AnOperationThatReadsAFileUndoesAKilledWriteFirst) {
    const int buttons[] = {IDC_MAIN_SPLIT, IDC_MAIN_HEADER};
    for (const int button : buttons) {
        SCOPED_TRACE(button == IDC_MAIN_SPLIT ? "split" : "header");
        MainDialogHarness run;
        WriteFileBytes(run.File("a.mp3"), a);
        run.WriteListFile(run.File("a.mp3") + "\r\n");
        const Bytes tag(128, 'T');
        const Bytes id3{'I', 'D', '3'};
        const ByteRange ranges[] = {{0, id3}, {a.size(), tag}};
        const pid_t child = fork();
        if (child == 0) {
            FileFaults stop(FaultPoint{FaultCall::Write, 3, FaultEffect::Stop});
            WriteInPlace(run.File("a.mp3").c_str(), ranges, nullptr, {&stop});
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStoppedByFault);
        ASSERT_NE(ReadFileBytes(run.File("a.mp3")), a);
        run.ui.Then([&] {
            run.ui.SetText(IDC_MAIN_EXTENSION, "pc");
            run.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
            run.ui.Press(button);
        });
        std::string shown;
        run.ui.Then([&] { shown = run.ui.Text(IDC_MAIN_HEAD_TEXT); });
        run.Run();
        EXPECT_EQ(ReadFileBytes(run.File("a.mp3")), a);
        if (button == IDC_MAIN_HEADER) {
            EXPECT_EQ(shown.rfind("header: ff fb 90 64 (0)", 0), 0u) << shown;
        } else {
            Bytes joined;
            for (const std::string& name : FilesEndingWith(run.dir.path(), ".pc")) {
                const Bytes piece = ReadFileBytes(run.File(name));
                joined.insert(joined.end(), piece.begin(), piece.end());
            }
            EXPECT_EQ(joined, a);
        }
        for (const auto& item : std::filesystem::directory_iterator(run.dir.path())) {
            EXPECT_NE(item.path().filename().string().rfind(".vorlix-", 0), 0u) << item.path();
        }
    }
}

TEST_F(DispatchTest, HeaderDumpAndCompareWorkOnEntryZeroEvenAfterClearing) {
    WriteFileBytes(h.File("copy.mp3"), a);
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_CLEAR); });
    h.ui.Then([&] {
        const int repaints = h.ui.RepaintCount("VORLIX_JP");
        h.ui.Press(IDC_MAIN_HEADER);
        EXPECT_EQ(h.ui.RepaintCount("VORLIX_JP"), repaints + 1);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT),
                  "header: ff fb 90 64 (0)\r\nversion:1, layer:3,error:0, br_index:9, fr_index:0, padding:0, ext:0, "
                  "mode:1, mode_ext:2, copyright:0 original:1 emphasis:0");
    });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_HEAD_TEXT, "");
        h.ui.Press(IDC_MAIN_DUMP);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT).rfind(" ff fb 90 64", 0), 0u) << h.ui.Text(IDC_MAIN_HEAD_TEXT);
    });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "copy.mp3");
        h.ui.Press(IDC_MAIN_COMPARE);
    });
    h.Run();
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), "copy.mp3");
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "VORLIX_JP");
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, "O,...2500\u3000すべて同じ");
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, "");
}

TEST_F(DispatchTest, RenameTakesTheOutputField) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, h.File("seq.mp3"));
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.Run();
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), h.File("seq.mp3"));
    EXPECT_FALSE(FileExists(h.File("a.mp3")));
    EXPECT_FALSE(FileExists(h.File("b.mp3")));
    EXPECT_EQ(FilesEndingWith(h.dir.path(), ".mp3").size(), 2u);
    EXPECT_EQ(ReadFileBytes(h.File("seq-0000.mp3")), a);
    EXPECT_EQ(ReadFileBytes(h.File("seq-0001.mp3")), b);
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "VORLIX_JP");
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, "seq-0001.mp3");
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, h.dir.path().string());
}

// Relative entries of one subfolder are each found from the folder the run
// started in (entering the first one's folder must not make the second
// sub/sub/b.mp3); afterwards the program is in that subfolder, where the
// default output name of the next command resolves.
TEST_F(DispatchTest, RenameOfRelativeEntriesLeavesTheProgramInTheirFolder) {
    std::filesystem::create_directory(h.File("sub"));
    WriteFileBytes(h.File("sub/a.mp3"), a);
    WriteFileBytes(h.File("sub/b.mp3"), b);
    h.WriteListFile("sub/a.mp3\r\nsub/b.mp3\r\n");
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "seq.mp3");
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.ui.Then([&] { EXPECT_EQ(std::filesystem::current_path(), h.dir.path() / "sub"); });
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("sub/seq-0000.mp3")), a);
    EXPECT_EQ(ReadFileBytes(h.File("sub/seq-0001.mp3")), b);
    EXPECT_FALSE(FileExists(h.File("sub/a.mp3")) || FileExists(h.File("sub/b.mp3")));
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, "seq-0001.mp3");
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, "sub");
}

// The tag editor and the lyrics dialog are owned by the main window: while
// either is open, the main window's buttons and drops do nothing.
TEST(Dispatch, TagEditorAndLyricsDialogDisableTheMainWindow) {
    const Bytes a = AudioFile(2500, 1);
    struct Case {
        int button;
        const char* dialog;
        const char* noTagText;
    } cases[] = {
        {IDC_MAIN_TAG_EDIT, "MP3TAG", "ID3v1タグはありません"},
        {IDC_MAIN_LYRICS, "LYRICS", "lyrics3 歌詞はありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        MainDialogHarness local;
        WriteFileBytes(local.File("a.mp3"), a);
        local.WriteListFile(local.File("a.mp3") + "\r\n");
        local.ui.AnswerFileDialog(local.File("x.mp3"));
        local.ui.Then([&] { local.ui.Press(c.button); });
        local.ui.Then([&] {
            EXPECT_EQ(local.ui.CurrentTemplate(), c.dialog);
            // The box came before the dialog, owned by the main window, captioned with entry 0.
            ASSERT_EQ(local.ui.MessageBoxes().size(), 1u);
            const MessageBoxRecord& box = local.ui.MessageBoxes()[0];
            EXPECT_EQ(box.ownerTemplate, "VORLIX_JP");
            EXPECT_EQ(box.text, c.noTagText);
            EXPECT_EQ(box.caption, local.File("a.mp3"));
            EXPECT_EQ(box.icon, MessageIcon::None);
            for (int id : {IDC_MAIN_CLEAR, IDC_MAIN_ADD_FILE, c.button, IDC_MAIN_END})
                local.ui.PressIn("VORLIX_JP", id);
            EXPECT_EQ(local.ui.IgnoredInputs().size(), 4u);
            EXPECT_EQ(local.session().inputList.count, 1);
            EXPECT_EQ(local.ui.CurrentTemplate(), c.dialog);
            local.ui.Close();
        });
        local.ui.Then([&] {
            EXPECT_EQ(local.ui.CurrentTemplate(), "VORLIX_JP");
            local.ui.Press(IDC_MAIN_CLEAR);   // usable again
            EXPECT_EQ(local.session().inputList.count, 0);
        });
        local.Run();
        EXPECT_TRUE(local.ui.FileDialogs().empty());
    }
}

TEST_F(DispatchTest, TagEditorOpensWithoutABoxWhenTheFileHasATag) {
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    WriteFileBytes(h.File("a.mp3"), Concat({a, tag}));
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "MP3TAG");
        h.ui.Close();
    });
    h.Run();
    EXPECT_TRUE(h.ui.MessageBoxes().empty());
}

}   // namespace
}   // namespace vorlix
