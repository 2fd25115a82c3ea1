#include "base/new_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_faults.h"
#include "base/owned_names.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The names in the folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteAndCommit(const std::string& target, std::string_view text, CommitMode mode) {
    NewFile file(target);
    file.Stream().WriteText(text);
    return file.Commit(mode);
}

TEST(NewFile, TakesItsNameOnlyWhenWholeAndOnlyAsTheModeAllows) {
    TempDir dir;
    const std::string target = dir.File("out.mp3");
    struct Case {
        const char* name;
        bool targetBefore;
        CommitMode mode;
        bool committed;
    };
    const Case cases[] = {
        {"new name, no file", false, CommitMode::NewName, true},
        {"new name, file there", true, CommitMode::NewName, false},
        {"replace, no file", false, CommitMode::Replace, true},
        {"replace, file there", true, CommitMode::Replace, true},
        {"flush if replacing, no file", false, CommitMode::FlushIfReplacing, true},
        {"flush if replacing, file there", true, CommitMode::FlushIfReplacing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target);
        if (c.targetBefore) WriteFileBytes(target, BytesOf("old"));
        EXPECT_EQ(WriteAndCommit(target, "new", c.mode), c.committed);
        EXPECT_EQ(ReadFileBytes(target), BytesOf(c.committed ? "new" : "old"));
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.mp3"}) << "no temporary is left";
    }
}

// A failed write, a recorded failure of the caller and an object dropped
// without a commit all leave the target as it was and no temporary.
TEST(NewFile, AFailureLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.File("list.ini");
    WriteFileBytes(target, BytesOf("old list"));
    {
        FileFaults disk;
        disk.SetSpaceLeft(2);
        NewFile file(target, FileAccess{&disk});
        file.Stream().WriteText("a longer new list");
        EXPECT_FALSE(file.Commit(CommitMode::Replace));
        EXPECT_TRUE(file.Error().IsNoSpace()) << file.Error().Reason();
        EXPECT_FALSE(file.RenameRefused()) << "the data, not the name, failed";
    }
    {
        // Whole on the disk, but the name is taken: only the rename is refused.
        NewFile file(target);
        file.Stream().WriteText("new");
        EXPECT_FALSE(file.Commit(CommitMode::NewName));
        EXPECT_TRUE(file.RenameRefused());
    }
    {
        NewFile file(target);
        file.Stream().WriteText("new");
        file.Fail(FileError{IoErrorCode()});
        EXPECT_FALSE(file.Commit(CommitMode::Replace));
        EXPECT_EQ(file.Error().code, IoErrorCode());
    }
    {
        NewFile file(target);
        file.Stream().WriteText("never committed");
    }
    EXPECT_EQ(ReadFileBytes(target), BytesOf("old list"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"list.ini"});
}

// A link planted at the target is replaced by the rename, never written
// through: the file it points to keeps its bytes.
TEST(NewFile, APlantedLinkIsReplacedNotWrittenThrough) {
    TempDir dir;
    const std::string input = dir.File("t.mp3");
    WriteFileBytes(input, BytesOf("the input"));
    std::filesystem::create_symlink(input, dir.File("sym.mp3"));
    std::filesystem::create_hard_link(input, dir.File("hard.mp3"));
    for (const char* name : {"sym.mp3", "hard.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WriteAndCommit(dir.File(name), "piece", CommitMode::FlushIfReplacing));
        EXPECT_EQ(ReadFileBytes(dir.File(name)), BytesOf("piece"));
        EXPECT_EQ(ReadFileBytes(input), BytesOf("the input"));
    }
}

// Temporaries of a process that no longer runs are removed; those of a
// running one, and names that only look alike, stay.
// A finished file opened again takes changes in place, keeps the rest of
// its bytes and still takes its name only at the commit.
TEST(NewFile, ReopenChangesAFinishedFileInPlace) {
    TempDir dir;
    const std::string target = dir.File("out.mp3");
    NewFile file(target);
    file.Stream().WriteText("hello world");
    EXPECT_FALSE(file.Reopen()) << "still open: nothing to reopen";
    ASSERT_TRUE(file.Finish());
    ASSERT_TRUE(file.Reopen());
    EXPECT_FALSE(file.IsFinished());
    ASSERT_TRUE(file.Stream().Seek(0, SeekOrigin::Start));
    ASSERT_TRUE(file.Stream().WriteText("J"));
    ASSERT_TRUE(file.Finish());
    EXPECT_FALSE(testing::FileExists(target));
    ASSERT_TRUE(file.Commit(CommitMode::NewName));
    EXPECT_EQ(ReadFileBytes(target), BytesOf("Jello world"));
    EXPECT_FALSE(file.Reopen()) << "committed: the name is the target's now";
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.mp3"});
}

// Between the finish and the reopen the temporary name came to hold another
// file (or nothing): the reopen is refused before any byte is written, and
// the commit after it fails.
TEST(NewFile, ReopenRefusesATemporaryNameThatNoLongerHoldsItsFile) {
    struct Case {
        const char* name;
        void (*replace)(const std::string& temporary, const std::string& outside);
    };
    const Case cases[] = {
        {"another file of that name (often given the freed file number)",
         [](const std::string& temporary, const std::string&) {
             std::filesystem::remove(temporary);
             WriteFileBytes(temporary, BytesOf("planted"));
         }},
        {"a link to a file outside",
         [](const std::string& temporary, const std::string& outside) {
             std::filesystem::remove(temporary);
             std::filesystem::create_symlink(outside, temporary);
         }},
        {"nothing", [](const std::string& temporary, const std::string&) { std::filesystem::remove(temporary); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.File("out.mp3");
        const std::string outside = dir.File("outside.txt");
        WriteFileBytes(outside, BytesOf("outside"));
        NewFile file(target);
        file.Stream().WriteText("hello world");
        ASSERT_TRUE(file.Finish());
        c.replace(file.TemporaryName(), outside);
        EXPECT_FALSE(file.Reopen());
        EXPECT_TRUE(file.Error());
        EXPECT_FALSE(file.Commit(CommitMode::NewName));
        EXPECT_FALSE(testing::FileExists(target));
        EXPECT_EQ(ReadFileBytes(outside), BytesOf("outside")) << "never written through";
    }
}

TEST(NewFile, StaleTemporariesOfDeadRunsAreRemoved) {
    TempDir dir;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = ".vorlix-" + std::to_string(child) + "-0123456789abcdef.tmp";
    const std::string alive = ".vorlix-" + std::to_string(getppid()) + "-0123456789abcdef.tmp";
    const std::vector<std::string> kept = {alive, ".vorlix-12-short.tmp", "vorlix-1-0123456789abcdef.tmp",
                                           ".vorlix-" + std::to_string(child) + "-0123456789abcdef.tmp.mp3"};
    WriteFileBytes(dir.File(dead), BytesOf("x"));
    for (const std::string& name : kept) WriteFileBytes(dir.File(name), BytesOf("x"));
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("any.mp3")), 1);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.path()), expected);
}

// A temporary or staging folder that bears this process's id but that this
// process did not make was left by a killed process that had the id before
// (Windows and Wine give freed ids out again): it goes. This run's own stay:
// a temporary being written, one handed on by Keep (its caller renames it
// later), a staging folder.
TEST(NewFile, ATemporaryOfThisProcessIdThatItDidNotMakeIsStale) {
    TempDir dir;
    const std::string own = ".vorlix-" + std::to_string(CurrentProcessId()) + "-0123456789abcdef";
    WriteFileBytes(dir.File(own + ".tmp"), BytesOf("a killed run's"));
    std::filesystem::create_directory(dir.File(own + ".d"));
    WriteFileBytes(dir.File(own + ".d/piece.mp3"), BytesOf("a killed run's piece"));
    NewFile writing(dir.File("a.mp3"));
    NewFile handedOn(dir.File("b.mp3"));
    handedOn.Stream().WriteText("whole");
    const std::string kept = handedOn.Keep();
    ASSERT_FALSE(kept.empty());
    const StagingFolder staging(dir.File(""));
    ASSERT_TRUE(staging.IsOpen());
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("any.mp3")), 2);
    std::vector<std::string> expected = {std::filesystem::path(writing.TemporaryName()).filename(),
                                         std::filesystem::path(kept).filename(),
                                         std::filesystem::path(staging.Path()).filename()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.path()), expected);
    std::filesystem::remove(kept);
}

// An interrupt in the middle of writing removes the run's temporaries; the
// program then ends by the signal as it would have.
TEST(NewFile, AnInterruptRemovesTheTemporariesOfTheRun) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        InstallInterruptCleanup();
        NewFile first(dir.File("a.mp3"));
        NewFile second(dir.File("b.mp3"));
        first.Stream().WriteText("partial");
        first.Stream().Flush();
        (void)!write(ready[1], "r", 1);
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(NamesIn(dir.path()).empty());
    close(ready[0]);
    close(ready[1]);
}

// Several threads make and drop temporaries at once, in another order than
// they made them, while the interrupt comes: the list the handler walks stays
// whole, and every temporary still open, the ones being made included, goes.
TEST(NewFile, AnInterruptWhileThreadsMakeAndDropTemporariesRemovesEveryOne) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        InstallInterruptCleanup();
        constexpr int kThreads = 4;
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&dir, &started, t] {
                std::vector<std::unique_ptr<NewFile>> kept;
                for (int round = 0;; ++round) {
                    const std::string name = dir.File(std::to_string(t) + "-" + std::to_string(round % 50) + ".mp3");
                    kept.push_back(std::make_unique<NewFile>(name));
                    // Drops one from the middle, then (every third round) the oldest.
                    if (kept.size() > 8) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2));
                    if (round % 3 == 0 && kept.size() > 4) kept.erase(kept.begin());
                    if (round == 100) ++started;
                }
            });
        }
        while (started < kThreads) std::this_thread::yield();
        (void)!write(ready[1], "r", 1);
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(NamesIn(dir.path()).empty());
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{}) << "every temporary of the run goes";
    close(ready[0]);
    close(ready[1]);
}

}   // namespace
}   // namespace vorlix
