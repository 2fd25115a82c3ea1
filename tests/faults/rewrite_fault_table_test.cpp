// The rewrites of a user's file (an ID3v1 tag written, a Lyrics3 field
// written, the tags removed) under a fault at every read, write, seek and
// query of an open file they make, one fault per run: each run either ends as it should (reported
// done) or leaves every file as it was (reported failed). And a kill at
// every call, then the same command again: the original is under the file's
// name or the backup name after the kill, and the second run ends as it should.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "base/path_buffer.h"
#include "base/rewrite_lock.h"
#include "fault_support.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "lyrics3/lyrics3_tag.h"
#include "lyrics3/lyrics_file.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

enum class Operation { TagWrite, LyricsWrite, LyricsRemoval };

// The calls both front ends make: the file's guard (its lock, and what a
// killed run left undone or finished), the reads of the file (a failed one
// refuses the command), then the write or rewrite. Gives whether it reported done.
bool RunOperation(Operation operation, const std::string& path, FileAccess access = {}) {
    const RewriteGuard guard(path.c_str());
    if (!guard.Ready()) return false;
    PathBuffer file;
    file.Assign(path);
    const Id3v1Read id3Read = ReadId3v1Tag(file.c_str(), access);
    if (id3Read.error) return false;
    Id3v1Tag id3v1 = id3Read.tag;
    if (operation == Operation::TagWrite) {
        const std::string artist = id3v1.artist, album = id3v1.album, year = id3v1.year, comment = id3v1.comment;
        id3v1.SetFields("new title", artist.c_str(), album.c_str(), year.c_str(), comment.c_str(), id3v1.genre[0],
                        id3v1.track);
        return WriteId3v1Tag(file.c_str(), id3v1, access, guard.Snapshot()).Done();
    }
    auto tag = std::make_unique<Lyrics3Tag>();
    if (tag->Merge(ReadLyrics3Tag(file.c_str(), access)).error) return false;
    PathBuffer backup;
    MakeBackupName(file.c_str(), backup);
    if (operation == Operation::LyricsWrite) {
        return WriteLyricsField(file, backup, *tag, id3v1, "LYR", "new words", 9, access).outcome == LyricsFileOutcome::Done;
    }
    return RemoveLyricsTags(file, backup, *tag, access).outcome == LyricsFileOutcome::Done;
}

const Bytes kAudio = FrameLikeBytes(150000, 7);   // more than two blocks of the copy
const Bytes kOldBackup = BytesOf("a backup of an earlier rewrite");
const Bytes kLyricsTag = Version2Tag({{"LYR", "words"}, {"EAR", "artist"}});
const Bytes kNewLyricsTag = Version2Tag(BuiltIns({{"LYR", "new words"}, {"EAR", "artist"}}));

struct Case {
    const char* name;
    Operation operation;
    Bytes original;
    Bytes rewritten;
    bool backsUp;   // the original goes to the backup name
};

const Case kCases[] = {
    {"tag over a tag", Operation::TagWrite, Concat({kAudio, kLyricsTag, Id3v1TagBytes("title", 12)}),
     Concat({kAudio, kLyricsTag, Id3v1TagBytes("new title", 12)}), false},
    {"tag appended", Operation::TagWrite, Concat({kAudio, kLyricsTag}),
     Concat({kAudio, kLyricsTag, Id3v1TagBytes("new title", 0)}), false},
    {"lyrics write", Operation::LyricsWrite, Concat({kAudio, kLyricsTag, Id3v1TagBytes("title", 12)}),
     Concat({kAudio, kNewLyricsTag, Id3v1TagBytes("title", 12)}), true},
    {"lyrics removal", Operation::LyricsRemoval, Concat({kAudio, kLyricsTag, Id3v1TagBytes("title", 12)}), kAudio, true},
};

class RewriteFaults : public ::testing::Test {
protected:
    std::string Song() const { return dir.File("song.mp3"); }

    // The folder as a case starts: the song, and an older backup when asked.
    void SetUpFolder(const Case& c, bool olderBackup) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
        WriteFileBytes(Song(), c.original);
        if (olderBackup) WriteFileBytes(dir.File("song-old.mp3"), kOldBackup);
    }
    FolderContents Before(const Case& c, bool olderBackup) const {
        FolderContents contents = {{"song.mp3", c.original}};
        if (olderBackup) contents["song-old.mp3"] = kOldBackup;
        return contents;
    }
    FolderContents After(const Case& c, bool olderBackup) const {
        FolderContents contents = {{"song.mp3", c.rewritten}};
        if (c.backsUp) {
            contents["song-old.mp3"] = c.original;
        } else if (olderBackup) {
            contents["song-old.mp3"] = kOldBackup;
        }
        return contents;
    }
    // Whether one of the two names holds the original.
    bool OriginalKept(const Case& c) const {
        return ReadFileBytes(Song()) == c.original || ReadFileBytes(dir.File("song-old.mp3")) == c.original;
    }

    TempDir dir;
    int points = 0;
    int wrongSuccesses = 0;
    int wrongFailures = 0;
    int originalsLost = 0;
};

TEST_F(RewriteFaults, EveryFailedReadOrWriteLeavesTheFilesAsTheyWereOrEndsAsAsked) {
    for (const Case& c : kCases) {
        for (bool olderBackup : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (olderBackup ? ", an older backup there" : ""));
            SetUpFolder(c, olderBackup);
            FileFaults counter;
            bool done = RunOperation(c.operation, Song(), FileAccess{&counter});
            ASSERT_TRUE(done);
            ASSERT_EQ(ContentsOf(dir.path()), After(c, olderBackup));
            const std::uint64_t reads = counter.Calls(FaultCall::Read);
            const std::uint64_t writes = counter.Calls(FaultCall::Write);
            const std::uint64_t seeks = counter.Calls(FaultCall::Seek);
            const std::uint64_t stats = counter.Calls(FaultCall::Stat);
            ASSERT_GT(reads, 0u);
            ASSERT_GT(writes, 0u);

            struct Fault {
                FaultCall call;
                std::uint64_t count;
                int error;
            };
            for (const Fault& fault :
                 {Fault{FaultCall::Read, reads, EIO}, Fault{FaultCall::Write, writes, EIO},
                  Fault{FaultCall::Write, writes, ENOSPC}, Fault{FaultCall::Seek, seeks, EIO},
                  Fault{FaultCall::Stat, stats, EIO}}) {
                for (std::uint64_t n = 1; n <= fault.count; ++n) {
                    static constexpr const char* kCallNames[] = {"read ", "write ", "seek ", "fstat "};
                    SCOPED_TRACE(kCallNames[static_cast<int>(fault.call)] + std::to_string(n) + " fails with " +
                                 std::to_string(fault.error));
                    SetUpFolder(c, olderBackup);
                    FileFaults faults(FaultPoint{fault.call, n, FaultEffect::Fail, fault.error});
                    done = RunOperation(c.operation, Song(), FileAccess{&faults});
                    ++points;
                    const FolderContents now = ContentsOf(dir.path());
                    if (done && now != After(c, olderBackup)) ++wrongSuccesses;
                    if (!done && now != Before(c, olderBackup)) ++wrongFailures;
                    if (!OriginalKept(c) && now != After(c, olderBackup)) ++originalsLost;
                    EXPECT_EQ(now, done ? After(c, olderBackup) : Before(c, olderBackup)) << "reported done: " << done;
                }
            }
        }
    }
    std::printf("fault points tried: %d; success with wrong files: %d; failures that changed files: %d; "
                "originals lost: %d\n",
                points, wrongSuccesses, wrongFailures, originalsLost);
    EXPECT_EQ(wrongSuccesses, 0);
    EXPECT_EQ(wrongFailures, 0);
    EXPECT_EQ(originalsLost, 0);
}

// Runs the operation in a child that the fault layer stops at call n, as a
// kill would; gives whether the child was stopped there.
bool StoppedAt(Operation operation, const std::string& path, FaultCall call, std::uint64_t n) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        FileFaults faults(FaultPoint{call, n, FaultEffect::Stop, 0});
        RunOperation(operation, path, FileAccess{&faults});
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kStoppedByFault;
}

TEST_F(RewriteFaults, AKillAtAnyCallKeepsTheOriginalAndTheSameCommandAgainEndsAsAsked) {
    for (const Case& c : kCases) {
        for (bool olderBackup : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (olderBackup ? ", an older backup there" : ""));
            SetUpFolder(c, olderBackup);
            FileFaults counter;
            ASSERT_TRUE(RunOperation(c.operation, Song(), FileAccess{&counter}));
            for (const FaultCall call : {FaultCall::Read, FaultCall::Write}) {
                for (std::uint64_t n = 1; n <= counter.Calls(call); ++n) {
                    SCOPED_TRACE(std::string("killed at ") + (call == FaultCall::Read ? "read " : "write ") +
                                 std::to_string(n));
                    SetUpFolder(c, olderBackup);
                    ASSERT_TRUE(StoppedAt(c.operation, Song(), call, n));
                    ++points;
                    if (!OriginalKept(c)) ++originalsLost;
                    EXPECT_TRUE(OriginalKept(c));
                    // What the killed run left of its own goes; the user's files are as they were.
                    EXPECT_TRUE(RunOperation(c.operation, Song()));
                    EXPECT_EQ(ContentsOf(dir.path()), After(c, olderBackup));
                }
            }
        }
    }
    std::printf("kill points tried: %d; originals lost: %d\n", points, originalsLost);
    EXPECT_EQ(originalsLost, 0);
}

}   // namespace
}   // namespace vorlix
