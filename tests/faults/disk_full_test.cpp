// A disk that fills up while the lyrics dialog rewrites or strips a file:
// every write of the program fails once a budget of bytes is spent. The
// program goes on, says that nothing was written, and every file (the file,
// an older backup) keeps its name and its bytes, so that trying again starts
// from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "base/file_faults.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"
#include "lyrics3/lyrics_file.h"
#include "fault_support.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "res/resource.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

constexpr char kNotWritten[] = "書き込めなかったため、ファイルはそのままです";

class DiskFull : public FaultTest {
protected:
    void SetUp() override {
        WriteFileBytes(h.File("song.mp3"), original);
        WriteFileBytes(h.File("other.mp3"), other);
        listText = h.File("song.mp3") + "\r\n" + h.File("other.mp3") + "\r\n";
        h.WriteListFile(listText);
    }
    // Opens the lyrics dialog, lets the disk take `budget` more bytes, then
    // writes LYR (or removes the tags); the disk has room again afterwards.
    void LyricsCommandLater(std::int64_t budget, bool remove) {
        PressLater(IDC_MAIN_LYRICS);
        h.ui.Then([this, budget, remove] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            boxMark = h.ui.MessageBoxes().size();
            FileFaults disk;
            disk.SetSpaceLeft(budget);
            const MainDialogHarness::Faults full(h, disk);
            if (remove) {
                h.ui.Press(IDC_LYR_REMOVE);
            } else {
                h.ui.SetText(IDC_LYR_DATA, "new words");
                h.ui.Press(IDC_LYR_WRITE);
            }
        });
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : BoxesSinceMark()) {
            texts.push_back(box.text + " / " + box.caption + " / " + box.ownerTemplate);
        }
        return texts;
    }
    FolderContents Folder(const Bytes& song, const Bytes* backup) const {
        FolderContents contents = {{"vorlix.ini", BytesOf(listText)}, {"song.mp3", song}, {"other.mp3", other}};
        if (backup != nullptr) contents["song-old.mp3"] = *backup;
        return contents;
    }

    const Bytes audio = FrameLikeBytes(3000, 1);
    const Bytes id3 = Id3v1TagBytes("title", 12);
    const Bytes original = Concat({audio, Version2Tag({{"LYR", "words"}, {"EAR", "artist"}}), id3});
    const Bytes rewritten = Concat({audio, Version2Tag(BuiltIns({{"LYR", "new words"}, {"EAR", "artist"}})), id3});
    const Bytes other = FrameLikeBytes(500, 2);
    std::string listText;
};

// The record of a rewrite's renames, written after the new file: its three
// names and two snapshots take under 200 bytes.
constexpr std::int64_t kRoomForIntentRecord = 256;

// Where the disk fills: in the copy of the audio part, in the new Lyrics3 tag, in the ID3v1 tag after it.
std::vector<std::int64_t> RewriteBudgets(std::size_t audio, std::size_t rewritten) {
    const auto tagEnd = static_cast<std::int64_t>(rewritten - 128);
    return {0,
            1,
            static_cast<std::int64_t>(audio) - 1,
            static_cast<std::int64_t>(audio),
            static_cast<std::int64_t>(audio) + 11,
            tagEnd - 1,
            tagEnd,
            static_cast<std::int64_t>(rewritten) - 1};
}

TEST_F(DiskFull, AFailedRewriteLeavesTheFileAndATryWithRoomSucceeds) {
    for (const std::int64_t budget : RewriteBudgets(audio.size(), rewritten.size())) {
        LyricsCommandLater(budget, false);
        h.ui.Then([&, budget] {
            SCOPED_TRACE("the disk takes " + std::to_string(budget) + " bytes");
            EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP") << "the dialog closed as after any write";
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kNotWritten) + " / vorlix / LYRICS"});
            EXPECT_EQ(ContentsOf(h.dir.path()), Folder(original, nullptr));
        });
    }
    // With room on the disk the same write gives the new tag and keeps the original as the backup.
    LyricsCommandLater(static_cast<std::int64_t>(rewritten.size()) + kRoomForIntentRecord, false);
    h.ui.Then([&] { EXPECT_TRUE(BoxTexts().empty()); });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder(rewritten, &original));
}

TEST_F(DiskFull, AFailedRemovalLeavesTheFile) {
    const std::int64_t audioSize = static_cast<std::int64_t>(audio.size());
    for (const std::int64_t budget : {std::int64_t{0}, audioSize / 2, audioSize - 1}) {
        LyricsCommandLater(budget, true);
        h.ui.Then([&, budget] {
            SCOPED_TRACE("the disk takes " + std::to_string(budget) + " bytes");
            EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kNotWritten) + " / vorlix / LYRICS"});
            EXPECT_EQ(ContentsOf(h.dir.path()), Folder(original, nullptr));
        });
    }
    LyricsCommandLater(static_cast<std::int64_t>(audio.size()) + kRoomForIntentRecord, true);
    h.ui.Then([&] { EXPECT_TRUE(BoxTexts().empty()); });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder(audio, &original));
}

// The new file is written whole before an older backup makes way: a
// rewrite that fails leaves that backup too.
TEST_F(DiskFull, AnOlderBackupStaysWhenTheRewriteFails) {
    const Bytes stale = BytesOf("an older backup");
    WriteFileBytes(h.File("song-old.mp3"), stale);
    LyricsCommandLater(100, false);
    h.ui.Then([&] { EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kNotWritten) + " / vorlix / LYRICS"}); });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(ContentsOf(h.dir.path()), Folder(original, &stale));
}

// The writers tell whether everything reached the disk. The copy writes to
// a stream of the caller's (a new file, whose commit then fails); the tag
// writers append to a file of the user's and take back what did not fit.
TEST(WritersOnAFullDisk, TellWhetherEveryByteWasWritten) {
    TempDir dir;
    const Bytes source = FrameLikeBytes(5000, 3);
    const std::string sourcePath = dir.File("source.mp3");
    WriteFileBytes(sourcePath, source);
    Lyrics3Tag lyrics3Tag;
    Id3v1Tag id3v1Tag;
    const Bytes tag = Version2Tag(BuiltIns());
    const struct {
        const char* name;
        std::size_t needed;
        std::size_t journal;   // of the needed bytes, those that go to a journal beside the file first
        bool takenBack;   // a failure leaves the file as it was, not with what fitted
        std::function<bool(const std::string&, FileAccess)> write;
    } writers[] = {
        {"leading bytes", 3000, 0, false,
         [&](const std::string& path, FileAccess access) {
             ByteStream out(path.c_str(), StreamMode::WriteBinary, access);
             const bool copied = !CopyLeadingBytes(sourcePath.c_str(), out, 3000);
             return out.Close() && copied;
         }},
        {"Lyrics3 tag", tag.size(), 0, true,
         [&](const std::string& path, FileAccess access) { return lyrics3Tag.Write(path.c_str(), access); }},
        // The journal of the 77 bytes of out.mp3 that the tag follows
        // (215 bytes, base/in_place_write.cpp), then the tag.
        {"ID3v1 tag, its journal first", 215 + 128, 215, true,
         [&](const std::string& path, FileAccess access) { return WriteId3v1Tag(path.c_str(), id3v1Tag, access).Done(); }},
    };
    for (const auto& writer : writers) {
        for (const std::size_t budget : {std::size_t{0}, writer.needed / 2, writer.needed - 1, writer.needed}) {
            SCOPED_TRACE(std::string(writer.name) + ", room for " + std::to_string(budget) + " bytes");
            const std::string path = dir.File("out.mp3");
            const Bytes before = PatternBytes(77);
            WriteFileBytes(path, before);
            bool written = false;
            {
                FileFaults disk;
                disk.SetSpaceLeft(static_cast<std::int64_t>(budget));
                written = writer.write(path, FileAccess{&disk});
            }
            EXPECT_EQ(written, budget == writer.needed);
            const Bytes after = ReadFileBytes(path);
            if (writer.takenBack && !written) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_EQ(after.size(), (writer.takenBack ? before.size() : 0) + budget - writer.journal)
                    << "what fitted reached the disk";
            }
        }
    }
    EXPECT_EQ(ReadFileBytes(sourcePath), source);
}

}   // namespace
}   // namespace vorlix
