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
#include <cstring>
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
    if (id3Read.failure) return false;
    Id3v1Tag id3v1 = id3Read.tag;
    if (operation == Operation::TagWrite) {
        const std::string artist = id3v1.artist, album = id3v1.album, year = id3v1.year, comment = id3v1.comment;
        id3v1.SetFields("new title", artist.c_str(), album.c_str(), year.c_str(), comment.c_str(), id3v1.genre[0],
                        id3v1.track);
        return WriteId3v1Tag(file.c_str(), id3v1, access, guard.Snapshot()).Done();
    }
    auto tag = std::make_unique<Lyrics3Tag>();
    if (tag->Merge(ReadLyrics3Tag(file.c_str(), access)).failure) return false;
    PathBuffer backup;
    MakeBackupName(file.c_str(), backup);
    if (operation == Operation::LyricsWrite) {
        return WriteLyricsField(file, backup, *tag, id3v1, "LYR", "new words", 9, access, guard.Snapshot()).outcome ==
               LyricsFileOutcome::Done;
    }
    return RemoveLyricsTags(file, backup, *tag, access, guard.Snapshot()).outcome == LyricsFileOutcome::Done;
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

// Another program replaces the file (a rename over it), cuts it short or
// appends to it just before each read, write, seek and query of a rewrite,
// and the disk fills after each of a few byte counts. A rewrite that
// reports done has made what it makes of the file as it was before the
// change (then changed) or of the changed file; one that reports a failure
// has renamed and written nothing.
TEST_F(RewriteFaults, AFileChangedDuringTheRewriteOrAShortWriteIsNeverTakenForTheFileRead) {
    enum class Change { Replaced, CutShort, Grown };
    const auto change = [this](Change kind) {
        if (kind == Change::Replaced) {
            WriteFileBytes(dir.File("other"), Concat({FrameLikeBytes(5000, 9), Id3v1TagBytes("other", 3)}));
            std::filesystem::rename(dir.File("other"), Song());
        } else if (kind == Change::CutShort) {
            std::filesystem::resize_file(Song(), kAudio.size() / 2);
        } else {
            WriteFileBytes(Song(), Concat({ReadFileBytes(Song()), FrameLikeBytes(3000, 8)}));
        }
    };
    int meddled = 0;
    int shortWrites = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const Change kind : {Change::Replaced, Change::CutShort, Change::Grown}) {
            SCOPED_TRACE("change " + std::to_string(static_cast<int>(kind)));
            SetUpFolder(c, false);
            change(kind);
            const FolderContents changedOnly = ContentsOf(dir.path());
            ASSERT_TRUE(RunOperation(c.operation, Song()));
            const FolderContents early = ContentsOf(dir.path());
            SetUpFolder(c, false);
            FileFaults counter;
            ASSERT_TRUE(RunOperation(c.operation, Song(), FileAccess{&counter}));
            change(kind);
            const FolderContents late = ContentsOf(dir.path());
            for (const FaultCall call : {FaultCall::Read, FaultCall::Write, FaultCall::Seek, FaultCall::Stat}) {
                for (std::uint64_t n = 1; n <= counter.Calls(call); ++n) {
                    // The write in place itself, after every look: a change
                    // between the last look and it is seen after it and
                    // reported, but a cut that the write grew back, or
                    // bytes appended where the tag then went, cannot be
                    // undone exactly (base/in_place_write.cpp). It may fail
                    // with the file not as the other program left it; it
                    // never reports done with wrong files.
                    const bool inPlace = c.operation == Operation::TagWrite && call == FaultCall::Write &&
                                         n == counter.Calls(FaultCall::Write);
                    SCOPED_TRACE("before call " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(call)));
                    SetUpFolder(c, false);
                    FileFaults faults(FaultPoint{call, n, FaultEffect::Meddle});
                    faults.SetMeddling([&] { change(kind); });
                    const bool done = RunOperation(c.operation, Song(), FileAccess{&faults});
                    ++meddled;
                    const FolderContents now = ContentsOf(dir.path());
                    if (done) {
                        if (now != early && now != late) ++wrongSuccesses;
                        EXPECT_TRUE(now == early || now == late) << "done, but with files of neither order";
                    } else if (!inPlace) {
                        if (now != changedOnly) ++wrongFailures;
                        EXPECT_EQ(now, changedOnly) << "a failure renamed or wrote something";
                    }
                }
            }
        }
        const std::size_t size = c.rewritten.size();
        for (const std::int64_t room : {std::int64_t{0}, std::int64_t{100}, std::int64_t{300},
                                        static_cast<std::int64_t>(size / 2), static_cast<std::int64_t>(size) - 1}) {
            SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
            SetUpFolder(c, false);
            FileFaults disk;
            disk.SetSpaceLeft(room);
            const bool done = RunOperation(c.operation, Song(), FileAccess{&disk});
            ++shortWrites;
            const FolderContents now = ContentsOf(dir.path());
            if (done && now != After(c, false)) ++wrongSuccesses;
            if (!done && now != Before(c, false)) ++wrongFailures;
            EXPECT_EQ(now, done ? After(c, false) : Before(c, false)) << "reported done: " << done;
        }
    }
    std::printf("the file changed at %d points, short writes at %d; success with wrong files: %d; failures that "
                "changed files: %d\n",
                meddled, shortWrites, wrongSuccesses, wrongFailures);
    EXPECT_EQ(wrongSuccesses, 0);
    EXPECT_EQ(wrongFailures, 0);
}

// Two writers at once, each in a process of its own: both changes are in
// the file, or the one that could not have it says so.
TEST_F(RewriteFaults, TwoWritersAtOnceNeverLoseAChangeSilently) {
    const Case& lyrics = kCases[2];
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        SetUpFolder(lyrics, false);
        std::fflush(stdout);
        const auto writer = [&](const char* id, const char* text) {
            const pid_t child = ::fork();
            if (child == 0) {
                const RewriteGuard guard(Song().c_str());
                if (!guard.Ready()) ::_exit(guard.Outcome() == GuardOutcome::InUse ? 3 : 1);
                PathBuffer file;
                file.Assign(Song());
                PathBuffer backup;
                MakeBackupName(file.c_str(), backup);
                auto tag = std::make_unique<Lyrics3Tag>();
                const Id3v1Read id3Read = ReadId3v1Tag(file.c_str());
                if (tag->Merge(ReadLyrics3Tag(file.c_str())).failure) ::_exit(1);
                const auto result = WriteLyricsField(file, backup, *tag, id3Read.tag, id, text,
                                                     static_cast<std::uint32_t>(std::strlen(text)), {},
                                                     guard.Snapshot());
                ::_exit(result.outcome == LyricsFileOutcome::Done ? 0 : 1);
            }
            return child;
        };
        const pid_t first = writer("LYR", "first");
        const pid_t second = writer("INF", "second");
        int firstStatus = 0;
        int secondStatus = 0;
        ::waitpid(first, &firstStatus, 0);
        ::waitpid(second, &secondStatus, 0);
        Lyrics3Tag tag;
        ASSERT_FALSE(tag.Merge(ReadLyrics3Tag(Song().c_str())).failure);
        const auto holds = [&](const char* id, const char* text) {
            const Lyrics3Field* field = tag.FindField(id);
            return field != nullptr && std::string(field->data.get(), field->size) == text;
        };
        // 3: refused as in use, which the front ends say.
        EXPECT_TRUE(WEXITSTATUS(firstStatus) == 3 || (WEXITSTATUS(firstStatus) == 0 && holds("LYR", "first")));
        EXPECT_TRUE(WEXITSTATUS(secondStatus) == 3 || (WEXITSTATUS(secondStatus) == 0 && holds("INF", "second")));
    }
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
