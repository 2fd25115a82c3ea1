// Names that a tag or Lyrics3 rewrite must not touch (a missing file whose
// backup holds it, a symbolic link, a folder, a FIFO, a file that cannot be
// read) in both front ends: each is refused with its own message and every
// file keeps its kind, its name and its bytes. And a disk that fills while
// an ID3v1 tag is appended: the tag is taken back and the failure is named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "fault_support.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "lyrics3/lyrics3_tag.h"
#include "res/resource.h"
#include "support/cli_run.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

constexpr char kUnreadable[] = "ファイルを読み込めませんでした:\n";
constexpr char kMissingWithBackup[] = "ファイルがありません。元の内容はバックアップに残っています:\n";
constexpr char kLinkRefused[] = "シンボリックリンクは扱えません:\n";
constexpr char kTagNotWritten[] = "タグを書き込めませんでした:\n";

const Bytes kOriginal = Concat({FrameLikeBytes(3000, 4), Version2Tag({{"LYR", "words"}}), Id3v1TagBytes("title", 12)});

// The name of a temporary file that a killed run of the program left: its
// process is gone.
std::string StaleTemporaryName() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ".vorlix-" + std::to_string(child) + "-0123456789abcdef.tmp";
}

// What stands under the song's name, how the folder must look afterwards,
// and what each front end says.
struct Situation {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> make;
    std::function<void(const std::filesystem::path& folder)> check;
    bool dialogOpens;                                              // the lyrics dialog opens on it
    std::function<std::string(const std::string& song)> message;   // the window program's box
    std::string cliSays;                                           // in the command line's message
};

std::vector<Situation> Situations() {
    return {
        {"missing, its backup there",
         [](const std::filesystem::path& folder) {
             WriteFileBytes((folder / "song-old.mp3").string(), kOriginal);
             WriteFileBytes((folder / StaleTemporaryName()).string(), BytesOf("a killed run's new file"));
         },
         [](const std::filesystem::path& folder) {
             // The killed run's temporary is gone, the only copy of the file is not.
             FolderContents expected = {{"song-old.mp3", kOriginal}};
             FolderContents now = ContentsOf(folder);
             now.erase("vorlix.ini");
             EXPECT_EQ(now, expected);
         },
         true,
         [](const std::string& song) {
             return kMissingWithBackup + song.substr(0, song.size() - 4) + "-old.mp3";
         },
         "song-old.mp3 holds the file as it was"},
        {"a symbolic link",
         [](const std::filesystem::path& folder) {
             WriteFileBytes((folder / "real.mp3").string(), kOriginal);
             std::filesystem::create_symlink("real.mp3", folder / "song.mp3");
         },
         [](const std::filesystem::path& folder) {
             EXPECT_TRUE(std::filesystem::is_symlink(folder / "song.mp3"));
             EXPECT_EQ(ReadFileBytes((folder / "real.mp3").string()), kOriginal);
             EXPECT_FALSE(std::filesystem::exists(folder / "song-old.mp3"));
         },
         true, [](const std::string& song) { return kLinkRefused + song; }, "is a symbolic link"},
        {"a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder / "song.mp3");
             WriteFileBytes((folder / "song.mp3" / "inside.mp3").string(), kOriginal);
         },
         [](const std::filesystem::path& folder) {
             EXPECT_TRUE(std::filesystem::is_directory(folder / "song.mp3"));
             EXPECT_EQ(ReadFileBytes((folder / "song.mp3" / "inside.mp3").string()), kOriginal);
             EXPECT_FALSE(std::filesystem::exists(folder / "song-old.mp3"));
         },
         false, [](const std::string& song) { return kUnreadable + song; }, "is a folder"},
        {"a FIFO",
         [](const std::filesystem::path& folder) { ASSERT_EQ(::mkfifo((folder / "song.mp3").c_str(), 0644), 0); },
         [](const std::filesystem::path& folder) {
             EXPECT_TRUE(std::filesystem::is_fifo(folder / "song.mp3"));
             EXPECT_FALSE(std::filesystem::exists(folder / "song-old.mp3"));
         },
         false, [](const std::string& song) { return kUnreadable + song; }, "not a regular file"},
    };
}

TEST(LyricsRefusals, TheWindowProgramRefusesWhatItCannotRewriteAndTouchesNothing) {
    for (const Situation& situation : Situations()) {
        for (bool remove : {false, true}) {
            SCOPED_TRACE(std::string(situation.name) + (remove ? ", removal" : ", write"));
            MainDialogHarness h;
            situation.make(h.dir.path());
            const std::string song = h.File("song.mp3");
            h.WriteListFile(song + "\r\n");
            std::vector<MessageBoxRecord> boxes;
            h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
            if (situation.dialogOpens) {
                h.ui.Then([&, remove] {
                    ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
                    h.ui.SetText(IDC_LYR_DATA, "replacement");
                    h.ui.Press(remove ? IDC_LYR_REMOVE : IDC_LYR_WRITE);
                });
            }
            h.ui.Then([&] {
                EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
                boxes = h.BoxesCaptioned("vorlix");
            });
            EXPECT_EQ(h.Run(), 0);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, situation.message(song));
            EXPECT_EQ(boxes[0].ownerTemplate, situation.dialogOpens ? "LYRICS" : "VORLIX_JP");
            situation.check(h.dir.path());
        }
    }
}

TEST(LyricsRefusals, TheCommandLineRefusesWhatItCannotRewriteAndTouchesNothing) {
    for (const Situation& situation : Situations()) {
        for (const char* command : {"lyrics --set LYR replacement song.mp3", "lyrics --remove song.mp3"}) {
            SCOPED_TRACE(std::string(situation.name) + ": " + command);
            TempDir dir;
            situation.make(dir.path());
            const CliRun run = RunCliIn(dir.path(), VORLIX_CLI_PATH, command);
            EXPECT_EQ(run.status, 1);
            const std::string& said = run.err;
            EXPECT_NE(said.find("song.mp3: "), std::string::npos) << said;
            EXPECT_NE(said.find(situation.cliSays), std::string::npos) << said;
            situation.check(dir.path());
        }
    }
}

// tag and lyrics never make a file where there was none, and never change
// a folder or a FIFO, also when only showing.
TEST(TagRefusals, TheCommandLineCreatesAndChangesNothingThatIsNotARegularFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "album.mp3");
    ASSERT_EQ(::mkfifo(dir.File("pipe.mp3").c_str(), 0644), 0);
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"tag missing.mp3 --title X", "No such file or directory"},
        {"tag missing.mp3", "No such file or directory"},
        {"tag album.mp3 --title X", "is a folder"},
        {"tag pipe.mp3 --title X", "not a regular file"},
        {"lyrics missing.mp3", "No such file or directory"},
        {"lyrics --set LYR x missing.mp3", "No such file or directory"},
        {"lyrics album.mp3", "is a folder"},
        {"lyrics --set LYR x album.mp3", "is a folder"},
        {"lyrics --remove pipe.mp3", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = RunCliIn(dir.path(), VORLIX_CLI_PATH, c.arguments);
        EXPECT_EQ(run.status, 1);
        const std::string& said = run.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"album.mp3", "pipe.mp3"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "album.mp3"));
        EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe.mp3"));
    }
}

// The reads the opening of each dialog makes, counted on the file.
std::uint64_t ReadsOfOpening(bool lyrics, const std::string& path) {
    FileFaults counter;
    ReadId3v1Tag(path.c_str(), FileAccess{&counter});
    if (lyrics) ReadLyrics3Tag(path.c_str(), FileAccess{&counter});
    return counter.Calls(FaultCall::Read);
}

// A read error at any read of the opening, a folder, a FIFO: the box names
// the file and neither dialog opens.
TEST(DialogsRefuseToOpen, OnAFileThatCannotBeRead) {
    for (bool lyrics : {false, true}) {
        const int button = lyrics ? IDC_MAIN_LYRICS : IDC_MAIN_TAG_EDIT;
        struct Attempt {
            std::string what;
            std::uint64_t failingRead;   // 0: the name is not a file
            std::function<void(const std::string& song)> make;
        };
        std::vector<Attempt> attempts;
        {
            TempDir probe;
            WriteFileBytes(probe.File("song.mp3"), kOriginal);
            const std::uint64_t reads = ReadsOfOpening(lyrics, probe.File("song.mp3"));
            ASSERT_GT(reads, lyrics ? 2u : 0u);
            for (std::uint64_t n = 1; n <= reads; ++n) {
                attempts.push_back({"read " + std::to_string(n) + " fails", n,
                                    [](const std::string& song) { WriteFileBytes(song, kOriginal); }});
            }
        }
        attempts.push_back({"a folder", 0, [](const std::string& song) { std::filesystem::create_directory(song); }});
        attempts.push_back(
            {"a FIFO", 0, [](const std::string& song) { ASSERT_EQ(::mkfifo(song.c_str(), 0644), 0); }});
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(std::string(lyrics ? "lyrics dialog, " : "tag editor, ") + attempt.what);
            MainDialogHarness h;
            const std::string song = h.File("song.mp3");
            attempt.make(song);
            h.WriteListFile(song + "\r\n");
            h.ui.Then([&] {
                FileFaults faults(FaultPoint{FaultCall::Read, attempt.failingRead, FaultEffect::Fail, EIO});
                const MainDialogHarness::Faults scope(h, faults);
                h.ui.Press(button);
                EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP") << "the dialog did not open";
            });
            EXPECT_EQ(h.Run(), 0);
            ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
            EXPECT_EQ(h.ui.MessageBoxes()[0].text, kUnreadable + song);
            EXPECT_EQ(h.ui.MessageBoxes()[0].caption, "vorlix");
            EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "VORLIX_JP");
            if (attempt.failingRead != 0) {
                EXPECT_EQ(ReadFileBytes(song), kOriginal);
            }
            EXPECT_FALSE(std::filesystem::exists(h.File("song-old.mp3")));
        }
    }
}

// Room for 100 of the 128 bytes: the torn tag is taken back, the editor says
// that it wrote nothing, and with room again the same write appends the tag.
TEST(TornTag, AFullDiskLeavesTheFileAsItWasAndSaysSo) {
    const Bytes untagged = FrameLikeBytes(2000, 5);
    MainDialogHarness h;
    const std::string song = h.File("song.mp3");
    WriteFileBytes(song, untagged);
    h.WriteListFile(song + "\r\n");
    for (const std::int64_t room : {std::int64_t{100}, std::int64_t{0}, std::int64_t{127}, std::int64_t{-1}}) {
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
        h.ui.Then([&, room] {
            SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
            ASSERT_EQ(h.ui.CurrentTemplate(), "MP3TAG");
            const std::size_t boxesBefore = h.ui.MessageBoxes().size();
            h.ui.SetText(IDC_TAG_TITLE, "new title");
            {
                FileFaults disk;
                disk.SetSpaceLeft(room);
                const MainDialogHarness::Faults full(h, disk);
                h.ui.Press(IDC_TAG_WRITE);
            }
            const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
            if (room >= 0) {
                EXPECT_EQ(ReadFileBytes(song), untagged);
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, kTagNotWritten + song);
                EXPECT_EQ(boxes[0].ownerTemplate, "MP3TAG");
            } else {
                EXPECT_EQ(ReadFileBytes(song), Concat({untagged, Id3v1TagBytes("new title", 0)}));
                EXPECT_TRUE(boxes.empty());
            }
        });
    }
    EXPECT_EQ(h.Run(), 0);

    // The operation itself names the full disk.
    Id3v1Tag tag;
    tag.SetFields("t", "", "", "", "", 0, 0);
    FileFaults disk;
    disk.SetSpaceLeft(100);
    const InPlaceResult written = WriteId3v1Tag(song.c_str(), tag, FileAccess{&disk});
    EXPECT_TRUE(written.Cause().IsNoSpace());
    ASSERT_TRUE(written.failure);
    EXPECT_EQ(written.failure->step, FailureStep::Write);
    EXPECT_EQ(ReadFileBytes(song).size(), untagged.size() + 128);
}

}   // namespace
}   // namespace vorlix
