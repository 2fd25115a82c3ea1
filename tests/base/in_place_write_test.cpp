#include "base/in_place_write.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "base/rewrite_lock.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Concat;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The names in the folder other than the file's own.
std::vector<std::string> OthersIn(const TempDir& dir, const std::string& own = "song.mp3") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename() != own) names.push_back(entry.path().filename());
    }
    return names;
}

// How many journals the folder holds.
std::size_t JournalsIn(const TempDir& dir) {
    std::size_t count = 0;
    for (const std::string& name : OthersIn(dir)) count += IsJournalName(name.c_str());
    return count;
}

struct Write {
    const char* name;
    std::vector<std::pair<std::uint64_t, Bytes>> ranges;
};

// A 300-byte file and writes of the kinds a tag makes: over its end, after
// it, over its start and after it at once, and ranges that overlap.
const Bytes kOld = PatternBytes(300);
const Write kWrites[] = {
    {"over the end", {{172, Bytes(128, 'T')}}},
    {"after the end", {{300, Bytes(128, 'T')}}},
    {"over the start and after the end", {{0, BytesOf("ID3")}, {300, Bytes(128, 'T')}}},
    {"overlapping, one past the end", {{250, Bytes(100, 'a')}, {260, Bytes(20, 'b')}}},
};

Bytes Expected(const Write& write) {
    Bytes bytes = kOld;
    for (const auto& [offset, put] : write.ranges) {
        if (bytes.size() < offset + put.size()) bytes.resize(offset + put.size());
        std::copy(put.begin(), put.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return bytes;
}

std::vector<ByteRange> RangesOf(const Write& write) {
    std::vector<ByteRange> ranges;
    for (const auto& [offset, put] : write.ranges) ranges.push_back({offset, put});
    return ranges;
}

// What a killed run leaves: a write over the start and after the end,
// stopped after its journal and its first range, the old bytes torn. locked:
// under the lock a writer takes, whose lock file the process leaves.
bool KilledAfterFirstRange(const std::string& path, bool locked = false) {
    const pid_t child = fork();
    if (child == 0) {
        std::optional<RewriteGuard> guard;
        if (locked) guard.emplace(path.c_str());
        FileFaults stop(FaultPoint{FaultCall::Write, 3, FaultEffect::Stop});
        WriteInPlace(path.c_str(), RangesOf(kWrites[2]), guard ? guard->Snapshot() : nullptr, {&stop});
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == kStoppedByFault;
}

TEST(InPlaceWrite, WritesTheRangesAndLeavesNoJournal) {
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        const auto snapshot = SnapshotOf(path.c_str());
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(WriteInPlace(path.c_str(), RangesOf(write), &*snapshot).Done());
        EXPECT_EQ(ReadFileBytes(path), Expected(write));
        EXPECT_TRUE(OthersIn(dir).empty());
    }
}

TEST(InPlaceWrite, AFileChangedSinceItWasReadIsNotWritten) {
    struct Change {
        const char* name;
        void (*make)(const std::string& path);
    };
    const Change changes[] = {
        {"replaced by a rename", [](const std::string& path) {
             WriteFileBytes(path + ".other", BytesOf("another file"));
             std::filesystem::rename(path + ".other", path);
         }},
        {"grown", [](const std::string& path) { WriteFileBytes(path, Concat({kOld, BytesOf("more")})); }},
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 200); }},
        {"written, same size", [](const std::string& path) {
             Bytes other = kOld;
             other[5] ^= 1;
             WriteFileBytes(path, other);
             // A later time than any the write could share with the snapshot's.
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        const auto snapshot = SnapshotOf(path.c_str());
        ASSERT_TRUE(snapshot);
        change.make(path);
        const Bytes changed = ReadFileBytes(path);
        const InPlaceResult result = WriteInPlace(path.c_str(), RangesOf(kWrites[0]), &*snapshot);
        EXPECT_EQ(result.outcome, InPlaceOutcome::Changed);
        EXPECT_EQ(result.failure, ChangedSinceRead(path));
        EXPECT_EQ(ReadFileBytes(path), changed);
        EXPECT_TRUE(OthersIn(dir).empty());
    }
}

// The journal's and the file's writes, failing one by one or with the disk
// filling after each number of bytes: the file is as it was, with its size.
TEST(InPlaceWrite, AFailedWritePutsTheOldBytesBack) {
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        FileFaults counter;
        ASSERT_TRUE(WriteInPlace(path.c_str(), RangesOf(write), nullptr, {&counter}).Done());
        const std::uint64_t writes = counter.Calls(FaultCall::Write);
        const std::uint64_t reads = counter.Calls(FaultCall::Read);
        ASSERT_GE(writes, 1 + write.ranges.size());   // the journal, then the ranges
        std::vector<FileFaults> faults;
        for (std::uint64_t n = 1; n <= writes; ++n) faults.emplace_back(FaultPoint{FaultCall::Write, n});
        for (std::uint64_t n = 1; n <= reads; ++n) faults.emplace_back(FaultPoint{FaultCall::Read, n});
        for (std::int64_t space : {0, 10, 200, 400, 700}) faults.emplace_back().SetSpaceLeft(space);
        for (std::size_t i = 0; i < faults.size(); ++i) {
            SCOPED_TRACE("fault " + std::to_string(i));
            WriteFileBytes(path, kOld);
            const InPlaceResult result = WriteInPlace(path.c_str(), RangesOf(write), nullptr, {&faults[i]});
            if (result.Done()) {   // a limit that the whole write fits in
                EXPECT_EQ(ReadFileBytes(path), Expected(write));
            } else {
                EXPECT_EQ(result.outcome, InPlaceOutcome::Failed);
                ASSERT_TRUE(result.failure);
                EXPECT_TRUE(result.Cause());
                EXPECT_EQ(result.failure->file, path);
                EXPECT_EQ(ReadFileBytes(path), kOld);
            }
            EXPECT_TRUE(OthersIn(dir).empty());
        }
    }
}

// The bytes a caller read after its snapshot go to the journal as given:
// nothing is read again, and a write that fails puts exactly them back.
// Without a snapshot they are not trusted, and read.
TEST(InPlaceWrite, JournalsTheOldBytesTheCallerReadWithoutReadingThemAgain) {
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        std::vector<Bytes> olds;
        for (const auto& [offset, put] : write.ranges) {
            const std::size_t end = std::min<std::size_t>(kOld.size(), offset + put.size());
            olds.emplace_back(kOld.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(offset, end)),
                              kOld.begin() + static_cast<std::ptrdiff_t>(end));
        }
        std::vector<ByteRange> ranges = RangesOf(write);
        for (std::size_t i = 0; i < ranges.size(); ++i) ranges[i].before = olds[i];
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        const auto snapshot = SnapshotOf(path.c_str());
        ASSERT_TRUE(snapshot);
        FileFaults counter;
        ASSERT_TRUE(WriteInPlace(path.c_str(), ranges, &*snapshot, {&counter}).Done());
        EXPECT_EQ(ReadFileBytes(path), Expected(write));

        // The last range's write fails: every range before it is put back from the journal.
        WriteFileBytes(path, kOld);
        const auto again = SnapshotOf(path.c_str());
        ASSERT_TRUE(again);
        FileFaults failing(FaultPoint{FaultCall::Write, counter.Calls(FaultCall::Write)});
        EXPECT_EQ(WriteInPlace(path.c_str(), ranges, &*again, {&failing}).outcome, InPlaceOutcome::Failed);
        EXPECT_EQ(ReadFileBytes(path), kOld);
        EXPECT_TRUE(OthersIn(dir).empty());

        // Without the caller's copy the old bytes are read, and only they
        // are read beyond what the write with it read (the bytes before the
        // last range, which show a cut).
        FileFaults unsure;
        ASSERT_TRUE(WriteInPlace(path.c_str(), ranges, nullptr, {&unsure}).Done());
        EXPECT_EQ(ReadFileBytes(path), Expected(write));
        std::size_t oldBytes = 0;
        for (const Bytes& old : olds) oldBytes += old.size();
        EXPECT_EQ(unsure.BytesRead(), counter.BytesRead() + oldBytes);
    }
}

// Killed at each write (the journal's first), then the next run recovers:
// the file holds its old bytes or its new ones, whole, and no journal is left.
TEST(InPlaceWrite, AKilledWriteIsUndoneByTheNextRun) {
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        FileFaults counter;
        ASSERT_TRUE(WriteInPlace(path.c_str(), RangesOf(write), nullptr, {&counter}).Done());
        int undone = 0;
        for (std::uint64_t n = 1; n <= counter.Calls(FaultCall::Write); ++n) {
            SCOPED_TRACE("killed at write " + std::to_string(n));
            WriteFileBytes(path, kOld);
            const pid_t child = fork();
            if (child == 0) {
                FileFaults stop(FaultPoint{FaultCall::Write, n, FaultEffect::Stop});
                WriteInPlace(path.c_str(), RangesOf(write), nullptr, {&stop});
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), kStoppedByFault);
            const RecoveryResult recovered = RecoverInPlaceWrites(path.c_str());
            EXPECT_TRUE(recovered.Ok());
            undone += recovered.undone;
            EXPECT_EQ(ReadFileBytes(path), kOld);
            EXPECT_TRUE(OthersIn(dir).empty());
        }
        // Every kill after the journal was whole left one to undo.
        EXPECT_EQ(undone, static_cast<int>(counter.Calls(FaultCall::Write)) - 1);
    }
}

// A journal that a killed run left, over a file that then had each of these
// done to it.
TEST(InPlaceWrite, RecoveryActsOnlyOnTheFileItsJournalNames) {
    struct Case {
        const char* name;
        void (*after)(const std::string& path);
        bool undone;       // the old bytes are back
        bool journalKept;  // left for another file
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, true, false},
        {"written over by another program", [](const std::string& path) {
             WriteFileBytes(path, Concat({kOld, Bytes(128, 'X')}));
         }, false, false},
        // No file of the folder is the one the journal names: it can never be rolled back.
        {"replaced by another file", [](const std::string& path) {
             WriteFileBytes(path + ".other", kOld);
             std::filesystem::rename(path + ".other", path);
         }, false, false},
        {"renamed within the folder, another file under its name", [](const std::string& path) {
             std::filesystem::rename(path, path + ".moved");
             WriteFileBytes(path, kOld);
         }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        ASSERT_TRUE(KilledAfterFirstRange(path));
        ASSERT_EQ(OthersIn(dir).size(), 1u);
        c.after(path);
        const Bytes before = ReadFileBytes(path);
        const RecoveryResult recovered = RecoverInPlaceWrites(path.c_str());
        EXPECT_TRUE(recovered.Ok());
        EXPECT_EQ(recovered.undone, c.undone ? 1 : 0);
        EXPECT_EQ(ReadFileBytes(path), c.undone ? kOld : before);
        EXPECT_EQ(JournalsIn(dir), c.journalKept ? 1u : 0u);
    }
}

// A journal a killed run left, and then its file went: the journal goes at
// the next run on any file of the folder, unless the file is still there
// under another name (then a run on that name undoes the write).
TEST(InPlaceWrite, AJournalOfAFileTheFolderNoLongerHoldsIsRemoved) {
    struct Case {
        const char* name;
        const char* movedTo;   // the file's name after, in the folder; null: none
    };
    const Case cases[] = {
        {"removed", nullptr},
        {"moved to another folder", nullptr},
        {"renamed within the folder", "renamed.mp3"},
        {"linked under another name, then removed", "linked.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        const std::string other = dir.File("other.mp3");
        WriteFileBytes(path, kOld);
        WriteFileBytes(other, kOld);
        ASSERT_TRUE(KilledAfterFirstRange(path));
        ASSERT_EQ(OthersIn(dir).size(), 2u);   // other.mp3 and the journal
        const std::string name = c.name;
        if (name == "removed") std::filesystem::remove(path);
        if (name == "moved to another folder") {
            std::filesystem::create_directory(dir.File("away"));
            std::filesystem::rename(path, dir.File("away/song.mp3"));
        }
        if (name == "renamed within the folder") std::filesystem::rename(path, dir.File(c.movedTo));
        if (name == "linked under another name, then removed") {
            std::filesystem::create_hard_link(path, dir.File(c.movedTo));
            std::filesystem::remove(path);
        }
        const RecoveryResult byOther = RecoverInPlaceWrites(other.c_str());
        EXPECT_TRUE(byOther.Ok());
        EXPECT_EQ(byOther.undone, 0);
        EXPECT_EQ(ReadFileBytes(other), kOld);
        EXPECT_EQ(JournalsIn(dir), c.movedTo != nullptr ? 1u : 0u);
        if (c.movedTo == nullptr) continue;
        const std::string moved = dir.File(c.movedTo);
        const RecoveryResult byMoved = RecoverInPlaceWrites(moved.c_str());
        EXPECT_TRUE(byMoved.Ok());
        EXPECT_EQ(byMoved.undone, 1);
        EXPECT_EQ(ReadFileBytes(moved), kOld);
        EXPECT_EQ(OthersIn(dir, "other.mp3"), (std::vector<std::string>{c.movedTo}));
    }
}

TEST(InPlaceWrite, AJournalCutShortIsRemovedAndTheFileLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteFileBytes(path, kOld);
    // The name of a journal of a process that has ended, holding half a journal.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string journal = dir.File(".vorlix-journal-" + std::to_string(child) + "-0123456789abcdef");
    WriteFileBytes(journal, BytesOf("VORLXJN1 half"));
    ASSERT_TRUE(IsJournalName(std::filesystem::path(journal).filename().c_str()));
    EXPECT_TRUE(RecoverInPlaceWrites(path.c_str()).Ok());
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_TRUE(OthersIn(dir).empty());
}

TEST(RewriteLock, OneWriterAtATime) {
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteFileBytes(path, kOld);
    {
        RewriteLock first(path.c_str());
        ASSERT_TRUE(first.Held());
        // A name that differs in the case of its letters is the same file on Windows.
        const RewriteLock second(dir.File("SONG.mp3").c_str(), 50);
        EXPECT_EQ(second.Outcome(), LockOutcome::InUse);
        const RewriteLock other(dir.File("other.mp3").c_str(), 50);
        EXPECT_TRUE(other.Held());
        first.Release();
        const RewriteLock third(path.c_str(), 50);
        EXPECT_TRUE(third.Held());
    }
    EXPECT_TRUE(OthersIn(dir).empty());   // no lock file stays
}

TEST(RewriteLock, ALockFileOfAKilledRunIsTakenAndRemoved) {
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteFileBytes(path, kOld);
    const pid_t child = fork();
    if (child == 0) {
        RewriteLock held(path.c_str());
        _exit(held.Held() ? 0 : 1);   // ends holding it: no release
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(OthersIn(dir).size(), 1u);
    {
        const RewriteLock next(path.c_str(), 50);
        EXPECT_TRUE(next.Held());
    }
    EXPECT_TRUE(OthersIn(dir).empty());
}

// A reader of many files looks at each folder once. What a writer killed
// after that look left is undone all the same (its lock file stays behind
// with its journal), and so is a journal without its lock file from before
// the look; a lock file made afresh in a clean folder leaves nothing to undo.
TEST(RewriteGuard, AReaderUndoesWhatKilledWritersLeftLookingOnceAFolder) {
    for (const bool lockFileLeft : {true, false}) {
        SCOPED_TRACE(lockFileLeft ? "the killed writer's lock file left" : "its lock file removed");
        TempDir dir;
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, kOld);
        WriteFileBytes(dir.File("other.mp3"), kOld);
        FolderLooks looks;
        // The folder looked at while it is clean.
        EXPECT_TRUE(RewriteGuard(dir.File("other.mp3").c_str(), looks).Ready());
        ASSERT_TRUE(KilledAfterFirstRange(path, true));
        ASSERT_NE(ReadFileBytes(path), kOld);
        if (!lockFileLeft) std::filesystem::remove(LockNameFor(path.c_str()));
        ASSERT_EQ(OthersIn(dir, "song.mp3").size(), lockFileLeft ? 3u : 2u);   // other.mp3, the journal, the lock file
        {
            FolderLooks fresh;
            const RewriteGuard reader(path.c_str(), lockFileLeft ? looks : fresh);
            EXPECT_TRUE(reader.Ready());
            EXPECT_EQ(ReadFileBytes(path), kOld);
        }
        EXPECT_EQ(OthersIn(dir, "song.mp3"), (std::vector<std::string>{"other.mp3"}));
        // Nothing left: no lock taken, no lock file made, no snapshot (a reader writes nothing).
        const RewriteGuard clean(path.c_str(), looks);
        EXPECT_TRUE(clean.Ready());
        EXPECT_FALSE(clean.Snapshot());
        EXPECT_EQ(OthersIn(dir, "song.mp3"), (std::vector<std::string>{"other.mp3"}));
    }
}

// A killed writer's journal beside a file that a live writer now holds: a
// reader never undoes it without the lock. It waits, then goes on (InUse);
// once the lock is free, the next reader undoes the killed write.
TEST(RewriteGuard, AReaderUndoesNothingWhileALiveWriterHoldsTheLock) {
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteFileBytes(path, kOld);
    ASSERT_TRUE(KilledAfterFirstRange(path));
    const Bytes torn = ReadFileBytes(path);
    ASSERT_NE(torn, kOld);
    {
        const RewriteLock live(path.c_str());
        ASSERT_TRUE(live.Held());
        FolderLooks looks;
        const RewriteGuard reader(path.c_str(), looks, 50);
        EXPECT_EQ(reader.Outcome(), GuardOutcome::InUse);
        EXPECT_EQ(ReadFileBytes(path), torn);
        EXPECT_EQ(OthersIn(dir).size(), 2u);   // the journal and the live writer's lock file
    }
    FolderLooks looks;
    EXPECT_TRUE(RewriteGuard(path.c_str(), looks).Ready());
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_TRUE(OthersIn(dir).empty());
}

TEST(RewriteLock, AFolderThatTakesNoFileFailsWithItsReason) {
    const RewriteLock lock("/nonexistent-folder-of-vorlix/song.mp3", 50);
    EXPECT_EQ(lock.Outcome(), LockOutcome::Failed);
    ASSERT_TRUE(lock.FailureRecord());
    EXPECT_EQ(lock.FailureRecord()->step, FailureStep::Create);
    EXPECT_EQ(lock.FailureRecord()->file, LockNameFor("/nonexistent-folder-of-vorlix/song.mp3"));
    EXPECT_TRUE(lock.FailureRecord()->cause.IsMissing());
    // The guard stops there, with the lock's record, and takes no snapshot.
    const RewriteGuard guard("/nonexistent-folder-of-vorlix/song.mp3", 50);
    EXPECT_EQ(guard.Outcome(), GuardOutcome::LockFailed);
    EXPECT_EQ(guard.FailureRecord(), lock.FailureRecord());
    EXPECT_EQ(guard.Snapshot(), nullptr);
}

TEST(RewriteLock, ANamelessFileFailsToOpenWithNoLockFile) {
    const RewriteLock lock("", 50);
    EXPECT_EQ(lock.Outcome(), LockOutcome::Failed);
    ASSERT_TRUE(lock.FailureRecord());
    EXPECT_EQ(lock.FailureRecord()->step, FailureStep::Open);
    EXPECT_TRUE(lock.FailureRecord()->file.empty());
    EXPECT_TRUE(lock.FailureRecord()->cause.IsMissing());
}

}   // namespace
}   // namespace vorlix
