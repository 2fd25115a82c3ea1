// What the byte operations do with files that fail or are not what they
// seem: a read that fails part way, a link planted at an output's name,
// names that are folders, FIFOs or devices, temporaries of a killed run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "stream/compare_dump.h"
#include "stream/cut_by_time.h"
#include "stream/frame_header.h"
#include "stream/join.h"
#include "stream/split.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

std::vector<std::string> Paths(const std::vector<Failure>& files) {
    std::vector<std::string> paths;
    for (const Failure& failure : files) paths.push_back(failure.file);
    return paths;
}

std::vector<std::string> TemporariesIn(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".vorlix-")) found.push_back(name);
    }
    return found;
}

class FileSafety : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir.File("a.mp3"), a);
        WriteFileBytes(dir.File("b.mp3"), b);
    }
    std::vector<PathBuffer> Inputs(const std::vector<std::string>& names) const {
        std::vector<PathBuffer> inputs;
        for (const std::string& name : names) inputs.push_back(PathOf(name.starts_with("/") ? name : dir.File(name)));
        return inputs;
    }
    // The read calls a run makes without a fault.
    template <typename Run>
    static std::uint64_t ReadsOf(Run run) {
        FileFaults counter;
        run(FileAccess{&counter});
        return counter.Calls(FaultCall::Read);
    }

    TempDir dir;
    const Bytes a = PatternBytes(150000, 1);
    const Bytes b = PatternBytes(90000, 2);
};

// Without the sync check each piece of 40000 bytes is one read: the third read is piece 0003 of a.mp3.
TEST_F(FileSafety, AReadErrorMidSplitRemovesOnlyThatPieceAndGoesOnWithTheNextFile) {
    FileFaults faults(FaultPoint{FaultCall::Read, 3, FaultEffect::Fail, EIO});
    const PieceReport report =
        SplitFiles(Inputs({"a.mp3", "b.mp3"}), SplitOptions{"mp3", 40000, false}, FileAccess{&faults});
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(report.unreadable[0].file, dir.File("a.mp3"));
    EXPECT_EQ(report.unreadable[0].cause.code, EIO);
    EXPECT_EQ(report.unreadable[0].step, FailureStep::Read);
    EXPECT_EQ(report.unreadable[0].offset, std::optional<std::uint64_t>(80000)) << "where piece 0003 began";
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.written, (std::vector<std::string>{dir.File("a-0001.mp3"), dir.File("a-0002.mp3"),
                                                        dir.File("b-0004.mp3"), dir.File("b-0005.mp3"),
                                                        dir.File("b-0006.mp3")}));
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001.mp3")), Slice(a, 0, 40000));
    EXPECT_EQ(ReadFileBytes(dir.File("a-0002.mp3")), Slice(a, 40000, 40000));
    EXPECT_FALSE(FileExists(dir.File("a-0003.mp3"))) << "the piece being written is removed";
    EXPECT_FALSE(FileExists(dir.File("a-0004.mp3"))) << "the file ends at the failed read";
    EXPECT_EQ(ReadFileBytes(dir.File("b-0004.mp3")), Slice(b, 0, 40000));
    EXPECT_EQ(ReadFileBytes(dir.File("b-0006.mp3")), Slice(b, 80000, 10000));
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

TEST_F(FileSafety, AReadErrorInAJoinLeavesNoOutputAndAnOldOneAsItWas) {
    const PathBuffer out = PathOf(dir.File("out.mp3"));
    const Bytes old = BytesOf("the output of an earlier join");
    const std::uint64_t readsOfA =
        ReadsOf([&](FileAccess access) { JoinFiles(Inputs({"a.mp3"}), out, JoinInputs::SkipUnopened, access); });
    for (const std::uint64_t at : {std::uint64_t{1}, readsOfA + 1}) {
        SCOPED_TRACE("read " + std::to_string(at) + " fails");
        WriteFileBytes(dir.File("out.mp3"), old);
        FileFaults faults(FaultPoint{FaultCall::Read, at, FaultEffect::Fail, EIO});
        const JoinResult result =
            JoinFiles(Inputs({"a.mp3", "b.mp3"}), out, JoinInputs::SkipUnopened, FileAccess{&faults});
        EXPECT_EQ(result.outcome, JoinOutcome::ReadFailed);
        EXPECT_EQ(result.failure.file, dir.File(at == 1 ? "a.mp3" : "b.mp3"));
        EXPECT_EQ(result.failure.step, FailureStep::Read);
        // Each input fails at its first read: no place in it is worth naming.
        EXPECT_EQ(result.failure.offset, std::nullopt);
        EXPECT_EQ(ReadFileBytes(dir.File("out.mp3")), old);
        EXPECT_TRUE(TemporariesIn(dir).empty());
    }
}

// Links at the pieces' names: to a file that is not listed (the link is
// replaced, the file it reaches keeps its bytes), a hard link to such a file
// (the same), and to the input itself (the piece is left out).
TEST_F(FileSafety, LinksPlantedAtPieceNamesNeverChangeWhatTheyReach) {
    const Bytes other = PatternBytes(5000, 3);
    WriteFileBytes(dir.File("other.mp3"), other);
    WriteFileBytes(dir.File("other2.mp3"), other);
    std::filesystem::create_symlink(dir.File("other.mp3"), dir.File("a-0001.mp3"));
    std::filesystem::create_hard_link(dir.File("other2.mp3"), dir.File("a-0002.mp3"));
    std::filesystem::create_symlink(dir.File("a.mp3"), dir.File("a-0003.mp3"));
    std::filesystem::create_hard_link(dir.File("a.mp3"), dir.File("a-0004.mp3"));
    const PieceReport report = SplitFiles(Inputs({"a.mp3"}), SplitOptions{"mp3", 40000, false});
    EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), a);
    EXPECT_EQ(ReadFileBytes(dir.File("other.mp3")), other);
    EXPECT_EQ(ReadFileBytes(dir.File("other2.mp3")), other);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("a-0001.mp3")));
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001.mp3")), Slice(a, 0, 40000));
    EXPECT_EQ(ReadFileBytes(dir.File("a-0002.mp3")), Slice(a, 40000, 40000));
    EXPECT_EQ(report.skipped, (std::vector<std::string>{dir.File("a-0003.mp3"), dir.File("a-0004.mp3")}));

    // The same for the join's output.
    std::filesystem::create_symlink(dir.File("other.mp3"), dir.File("out.mp3"));
    EXPECT_EQ(JoinFiles(Inputs({"b.mp3"}), PathOf(dir.File("out.mp3"))).outcome, JoinOutcome::Joined);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("out.mp3")));
    EXPECT_EQ(ReadFileBytes(dir.File("out.mp3")), b);
    EXPECT_EQ(ReadFileBytes(dir.File("other.mp3")), other);
}

// A device, a FIFO (which would block a plain open), a folder and a missing
// name: each is refused at its opening, named with its cause, and the
// operation goes on with the next file. A run that blocked would never end.
TEST_F(FileSafety, NamesThatAreNoFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(dir.File("fifo.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.mp3"));
    const std::vector<std::string> refused = {"/dev/zero", dir.File("fifo.mp3"), dir.File("folder.mp3"),
                                              dir.File("missing.mp3")};
    std::vector<std::string> names = refused;
    names.push_back("b.mp3");
    const PieceReport split = SplitFiles(Inputs(names), SplitOptions{"mp3", 40000, true});
    EXPECT_EQ(Paths(split.unreadable), refused);
    EXPECT_EQ(split.unreadable[0].cause.code, FileError::kNotRegular);
    EXPECT_EQ(split.unreadable[1].cause.code, FileError::kNotRegular);
    EXPECT_EQ(split.unreadable[2].cause.code, FileError::kFolder);
    EXPECT_TRUE(split.unreadable[3].cause.IsMissing());
    for (const Failure& failure : split.unreadable) {
        EXPECT_EQ(failure.step, FailureStep::Open) << failure.file;
        EXPECT_EQ(failure.offset, std::nullopt) << failure.file;
    }
    // Each refused file used up its number, as a file that cannot be opened does.
    EXPECT_EQ(split.written.front(), dir.File("b-0005.mp3"));

    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const PathBuffer input = PathOf(name);
        EXPECT_EQ(Paths(ExtractPiece(input, {&input, 1}, ExtractOptions{}).unreadable), std::vector<std::string>{name});
        const auto cut = CutByTime(input, {&input, 1}, CutOptions{"mp3", "1:00", "0:10", "0:20", false});
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(Paths(cut->unreadable), std::vector<std::string>{name});
        EXPECT_TRUE(ReadFirstFrameHeader(name.c_str()).error);
        EXPECT_TRUE(HeadDumpText(name.c_str()).error);
        const Comparison compared = CompareFiles(name.c_str(), dir.File("b.mp3").c_str());
        EXPECT_EQ(compared.outcome, CompareOutcome::NotOpened);
        EXPECT_EQ(compared.failure.file, name);
        EXPECT_EQ(compared.failure.step, FailureStep::Open);
        EXPECT_EQ(JoinFiles(Inputs({name}), PathOf(dir.File("out.mp3")), JoinInputs::EveryOneNeeded).outcome,
                  JoinOutcome::InputNotOpened);
    }
    // A FIFO or a folder as the output is refused before any input is read.
    for (const char* output : {"fifo.mp3", "folder.mp3"}) {
        const JoinResult result = JoinFiles(Inputs({"b.mp3"}), PathOf(dir.File(output)));
        EXPECT_EQ(result.outcome, JoinOutcome::OutputNotAFile) << output;
        EXPECT_EQ(result.failure.step, FailureStep::Create) << output;
    }
    EXPECT_EQ(std::filesystem::status(dir.File("fifo.mp3")).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

// A disk that fills during the second piece: that piece is named as not
// written, at the write, with the system's reason.
TEST_F(FileSafety, APieceTheDiskCannotHoldIsNamedWithTheFailedWrite) {
    FileFaults disk;
    disk.SetSpaceLeft(50000);
    const PieceReport report = SplitFiles(Inputs({"a.mp3"}), SplitOptions{"mp3", 40000, false}, FileAccess{&disk});
    ASSERT_FALSE(report.unwritable.empty());
    EXPECT_EQ(report.unwritable[0].file, dir.File("a-0002.mp3"));
    EXPECT_EQ(report.unwritable[0].step, FailureStep::Write);
    EXPECT_TRUE(report.unwritable[0].cause.IsNoSpace()) << report.unwritable[0].cause.Reason();
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001.mp3")), Slice(a, 0, 40000));
    EXPECT_FALSE(FileExists(dir.File("a-0002.mp3")));
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

TEST_F(FileSafety, APieceWhoseNameIsAFolderIsNotWrittenAndTheOthersAre) {
    std::filesystem::create_directory(dir.File("a-0002.mp3"));
    const PieceReport report = SplitFiles(Inputs({"a.mp3"}), SplitOptions{"mp3", 40000, false});
    ASSERT_EQ(report.unwritable.size(), 1u);
    EXPECT_EQ(report.unwritable[0].file, dir.File("a-0002.mp3"));
    EXPECT_EQ(report.unwritable[0].cause.code, FileError::kFolder);
    EXPECT_EQ(report.unwritable[0].step, FailureStep::Create);
    EXPECT_EQ(ReadFileBytes(dir.File("a-0003.mp3")), Slice(a, 80000, 40000));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a-0002.mp3")));
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

// What holds a piece's name decides the piece however its writing ends:
// the piece's bytes go to its temporary before the name is looked at, so on
// a disk that fills up too a folder or FIFO there makes it unwritable at its
// creation, and a listed file leaves it out, each as a look before its first
// byte would have.
TEST_F(FileSafety, WhatHoldsAPiecesNameDecidesItAlsoWhenTheDiskIsFull) {
    const Bytes listed = PatternBytes(7000, 5);
    const struct {
        const char* holder;
        std::function<void(const std::string&)> make;
        int refusal;   // 0: the piece is left out, as a listed file
    } holders[] = {
        {"a folder", [](const std::string& name) { std::filesystem::create_directory(name); }, FileError::kFolder},
        {"a FIFO", [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); },
         FileError::kNotRegular},
        {"a listed file", [&](const std::string& name) { WriteFileBytes(name, listed); }, 0},
    };
    for (const auto& holder : holders) {
        for (const bool diskFull : {false, true}) {
            SCOPED_TRACE(std::string(holder.holder) + (diskFull ? ", the disk full after piece 0001" : ""));
            TempDir folder;
            WriteFileBytes(folder.File("a.mp3"), a);
            const std::string name = folder.File("a-0002.mp3");
            holder.make(name);
            std::vector<PathBuffer> inputs = {PathOf(folder.File("a.mp3"))};
            if (holder.refusal == 0) inputs.push_back(PathOf(name));
            FileFaults disk;
            if (diskFull) disk.SetSpaceLeft(40000 + 100);
            const PieceReport report = SplitFiles(inputs, SplitOptions{"mp3", 40000, false}, FileAccess{&disk});
            const auto unwritable = std::find_if(report.unwritable.begin(), report.unwritable.end(),
                                                 [&](const Failure& failure) { return failure.file == name; });
            if (holder.refusal == 0) {
                EXPECT_EQ(report.skipped, std::vector<std::string>{name});
                EXPECT_EQ(unwritable, report.unwritable.end());
                EXPECT_EQ(ReadFileBytes(name), listed);
            } else {
                ASSERT_NE(unwritable, report.unwritable.end());
                EXPECT_EQ(unwritable->step, FailureStep::Create);
                EXPECT_EQ(unwritable->cause.code, holder.refusal);
                EXPECT_TRUE(report.skipped.empty());
            }
            EXPECT_EQ(std::filesystem::symlink_status(name).type(),
                      holder.refusal == FileError::kFolder       ? std::filesystem::file_type::directory
                      : holder.refusal == FileError::kNotRegular ? std::filesystem::file_type::fifo
                                                                 : std::filesystem::file_type::regular);
            EXPECT_EQ(ReadFileBytes(folder.File("a-0001.mp3")), Slice(a, 0, 40000));
            if (diskFull) {
                EXPECT_FALSE(FileExists(folder.File("a-0003.mp3")));
            } else {
                EXPECT_EQ(ReadFileBytes(folder.File("a-0003.mp3")), Slice(a, 80000, 40000));
            }
            EXPECT_TRUE(TemporariesIn(folder).empty());
        }
    }
}

// A split makes its first piece's temporary beside it and those of the
// pieces after it in a folder of the run's own there, which goes at the
// end; a killed split's folder goes with the next run in that folder.
TEST_F(FileSafety, ASplitsTemporariesAfterTheFirstAreInAFolderOfItsOwn) {
    // Without the sync check each piece of 40000 bytes is one write.
    const struct {
        std::uint64_t write;
        bool inFolder;
    } points[] = {{1, false}, {2, true}, {4, true}};
    for (const auto& point : points) {
        SCOPED_TRACE("at write " + std::to_string(point.write));
        std::vector<std::string> beside;
        std::vector<std::string> inFolder;
        FileFaults faults(FaultPoint{FaultCall::Write, point.write, FaultEffect::Meddle});
        faults.SetMeddling([&] {
            for (const std::string& name : TemporariesIn(dir)) {
                if (!std::filesystem::is_directory(dir.File(name))) {
                    beside.push_back(name);
                    continue;
                }
                for (const auto& entry : std::filesystem::directory_iterator(dir.File(name))) {
                    inFolder.push_back(entry.path().filename().string());
                }
            }
        });
        const PieceReport report = SplitFiles(Inputs({"a.mp3"}), SplitOptions{"mp3", 40000, false}, FileAccess{&faults});
        EXPECT_TRUE(report.complete);
        EXPECT_EQ(report.written.size(), 4u);
        EXPECT_EQ(beside.size(), point.inFolder ? 0u : 1u);
        ASSERT_EQ(inFolder.size(), point.inFolder ? 1u : 0u);
        if (point.inFolder) {
            EXPECT_TRUE(inFolder[0].ends_with(".tmp")) << inFolder[0];
        }
        EXPECT_EQ(ReadFileBytes(dir.File("a-0004.mp3")), Slice(a, 120000, 30000));
        EXPECT_TRUE(TemporariesIn(dir).empty());
    }

    const pid_t child = ::fork();
    if (child == 0) {
        FileFaults kill(FaultPoint{FaultCall::Write, 3, FaultEffect::Stop});
        SplitFiles(Inputs({"a.mp3"}), SplitOptions{"mp3", 40000, false}, FileAccess{&kill});
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStoppedByFault);
    ASSERT_EQ(TemporariesIn(dir).size(), 1u) << "the killed split's folder, with the temporary of its third piece";
    SplitFiles(Inputs({"b.mp3"}), SplitOptions{"mp3", 40000, false});
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

// A temporary of a run that was killed (its process is gone) goes when the
// next run works in that folder; one of a running process stays.
TEST_F(FileSafety, TemporariesOfAKilledRunGoWithTheNextRun) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string stale = ".vorlix-" + std::to_string(child) + "-0123456789abcdef.tmp";
    const std::string live = ".vorlix-" + std::to_string(::getppid()) + "-0123456789abcdef.tmp";
    WriteFileBytes(dir.File(stale), BytesOf("left by a killed split"));
    WriteFileBytes(dir.File(live), BytesOf("of a run still going"));
    SplitFiles(Inputs({"b.mp3"}), SplitOptions{"mp3", 40000, false});
    EXPECT_EQ(TemporariesIn(dir), std::vector<std::string>{live});
    std::filesystem::remove(dir.File(live));
    WriteFileBytes(dir.File(stale), BytesOf("left by a killed join"));
    JoinFiles(Inputs({"b.mp3"}), PathOf(dir.File("out.mp3")));
    EXPECT_TRUE(TemporariesIn(dir).empty());
}

// A comparison that fails past the first block names the file and the byte
// where its failed read began (reads alternate between the two files).
TEST_F(FileSafety, AComparisonThatFailsPartWayNamesTheFileAndTheByte) {
    const Bytes big = PatternBytes(3 * 1024 * 1024, 4);
    WriteFileBytes(dir.File("big.mp3"), big);
    WriteFileBytes(dir.File("big-copy.mp3"), big);
    FileFaults faults(FaultPoint{FaultCall::Read, 4, FaultEffect::Fail, EIO});
    const Comparison result =
        CompareFiles(dir.File("big.mp3").c_str(), dir.File("big-copy.mp3").c_str(), FileAccess{&faults});
    EXPECT_EQ(result.outcome, CompareOutcome::ReadFailed);
    EXPECT_EQ(result.failure.file, dir.File("big-copy.mp3"));
    EXPECT_EQ(result.failure.step, FailureStep::Read);
    EXPECT_EQ(result.failure.offset, std::optional<std::uint64_t>(1024 * 1024));
}

TEST_F(FileSafety, ReadErrorsInTheInspectionsAreErrors) {
    WriteFileBytes(dir.File("copy.mp3"), a);
    const struct {
        const char* name;
        std::function<bool(FileAccess)> failed;
    } inspections[] = {
        {"header", [&](FileAccess access) { return !!ReadFirstFrameHeader(dir.File("a.mp3").c_str(), access).error; }},
        {"dump", [&](FileAccess access) { return !!HeadDumpText(dir.File("a.mp3").c_str(), access).error; }},
        {"compare",
         [&](FileAccess access) {
             return CompareFiles(dir.File("a.mp3").c_str(), dir.File("copy.mp3").c_str(), access).outcome ==
                    CompareOutcome::ReadFailed;
         }},
    };
    for (const auto& inspection : inspections) {
        FileFaults faults(FaultPoint{FaultCall::Read, 1, FaultEffect::Fail, EIO});
        EXPECT_TRUE(inspection.failed(FileAccess{&faults})) << inspection.name;
    }
}

}   // namespace
}   // namespace vorlix
