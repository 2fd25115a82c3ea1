// The frame operations under file faults: a read of the input that fails at
// any point, a write or close of a piece that fails, a full disk, a run
// killed in the middle. None may end in success with wrong pieces, and a
// failed run leaves the folder as it found it: no piece, no temporary file.
// A run after a killed one removes what that one left.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/file_faults.h"
#include "frames/failing_source.h"
#include "frames/folder_listing.h"
#include "frames/frame_bytes.h"
#include "frames/frame_scanner.h"
#include "frames/frame_split.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::Concat;

using testing::FaultTally;
using testing::Listing;
using testing::ListingOf;
using testing::Names;
using testing::Print;

Bytes InputInfoFrame() {
    format::InfoFrameTag info;
    info.variableBitrate = true;
    info.frames = 1;
    return BuildXingFrame(*format::ParseHeader(testing::kL3At128), info);
}

// Tags at both ends, the input's own information frame, junk between frames:
// every path of the splitter reads.
Bytes TaggedInput(std::size_t frames) {
    return Concat({testing::Id3v2Tag(Bytes(300, 0)), InputInfoFrame(), testing::VbrFrames(frames / 2),
                   testing::PatternBytes(41, 7), testing::VbrFrames(frames - frames / 2), testing::ApeTag(true),
                   testing::Lyrics3v2Tag(), testing::Id3v1Tag()});
}

struct RuleCase {
    const char* name;
    SplitRule rule;
};

const RuleCase kRules[] = {
    {"by size", BySize{40000}},
    {"by time", ByTime{1.5}},
    {"into parts", IntoParts{4}},
    {"extract", FromOffset{5000, 60000}},
    {"cut", TimeSpan{0.5, 2.0}},
};

class FrameFaults : public ::testing::Test {
protected:
    // One run without faults: the pieces it makes, by name, then removed again.
    Listing CleanPieces(const SplitRequest& request, const Listing& before, FileAccess access = {}) {
        const SplitResult result = SplitFrames(request, access);
        EXPECT_FALSE(result.error.has_value()) << (result.error ? FailureText(*result.error) : "");
        Listing pieces;
        for (const auto& [name, bytes] : ListingOf(dir.path())) {
            if (before.count(name) == 0) pieces[name] = bytes;
        }
        EXPECT_EQ(pieces.size(), result.pieces.size());
        for (const auto& [name, bytes] : pieces) std::filesystem::remove(dir.path() / name);
        return pieces;
    }

    // A run under a fault: counted, and checked to have failed and left the
    // folder as it was, or to have made exactly the clean run's pieces.
    void Check(const SplitResult& result, const Listing& before, const Listing& clean, FaultTally& tally) {
        ++tally.points;
        const Listing after = ListingOf(dir.path());
        if (!result.error) {
            ++tally.successes;
            Listing expected = before;
            expected.insert(clean.begin(), clean.end());
            if (after != expected) ++tally.wrongSuccesses;
            for (const auto& [name, bytes] : clean) std::filesystem::remove(dir.path() / name);
            return;
        }
        EXPECT_TRUE(result.pieces.empty());
        if (after != before) {
            ++tally.leftovers;
            ADD_FAILURE() << FailureText(*result.error) << ": left " << Names(after);
            for (const auto& [name, bytes] : after) {
                if (before.count(name) == 0) std::filesystem::remove_all(dir.path() / name);
            }
        }
    }

    testing::TempDir dir;
};

TEST_F(FrameFaults, AReadThatFailsAnywhereFailsTheRunAndLeavesNothing) {
    // Large enough for the frame window to be read in more than one block,
    // so that reads fail before, between and after pieces are written.
    const Bytes input = TaggedInput(7800);
    ASSERT_GT(input.size(), FrameCursor::kDefaultBlock);
    const std::string path = dir.File("in.mp3");
    FaultTally tally;
    for (const auto& c : kRules) {
        SCOPED_TRACE(c.name);
        const SplitRequest request{path, c.rule, "mp3"};
        testing::FailingSource counting(input);
        const SplitResult clean = SplitFrames(counting, request);
        ASSERT_FALSE(clean.error.has_value()) << FailureText(*clean.error);
        ASSERT_GT(clean.pieces.size(), 0u);
        Listing cleanPieces = ListingOf(dir.path());
        for (const auto& [name, bytes] : cleanPieces) std::filesystem::remove(dir.path() / name);
        for (std::uint64_t n = 1; n <= counting.Reads(); ++n) {
            SCOPED_TRACE(::testing::Message() << "read " << n << " of " << counting.Reads());
            testing::FailingSource failing(input, n, FileError{EIO});
            const SplitResult result = SplitFrames(failing, request);
            Check(result, {}, cleanPieces, tally);
            ASSERT_TRUE(result.error.has_value()) << "every read is needed: none may fail unnoticed";
            EXPECT_EQ(result.error->step, FailureStep::Read);
            EXPECT_EQ(result.error->cause, FileError{EIO});
            EXPECT_TRUE(result.error->file.empty()) << "the error names the input";
        }
    }
    Print("reads of the input (byte source)", tally);
    EXPECT_EQ(tally.successes, 0u);
    EXPECT_EQ(tally.leftovers, 0u);
}

TEST_F(FrameFaults, NativeReadAndWriteFaultsFailTheRunAndLeaveNothing) {
    const std::string path = dir.File("in.mp3");
    testing::WriteFileBytes(path, TaggedInput(600));
    const Listing before = ListingOf(dir.path());
    FaultTally tally;
    for (const auto& c : kRules) {
        SCOPED_TRACE(c.name);
        const SplitRequest request{path, c.rule, "mp3"};
        FileFaults counting;
        const Listing clean = CleanPieces(request, before, FileAccess{&counting});
        for (const FaultCall call : {FaultCall::Read, FaultCall::Write}) {
            const std::uint64_t calls = counting.Calls(call);
            ASSERT_GT(calls, 0u);
            for (std::uint64_t n = 1; n <= calls; ++n) {
                SCOPED_TRACE(::testing::Message() << (call == FaultCall::Read ? "read " : "write ") << n);
                FileFaults faults(FaultPoint{call, n, FaultEffect::Fail, EIO});
                const SplitResult result = SplitFrames(request, FileAccess{&faults});
                Check(result, before, clean, tally);
                ASSERT_TRUE(result.error.has_value());
                EXPECT_EQ(result.error->cause, FileError{EIO}) << FailureText(*result.error);
            }
        }
        // A disk that fills up halfway through the pieces.
        const std::uint64_t total = [&] {
            std::uint64_t bytes = 0;
            for (const auto& [name, piece] : clean) bytes += piece.size();
            return bytes;
        }();
        FileFaults full;
        full.SetSpaceLeft(static_cast<std::int64_t>(total / 2));
        const SplitResult result = SplitFrames(request, FileAccess{&full});
        Check(result, before, clean, tally);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_TRUE(result.error->cause.IsNoSpace()) << FailureText(*result.error);
        EXPECT_EQ(result.error->step, FailureStep::Write);
    }
    Print("native reads and writes, a full disk", tally);
    EXPECT_EQ(tally.successes, 0u);
    EXPECT_EQ(tally.leftovers, 0u);
}

// A process that ends at the n-th write, as if killed: no cleanup runs.
int RunKilledAtWrite(const SplitRequest& request, std::uint64_t n) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        FileFaults faults(FaultPoint{FaultCall::Write, n, FaultEffect::Stop, 0});
        SplitFrames(request, FileAccess{&faults});
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a process that has ended.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child;
}

TEST_F(FrameFaults, ARunAfterAKilledOneRemovesItsTemporariesAndNothingElse) {
    const std::string path = dir.File("in.mp3");
    testing::WriteFileBytes(path, TaggedInput(600));
    const SplitRequest request{path, BySize{40000}, "mp3"};
    // A temporary of an ended run goes; names that only look like one stay:
    // another program's, a live process's (this one's parent: one of this
    // one's id that it did not make is a killed run's that had the id), a
    // name one digit short, in capitals, with more after it, and the old
    // partial name.
    const std::string ended = std::to_string(EndedProcessId());
    const std::string live = std::to_string(::getppid());
    const std::string stale = ".vorlix-" + ended + "-0123456789abcdef.tmp";
    const std::vector<std::string> lookAlikes = {
        "vorlix-" + ended + "-0123456789abcdef.tmp",   ".vorlix-" + live + "-0123456789abcdef.tmp",
        ".vorlix-" + ended + "-0123456789abcde.tmp",   ".vorlix-" + ended + "-0123456789ABCDEF.tmp",
        ".vorlix-" + ended + "-0123456789abcdef.tmp.keep", "in-0001.mp3.partial",
    };
    for (const auto& name : lookAlikes) testing::WriteFileBytes(dir.File(name), testing::BytesOf(name));
    const Listing before = ListingOf(dir.path());
    testing::WriteFileBytes(dir.File(stale), testing::BytesOf("left by a killed run"));
    const Listing clean = CleanPieces(request, before);
    EXPECT_FALSE(testing::FileExists(dir.File(stale)));

    FileFaults counting;
    SplitFrames(request, FileAccess{&counting});
    for (const auto& [name, bytes] : clean) std::filesystem::remove(dir.path() / name);
    const std::uint64_t writes = counting.Calls(FaultCall::Write);
    ASSERT_GT(writes, 2u);
    for (const std::uint64_t n : {std::uint64_t{1}, writes / 2, writes}) {
        SCOPED_TRACE(::testing::Message() << "killed at write " << n << " of " << writes);
        ASSERT_EQ(RunKilledAtWrite(request, n), kStoppedByFault);
        const Listing killed = ListingOf(dir.path());
        std::size_t temporaries = 0;
        for (const auto& [name, bytes] : killed) temporaries += before.count(name) == 0;
        EXPECT_GT(temporaries, 0u) << "the killed run left its temporaries, as a kill does";

        const SplitResult result = SplitFrames(request);
        ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
        Listing expected = before;
        expected.insert(clean.begin(), clean.end());
        EXPECT_EQ(ListingOf(dir.path()), expected) << "the look-alikes stay, the killed run's temporaries go";
        for (const auto& [name, bytes] : clean) std::filesystem::remove(dir.path() / name);
    }
}

TEST_F(FrameFaults, PiecesReplaceFilesOfTheirNamesOnlyWhenAllAreWhole) {
    const std::string path = dir.File("in.mp3");
    testing::WriteFileBytes(path, TaggedInput(600));
    const SplitRequest request{path, BySize{40000}, "mp3"};
    const Listing clean = CleanPieces(request, ListingOf(dir.path()));
    ASSERT_GT(clean.size(), 2u);
    // Old pieces of another split hold the names; a read that fails late
    // (the trailing tags of the last piece) must leave every one of them.
    for (const auto& [name, bytes] : clean) testing::WriteFileBytes(dir.File(name), testing::BytesOf("old " + name));
    const Listing before = ListingOf(dir.path());
    FileFaults counting;
    ASSERT_FALSE(SplitFrames(request, FileAccess{&counting}).error.has_value());
    for (const auto& [name, bytes] : before) testing::WriteFileBytes(dir.File(name), bytes);
    FileFaults faults(FaultPoint{FaultCall::Read, counting.Calls(FaultCall::Read), FaultEffect::Fail, EIO});
    const SplitResult result = SplitFrames(request, FileAccess{&faults});
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(ListingOf(dir.path()), before) << "no old piece was replaced";
    ASSERT_FALSE(SplitFrames(request).error.has_value());
    const Listing after = ListingOf(dir.path());
    for (const auto& [name, bytes] : clean) EXPECT_EQ(after.at(name), bytes) << name << " was replaced";
}

// However short the asked span, a split gives pieces that open (two frames
// each, the tail of fewer than ten joining the piece before), unless the
// size limit leaves room for one frame only; a cut or an extract holds the
// frame at its start.
TEST_F(FrameFaults, EveryPieceHoldsItsFramesHoweverShortTheAskedSpan) {
    const std::string path = dir.File("in.mp3");
    testing::WriteFileBytes(path, testing::CbrFrames(40));
    constexpr double kFrame = 1152 / 44100.0;
    std::vector<std::uint64_t> twos(18, 2);
    twos.push_back(4);
    const std::vector<std::uint64_t> ones(40, 1);
    struct Case {
        const char* name;
        SplitRule rule;
        std::vector<std::uint64_t> frames;
    };
    const Case cases[] = {
        // Far below a frame: the multiples pass faster than the frames, and
        // adding the step to a time of seconds changes nothing.
        {"every 1e-12 s", ByTime{1e-12}, twos},
        {"every tenth of a frame", ByTime{kFrame / 10}, twos},
        {"every 1e-300 s", ByTime{1e-300}, twos},
        {"pieces of one byte", BySize{1}, ones},
        {"more parts than frames", IntoParts{4000000000u}, twos},
        {"a cut within a frame", TimeSpan{10.5 * kFrame, 10.6 * kFrame}, {1}},
        {"an extract of one byte", FromOffset{0, 1}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitResult result = SplitFrames({path, c.rule, "mp3"});
        ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
        std::vector<std::uint64_t> frames;
        for (std::size_t i = 0; i < result.pieces.size(); ++i) {
            frames.push_back(result.pieces[i].frames);
            std::filesystem::remove(result.PiecePath(i));
        }
        EXPECT_EQ(frames, c.frames);
    }
}

}   // namespace
}   // namespace vorlix::frames
