// The window program's byte operations when a read fails or a listed name is
// no file: the operation keeps its status texts, the pieces made before stay,
// the piece being written (or the joined output) is not left, and one box
// names every file that could not be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "fault_support.h"
#include "res/resource.h"
#include "stream/stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

constexpr char kUnreadable[] = "次のファイルを読み込めませんでした:";
constexpr char kJoinNotMade[] = "入力ファイルを読み込めなかったため、出力ファイルを作りませんでした:\n";

class ByteReadErrors : public FaultTest {
protected:
    void SetUp() override {
        WriteFileBytes(h.File("a.mp3"), a);
        WriteFileBytes(h.File("b.mp3"), b);
        List({"a.mp3", "b.mp3"});
    }
    void List(const std::vector<std::string>& names) {
        listText.clear();
        for (const std::string& name : names) listText += (name.starts_with("/") ? name : h.File(name)) + "\r\n";
        h.WriteListFile(listText);
    }
    // Presses the button in a step whose n-th read fails.
    void PressWithFailingRead(int id, std::uint64_t read) {
        PressLater(id, FileFaults(FaultPoint{FaultCall::Read, read, FaultEffect::Fail, EIO}));
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : BoxesSinceMark()) texts.push_back(box.text + " / " + box.caption);
        return texts;
    }
    FolderContents Folder(const FolderContents& more) const {
        FolderContents contents = {{"vorlix.ini", BytesOf(listText)}, {"a.mp3", a}, {"b.mp3", b}};
        contents.insert(more.begin(), more.end());
        return contents;
    }

    const Bytes a = PatternBytes(150000, 1);
    const Bytes b = PatternBytes(90000, 2);
    std::string listText;
};

// Without the sync check each piece is one read: the third read is piece 0003 of a.mp3.
TEST_F(ByteReadErrors, SplitKeepsThePiecesMadeAndNamesTheFile) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_CUT_SIZE, "40000"); });
    PressWithFailingRead(IDC_MAIN_SPLIT, 3);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"cut-start ...", "cut-fine ..."}));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kUnreadable) + "\n" + h.File("a.mp3") + " / vorlix"});
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder({{"a-0001.mp3", Slice(a, 0, 40000)},
                                                {"a-0002.mp3", Slice(a, 40000, 40000)},
                                                {"b-0004.mp3", Slice(b, 0, 40000)},
                                                {"b-0005.mp3", Slice(b, 40000, 40000)},
                                                {"b-0006.mp3", Slice(b, 80000, 10000)}}));
}

// A file another program cuts short while it is split fails as a failed read
// does: the pieces read before stay and the box names it. A seek to the
// extraction's start that the system refuses names the file too, no piece made.
TEST_F(ByteReadErrors, AFileCutShortWhileSplitAndARefusedSeekAreNamedAsUnreadable) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_CUT_SIZE, "40000"); });
    FileFaults cutShort(FaultPoint{FaultCall::Read, 3, FaultEffect::Meddle, 0});
    cutShort.SetMeddling([&] { std::filesystem::resize_file(h.File("a.mp3"), 60000); });
    PressLater(IDC_MAIN_SPLIT, cutShort);
    const std::vector<std::string> unreadableA = {std::string(kUnreadable) + "\n" + h.File("a.mp3") + " / vorlix"};
    h.ui.Then([&] { EXPECT_EQ(BoxTexts(), unreadableA); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "100000");
        h.ui.SetText(IDC_MAIN_START, "10");
    });
    PressLater(IDC_MAIN_EXTRACT, FileFaults(FaultPoint{FaultCall::Seek, 1, FaultEffect::Fail, EIO}));
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"pick up -start ...", "pick up -fine ..."}));
        EXPECT_EQ(BoxTexts(), unreadableA);
    });
    EXPECT_EQ(h.Run(), 0);
    FolderContents expected = Folder({{"a-0001.mp3", Slice(a, 0, 40000)},
                                      {"a-0002.mp3", Slice(a, 40000, 40000)},
                                      {"b-0004.mp3", Slice(b, 0, 40000)},
                                      {"b-0005.mp3", Slice(b, 40000, 40000)},
                                      {"b-0006.mp3", Slice(b, 80000, 10000)}});
    expected["a.mp3"] = Slice(a, 0, 60000);
    EXPECT_EQ(ContentsOf(h.dir.path()), expected);
}

TEST_F(ByteReadErrors, ExtractionAndCutByTimeLeaveNoPieceAndNameTheFile) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "100000");
        h.ui.SetText(IDC_MAIN_START, "10");
    });
    PressWithFailingRead(IDC_MAIN_EXTRACT, 1);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"pick up -start ...", "pick up -fine ..."}));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kUnreadable) + "\n" + h.File("a.mp3") + " / vorlix"});
    });
    PressLater(IDC_MAIN_CUT_BY_TIME);
    h.ui.Then([&] {
        h.ui.SetText(IDC_CUT_WHOLE_TIME, "00:15");
        h.ui.SetText(IDC_CUT_FIRST_TIME, "00:01");
        h.ui.SetText(IDC_CUT_SECOND_TIME, "00:12");
        FileFaults faults(FaultPoint{FaultCall::Read, 1, FaultEffect::Fail, EIO});
        const MainDialogHarness::Faults scope(h, faults);
        h.ui.Press(IDC_CUT_RUN);
    });
    h.ui.Then([&] { h.ui.Press(IDC_CUT_CANCEL); });
    h.ui.Then([&] {
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{std::string(kUnreadable) + "\n" + h.File("a.mp3") + " / vorlix",
                                                        "cut / vorlix"}));
        EXPECT_EQ(StatusSinceMark(), std::vector<std::string>{"cut by time-fine ..."});
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder({}));
}

TEST_F(ByteReadErrors, JoinMakesNoOutputAndSaysWhichInputFailed) {
    const Bytes old = BytesOf("an earlier output");
    WriteFileBytes(h.File("out.mp3"), old);
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, h.File("out.mp3")); });
    PressWithFailingRead(IDC_MAIN_JOIN, 1);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"vorlix-start ...", "vorlix-fine ..."}));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kJoinNotMade + h.File("a.mp3") + " / vorlix"});
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder({{"out.mp3", old}}));
}

// A device, a FIFO (a plain open would wait for a writer), a folder and a
// missing name in the list: the split goes on with the file that is left and
// one box names the four; the inspections and the join refuse them too.
TEST_F(ByteReadErrors, NamesThatAreNoFilesAreRefusedAtOnceAndNamedInOneBox) {
    ASSERT_EQ(::mkfifo(h.File("fifo.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory(h.File("folder.mp3"));
    List({"/dev/zero", "fifo.mp3", "folder.mp3", "missing.mp3", "b.mp3"});
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_CUT_SIZE, "40000"); });
    PressLater(IDC_MAIN_SPLIT);
    h.ui.Then([&] {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kUnreadable) + "\n/dev/zero\n" + h.File("fifo.mp3") +
                                                       "\n" + h.File("folder.mp3") + "\n" + h.File("missing.mp3") +
                                                       " / vorlix"});
    });
    // The inspections refuse the device as well, and name it.
    PressLater(IDC_MAIN_HEADER);
    h.ui.Then([&] {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kUnreadable) + "\n/dev/zero / vorlix"});
        EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT), "");
    });
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, h.File("folder.mp3")); });
    PressLater(IDC_MAIN_COMPARE);
    h.ui.Then([&] {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kUnreadable) + "\n" + h.File("folder.mp3") +
                                                       " / vorlix"});
    });
    // A FIFO as the join's output is refused before any input is read.
    ASSERT_EQ(::mkfifo(h.File("out.fifo").c_str(), 0600), 0);
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, h.File("out.fifo")); });
    PressLater(IDC_MAIN_JOIN);
    h.ui.Then([&] {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"出力先はファイルではないため、結合しません:\n" +
                                                       h.File("out.fifo") + " / vorlix"});
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"vorlix-start ...", "vorlix-fine ..."}));
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(std::filesystem::status(h.File("out.fifo")).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder({{"b-0005.mp3", Slice(b, 0, 40000)},
                                                {"b-0006.mp3", Slice(b, 40000, 40000)},
                                                {"b-0007.mp3", Slice(b, 80000, 10000)}}));
}

}   // namespace
}   // namespace vorlix
