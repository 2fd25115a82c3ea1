// A listed input that is gone by the time an operation opens it: the program
// goes on, says what it always says, treats the file as one that cannot be
// opened (the piece-writing operations name it), and the files that are
// still there keep every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "fault_support.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "res/resource.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

constexpr char kFileMissing[] = "ファイルがありません:\n";
constexpr char kNoLyrics[] = "lyrics3 歌詞はありません";
constexpr char kNoId3v1[] = "ID3v1タグはありません";
constexpr char kUnreadable[] = "次のファイルを読み込めませんでした:";

// a.mp3 and b.mp3 are listed; a.mp3 is removed after the program has read the list.
class VanishedInput : public FaultTest {
protected:
    void SetUp() override {
        WriteFileBytes(h.File("a.mp3"), a);
        WriteFileBytes(h.File("b.mp3"), b);
        listText = h.File("a.mp3") + "\r\n" + h.File("b.mp3") + "\r\n";
        h.WriteListFile(listText);
    }
    void VanishLater() {
        h.ui.Then([this] { ASSERT_TRUE(std::filesystem::remove(h.File("a.mp3"))); });
    }
    // The program's folder as it must be afterwards: the list file, b.mp3 and `more`.
    FolderContents Expected(const FolderContents& more = {}) const {
        FolderContents expected = {{"vorlix.ini", BytesOf(listText)}, {"b.mp3", b}};
        expected.insert(more.begin(), more.end());
        return expected;
    }
    // The main dialog still answers after the fault: it dumps the file that is left.
    void StillRunningLater() {
        h.ui.Then([this] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
            h.ui.Press(IDC_MAIN_CLEAR);
            h.ui.Drop({h.File("b.mp3")}, 10, 10);
            h.ui.Press(IDC_MAIN_DUMP);
            EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT).substr(0, 12), " ff fb 90 64");
        });
    }

    const Bytes a = FrameLikeBytes(2500, 1);
    const Bytes b = FrameLikeBytes(1200, 2);
    std::string listText;
};

TEST_F(VanishedInput, JoinCopiesTheFilesThatAreLeft) {
    VanishLater();
    PressLater(IDC_MAIN_JOIN);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"vorlix-start ...", "vorlix-fine ..."}));
        EXPECT_TRUE(BoxesSinceMark().empty());
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected({{"vorlix.mp3", b}}));
}

TEST_F(VanishedInput, SplitUsesUpTheNumberAndCutsTheFilesThatAreLeft) {
    VanishLater();
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000"); });
    PressLater(IDC_MAIN_SPLIT);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"cut-start ...", "cut-fine ..."}));
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u) << "the missing file is named";
        EXPECT_EQ(boxes[0].text, std::string(kUnreadable) + "\n" + h.File("a.mp3"));
        EXPECT_EQ(boxes[0].caption, "vorlix");
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    // The missing file's empty piece is never created, but its number 0001 is spent.
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected({{"b-0002.mp3", Bytes(b.begin(), b.begin() + 1000)},
                                                  {"b-0003.mp3", Bytes(b.begin() + 1000, b.end())}}));
}

TEST_F(VanishedInput, ExtractionAndCutByTimeWriteNothing) {
    VanishLater();
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "100");
        h.ui.SetText(IDC_MAIN_START, "10");
    });
    PressLater(IDC_MAIN_EXTRACT);
    h.ui.Then([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"pick up -start ...", "pick up -fine ..."}));
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u) << "the missing file is named";
        EXPECT_EQ(boxes[0].text, std::string(kUnreadable) + "\n" + h.File("a.mp3"));
    });
    PressLater(IDC_MAIN_CUT_BY_TIME);
    h.ui.Then([&] {
        h.ui.SetText(IDC_CUT_WHOLE_TIME, "00:25");
        h.ui.SetText(IDC_CUT_FIRST_TIME, "00:05");
        h.ui.SetText(IDC_CUT_SECOND_TIME, "00:10");
        h.ui.Press(IDC_CUT_RUN);
    });
    h.ui.Then([&] { h.ui.Press(IDC_CUT_CANCEL); });
    h.ui.Then([&] {
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, std::string(kUnreadable) + "\n" + h.File("a.mp3"));
        EXPECT_EQ(boxes[1].text, "cut");
        EXPECT_EQ(boxes[1].caption, "vorlix");
        EXPECT_EQ(StatusSinceMark(), std::vector<std::string>{"cut by time-fine ..."});
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected());
}

TEST_F(VanishedInput, InspectionKeepsItsTextAndTheComparisonDiffersAtOnce) {
    WriteFileBytes(h.File("vorlix.mp3"), a);
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_HEADER); });
    std::string shown;
    h.ui.Then([&] {
        shown = h.ui.Text(IDC_MAIN_HEAD_TEXT);
        EXPECT_EQ(shown.substr(0, 23), "header: ff fb 90 64 (0)");
    });
    VanishLater();
    h.ui.Then([&] {
        h.ui.Press(IDC_MAIN_HEADER);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT), shown);
        h.ui.Press(IDC_MAIN_DUMP);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT), shown);
    });
    PressLater(IDC_MAIN_COMPARE);
    h.ui.Then([&] {
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "X,...0　バイトまで同じ");
        EXPECT_EQ(boxes[0].caption, "");
        EXPECT_EQ(boxes[0].ownerTemplate, "VORLIX_JP");
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected({{"vorlix.mp3", a}}));
}

TEST_F(VanishedInput, RenamingGivesTheFirstNumberToTheNextFile) {
    VanishLater();
    PressLater(IDC_MAIN_RENAME);
    h.ui.Then([&] {
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "vorlix-0000.mp3");
        EXPECT_EQ(boxes[0].caption, h.dir.path().string());
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), (FolderContents{{"vorlix.ini", BytesOf(listText)}, {"vorlix-0000.mp3", b}}));
}

TEST_F(VanishedInput, TagEditorSaysThereIsNoTagAndItsWriteCreatesNothing) {
    VanishLater();
    PressLater(IDC_MAIN_TAG_EDIT);
    h.ui.Then([&] {
        ASSERT_EQ(h.ui.CurrentTemplate(), "MP3TAG");
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kNoId3v1);
        EXPECT_EQ(boxes[0].caption, h.File("a.mp3"));
        boxMark = h.ui.MessageBoxes().size();
        h.ui.SetText(IDC_TAG_TITLE, "new title");
        h.ui.Press(IDC_TAG_WRITE);
    });
    h.ui.Then([&] {
        // A write never creates the file it was to tag, and says that it wrote nothing.
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "タグを書き込めませんでした:\n" + h.File("a.mp3"));
        EXPECT_EQ(boxes[0].caption, "vorlix");
        EXPECT_EQ(boxes[0].ownerTemplate, "MP3TAG");
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected());
}

// Gone before the lyrics dialog opens, or while it is open (after its read
// found the tag); then the write or the removal.
class VanishedLyrics : public VanishedInput, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(VanishedLyrics, CommandsRefuseAndCreateNothing) {
    const auto [whileOpen, remove] = GetParam();
    WriteFileBytes(h.File("a.mp3"), Concat({a, Version2Tag({{"LYR", "words"}})}));
    if (!whileOpen) VanishLater();
    PressLater(IDC_MAIN_LYRICS);
    if (whileOpen) VanishLater();
    h.ui.Then([&] {
        ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
        EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), whileOpen ? "words" : "");
        if (remove) {
            h.ui.Press(IDC_LYR_REMOVE);
        } else {
            h.ui.SetText(IDC_LYR_DATA, "replacement");
            h.ui.Press(IDC_LYR_WRITE);
        }
    });
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
        std::vector<std::string> texts;
        for (const auto& box : BoxesSinceMark()) texts.push_back(box.text);
        const std::string missing = kFileMissing + h.File("a.mp3");
        if (whileOpen) {
            EXPECT_EQ(texts, std::vector<std::string>{missing});
        } else {
            EXPECT_EQ(texts, (std::vector<std::string>{kNoLyrics, missing}));
        }
    });
    StillRunningLater();
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Expected());
}

INSTANTIATE_TEST_SUITE_P(WhenAndWhich, VanishedLyrics, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "WhileOpen" : "BeforeOpening") +
                                    (std::get<1>(info.param) ? "Remove" : "Write");
                         });

}   // namespace
}   // namespace vorlix
