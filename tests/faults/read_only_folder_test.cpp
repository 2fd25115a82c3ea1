// Operations whose output folder refuses new files and renames: the program
// goes on, shows what it always shows (status texts, boxes), and every file
// in the folder keeps its name and its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_support.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "res/resource.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// The lyrics test expects this exact text from both the write and the removal.
constexpr char kBackupFailed[] = "バックアップを作れないため、ファイルはそのままです";

// The songs lie in a folder of their own, below the one that holds the list file, so making it
// read-only leaves the list file's folder as it was. A test queues its steps first and calls
// RunReadOnly last, since nothing queued runs before that.
class ReadOnlyFolder : public FaultTest {
protected:
    void SetUp() override {
        songs = h.dir.path() / "songs";
        std::filesystem::create_directory(songs);
        WriteFileBytes(SongPath("a.mp3"), a);
        WriteFileBytes(SongPath("b.mp3"), b);
        h.WriteListFile(SongPath("a.mp3") + "\r\n" + SongPath("b.mp3") + "\r\n");
        // Taken after the songs are written; a test that changes a song afterwards has to take it
        // again.
        before = ContentsOf(songs);
    }

    std::string SongPath(const char* name) const { return (songs / name).string(); }

    // Runs the queued steps, then `checks`, with the folder read-only; a last
    // step shows that the main dialog still answers. Afterwards the folder
    // holds exactly what it held before.
    void RunReadOnly(const std::function<void()>& checks) {
        // Queued behind the test's own steps, so it also fails when one of them leaves another
        // dialog open.
        h.ui.Then([this] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
            h.ui.Press(IDC_MAIN_DUMP);
            // Four bytes, each shown as a space and two hex digits, make 4 * 3 = 12 characters.
            EXPECT_EQ(h.ui.Text(IDC_MAIN_HEAD_TEXT).substr(0, 12), " ff fb 90 64");
        });
        // The checks belong inside the body: when it runs in a child process, the trace, the boxes
        // and the marks it leaves in h never reach this process.
        const ReadOnlyWay way = RunWithReadOnlyFolder(songs, [&] {
            EXPECT_EQ(h.Run(), 0);
            checks();
        });
        // The skip returns from this function alone, so a test should have nothing after its call
        // to RunReadOnly.
        if (way == ReadOnlyWay::Impossible) GTEST_SKIP() << "no way to make a folder refuse new files here";
        // Compared here and not in the body, because files on disk outlive a child process.
        EXPECT_EQ(ContentsOf(songs), before);
    }

    std::filesystem::path songs;
    const Bytes a = FrameLikeBytes(2500, 1);
    const Bytes b = FrameLikeBytes(1200, 2);
    FolderContents before;
};

TEST_F(ReadOnlyFolder, JoinWritesNoOutputAndFinishes) {
    h.ui.Then([&] { h.ui.SetText(IDC_MAIN_OUTPUT, SongPath("joined.mp3")); });
    PressLater(IDC_MAIN_JOIN);
    RunReadOnly([&] {
        // Read after the whole run, so a status text from the closing dump step would show up here
        // too.
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"vorlix-start ...", "vorlix-fine ..."}));
        EXPECT_TRUE(BoxesSinceMark().empty());
    });
}

TEST_F(ReadOnlyFolder, SplitWritesNoPieceAndFinishes) {
    for (bool syncCheck : {false, true}) {
        SCOPED_TRACE(syncCheck ? "sync check on" : "sync check off");
        // syncCheck is captured by value because the step runs after the loop has ended.
        h.ui.Then([&, syncCheck] {
            h.ui.Check(IDC_MAIN_SYNC_CHECK, syncCheck);
            h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
        });
        PressLater(IDC_MAIN_SPLIT);
        // Checked in a step of its own, before the next round's press moves the marks.
        h.ui.Then([&] {
            EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"cut-start ...", "cut-fine ..."}));
            EXPECT_TRUE(BoxesSinceMark().empty());
        });
    }
    RunReadOnly([] {});
}

TEST_F(ReadOnlyFolder, ExtractionWritesNoPieceAndFinishes) {
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
        h.ui.SetText(IDC_MAIN_START, "500");
    });
    PressLater(IDC_MAIN_EXTRACT);
    RunReadOnly([&] {
        EXPECT_EQ(StatusSinceMark(), (std::vector<std::string>{"pick up -start ...", "pick up -fine ..."}));
        EXPECT_TRUE(BoxesSinceMark().empty());
    });
}

TEST_F(ReadOnlyFolder, CutByTimeWritesNoPieceAndStillSaysCut) {
    PressLater(IDC_MAIN_CUT_BY_TIME);
    h.ui.Then([&] {
        ASSERT_EQ(h.ui.CurrentTemplate(), "CUTBYTIME");
        h.ui.SetText(IDC_CUT_WHOLE_TIME, "00:25");
        h.ui.SetText(IDC_CUT_FIRST_TIME, "00:05");
        h.ui.SetText(IDC_CUT_SECOND_TIME, "00:10");
        h.ui.Press(IDC_CUT_RUN);
    });
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "CUTBYTIME") << "the dialog stays open for the next cut";
        // Without this the closing step would find CUTBYTIME where it expects the main dialog.
        h.ui.Press(IDC_CUT_CANCEL);
    });
    RunReadOnly([&] {
        // The mark dates from the press that opened the dialog, so these records cover the cut and
        // the cancel as well.
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "cut");
        EXPECT_EQ(boxes[0].caption, "vorlix");
        EXPECT_EQ(boxes[0].ownerTemplate, "");
        EXPECT_EQ(StatusSinceMark(), std::vector<std::string>{"cut by time-fine ..."});
    });
}

TEST_F(ReadOnlyFolder, RenamingRenamesNothingAndShowsTheLastName) {
    PressLater(IDC_MAIN_RENAME);
    RunReadOnly([&] {
        // Every rename failed, so the number never moved on from 0000.
        const auto boxes = BoxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "vorlix-0000.mp3");
        EXPECT_EQ(boxes[0].caption, songs.string());
        EXPECT_EQ(boxes[0].ownerTemplate, "VORLIX_JP");
        EXPECT_TRUE(StatusSinceMark().empty());
    });
}

TEST_F(ReadOnlyFolder, LyricsWriteAndRemovalRefuseWithoutABackup) {
    const Bytes tagged = Concat({a, Version2Tag({{"LYR", "words"}}), Id3v1TagBytes("title")});
    WriteFileBytes(SongPath("a.mp3"), tagged);
    // SetUp recorded a.mp3 without its tags, which would no longer match.
    before = ContentsOf(songs);
    // Both rounds share one run and one file: finding "words" again in the second shows that the
    // refused write left the lyrics alone.
    for (bool remove : {false, true}) {
        PressLater(IDC_MAIN_LYRICS);
        h.ui.Then([&, remove] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), "words");
            if (remove) {
                h.ui.Press(IDC_LYR_REMOVE);
            } else {
                h.ui.SetText(IDC_LYR_DATA, "replacement");
                h.ui.Press(IDC_LYR_WRITE);
            }
        });
        h.ui.Then([&, remove] {
            SCOPED_TRACE(remove ? "remove" : "write");
            EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP") << "the lyrics dialog closed";
            const auto boxes = BoxesSinceMark();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, kBackupFailed);
            EXPECT_EQ(boxes[0].caption, "vorlix");
            // The record keeps the owner from when the box was shown, though that dialog has
            // closed by now.
            EXPECT_EQ(boxes[0].ownerTemplate, "LYRICS");
        });
    }
    RunReadOnly([] {});
}

}   // namespace
}   // namespace vorlix
