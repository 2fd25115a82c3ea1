// Every byte operation under a failing read, write, seek or query of an open
// file at each of its calls, and the piece-writing ones under another program
// that cuts their input short or appends to it before each read. A run first
// counts the calls of the operation without a fault; then each call meets
// the fault in turn. No run may claim success with files or results that
// differ from a run without a fault (on the input as it was read); a run that
// fails names the right file, leaves every piece it made whole and right, and
// leaves no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "fault_support.h"
#include "stream/compare_dump.h"
#include "stream/cut_by_time.h"
#include "stream/frame_header.h"
#include "stream/join.h"
#include "stream/split.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// What one run of an operation said.
struct Outcome {
    bool success = false;
    std::vector<std::string> unreadable;   // file names (without the folder) named as not read
    bool writeFailed = false;
    std::string value;                     // what an inspection gave (its text, the count)
    // A join that went on without the inputs it could not open, as the
    // window program's does: its output holds the others.
    bool joinedTheRest = false;
};

std::string NameIn(const TempDir& dir, const std::string& path) {
    const std::string prefix = dir.path().string() + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

// A piece operation's value is the count of the input bytes it cut.
Outcome OfPieces(const TempDir& dir, const PieceReport& report) {
    Outcome outcome{report.complete, {}, !report.unwritable.empty(), std::to_string(report.bytesRead)};
    for (const Failure& file : report.unreadable) outcome.unreadable.push_back(NameIn(dir, file.file));
    return outcome;
}

struct Operation {
    const char* name;
    std::vector<std::string> inputs;   // in the order read; empty when they are read by turns
    std::function<Outcome(const TempDir&, FileAccess)> run;
    bool cutsPieces = false;           // reads its inputs to the size they had at the start
};

const Bytes kA = FrameLikeBytes(150000, 1);
const Bytes kB = FrameLikeBytes(90000, 2);

PathBuffer In(const TempDir& dir, const char* name) {
    PathBuffer path;
    path.AssignCut(dir.File(name));
    return path;
}

Outcome Split(const TempDir& dir, bool sync, FileAccess access) {
    const std::vector<PathBuffer> inputs = {In(dir, "a.mp3"), In(dir, "b.mp3")};
    return OfPieces(dir, SplitFiles(inputs, SplitOptions{"mp3", 40000, sync}, access));
}

const Operation kOperations[] = {
    {"split", {"a.mp3", "b.mp3"}, [](const TempDir& dir, FileAccess access) { return Split(dir, false, access); }, true},
    {"split with the sync check",
     {"a.mp3", "b.mp3"},
     [](const TempDir& dir, FileAccess access) { return Split(dir, true, access); },
     true},
    {"extraction",
     {"a.mp3"},
     [](const TempDir& dir, FileAccess access) {
         const PathBuffer a = In(dir, "a.mp3");
         return OfPieces(dir, ExtractPiece(a, {&a, 1}, ExtractOptions{"mp3", 50000, 10000, true}, access));
     },
     true},
    {"cut by time",
     {"a.mp3"},
     [](const TempDir& dir, FileAccess access) {
         const PathBuffer a = In(dir, "a.mp3");
         return OfPieces(dir, *CutByTime(a, {&a, 1}, CutOptions{"mp3", "00:10", "00:02", "00:07", true}, access));
     },
     true},
    {"join",
     {"a.mp3", "b.mp3"},
     [](const TempDir& dir, FileAccess access) {
         const std::vector<PathBuffer> inputs = {In(dir, "a.mp3"), In(dir, "b.mp3")};
         const JoinResult result = JoinFiles(inputs, In(dir, "out.mp3"), JoinInputs::SkipUnopened, access);
         Outcome outcome{result.outcome == JoinOutcome::Joined && result.unopened.empty(), {}, false, {}};
         for (const Failure& input : result.unopened) outcome.unreadable.push_back(NameIn(dir, input.file));
         outcome.joinedTheRest = result.outcome == JoinOutcome::Joined && !result.unopened.empty();
         if (result.outcome == JoinOutcome::ReadFailed) outcome.unreadable = {NameIn(dir, result.failure.file)};
         outcome.writeFailed = result.outcome == JoinOutcome::WriteFailed;
         return outcome;
     }},
    {"compare",
     {},
     [](const TempDir& dir, FileAccess access) {
         const Comparison result = CompareFiles(dir.File("a.mp3").c_str(), dir.File("a-copy.mp3").c_str(), access);
         Outcome outcome{result.outcome == CompareOutcome::Compared, {}, false, {}};
         if (result.outcome != CompareOutcome::Compared) outcome.unreadable = {NameIn(dir, result.failure.file)};
         outcome.value = (result.same ? "same " : "differ ") + std::to_string(result.count);
         return outcome;
     }},
    {"header display",
     {"b.mp3"},
     [](const TempDir& dir, FileAccess access) {
         const FrameHeaderRead read = ReadFirstFrameHeader(dir.File("b.mp3").c_str(), access);
         Outcome outcome{!read.error, {}, false, read.view ? FormatFrameHeader(*read.view) : ""};
         if (read.error) outcome.unreadable = {"b.mp3"};
         return outcome;
     }},
    {"head dump",
     {"a.mp3"},
     [](const TempDir& dir, FileAccess access) {
         const HeadDump dump = HeadDumpText(dir.File("a.mp3").c_str(), access);
         Outcome outcome{!dump.error, {}, false, dump.text.value_or("")};
         if (dump.error) outcome.unreadable = {"a.mp3"};
         return outcome;
     }},
};

// The inputs; b.mp3 starts with 417 bytes before its first frame, a-copy.mp3 is a.mp3 again.
void MakeInputs(const TempDir& dir) {
    WriteFileBytes(dir.File("a.mp3"), kA);
    WriteFileBytes(dir.File("b.mp3"), Concat({PatternBytes(417, 9), kB}));
    WriteFileBytes(dir.File("a-copy.mp3"), kA);
}

// The pieces of each input ("a" for a-0001.mp3), in the order of their numbers.
std::map<std::string, std::vector<Bytes>> PiecesByInput(const FolderContents& folder) {
    std::map<std::string, std::vector<Bytes>> pieces;
    for (const auto& [name, bytes] : folder) {
        const auto dash = name.rfind('-');
        if (dash == std::string::npos || name.find("copy") != std::string::npos) continue;
        pieces[name.substr(0, dash)].push_back(bytes);
    }
    return pieces;
}

bool IsTemporary(const std::string& name) { return name.starts_with(".vorlix-"); }

// What meets the run at each call of its kind in turn.
enum class Change { None, CutShort, Grown };   // another program's, to a.mp3
struct FaultKind {
    const char* name;
    FaultCall call;
    FaultEffect effect;
    int error;
    Change change;
};
const FaultKind kFaultKinds[] = {
    {"read error", FaultCall::Read, FaultEffect::Fail, EIO, Change::None},
    {"write error", FaultCall::Write, FaultEffect::Fail, ENOSPC, Change::None},
    {"seek error", FaultCall::Seek, FaultEffect::Fail, EIO, Change::None},
    {"fstat error", FaultCall::Stat, FaultEffect::Fail, EIO, Change::None},
    {"input cut short", FaultCall::Read, FaultEffect::Meddle, 0, Change::CutShort},
    {"input appended to", FaultCall::Read, FaultEffect::Meddle, 0, Change::Grown},
};

// a.mp3 as another program leaves it.
Bytes Changed(Change change) {
    if (change == Change::CutShort) return Bytes(kA.begin(), kA.begin() + static_cast<std::ptrdiff_t>(kA.size() / 2));
    return Concat({kA, FrameLikeBytes(30000, 5)});
}

// Checks a failed run against the run without faults: a failed read (or a
// cut-short input) names one input, a failed write none; a failed seek or
// query either. The pieces that stay are whole and right.
void CheckFailure(const Outcome& outcome, const FaultKind& kind, const FolderContents& folder,
                  const FolderContents& expected) {
    const bool inputFailed = kind.call == FaultCall::Read || (kind.call != FaultCall::Write && !outcome.writeFailed);
    if (inputFailed) {
        ASSERT_EQ(outcome.unreadable.size(), 1u) << "one input fails, and it is named";
        EXPECT_FALSE(outcome.writeFailed);
        if (kind.change != Change::None) {
            EXPECT_EQ(outcome.unreadable.front(), "a.mp3");
        }
    } else {
        EXPECT_TRUE(outcome.writeFailed) << "a failed write is said";
        EXPECT_TRUE(outcome.unreadable.empty()) << "a failed write names no input";
    }
    // Inputs are never changed (but by the other program); a joined output exists only whole.
    for (const char* input : {"a.mp3", "b.mp3", "a-copy.mp3"}) {
        if (kind.change == Change::None || std::string(input) != "a.mp3") {
            EXPECT_EQ(folder.at(input), expected.at(input));
        }
    }
    if (outcome.joinedTheRest) {
        Bytes rest;
        for (const char* input : {"a.mp3", "b.mp3"}) {
            if (input != outcome.unreadable.front()) rest = Concat({rest, expected.at(input)});
        }
        EXPECT_EQ(folder.at("out.mp3"), rest) << "the output of a join holds the inputs it could open";
    } else {
        EXPECT_EQ(folder.count("out.mp3"), 0u) << "a failed join leaves no output";
    }
    const auto made = PiecesByInput(folder);
    const auto whole = PiecesByInput(expected);
    for (const auto& [input, pieces] : made) {
        SCOPED_TRACE("the pieces of " + input);
        const std::vector<Bytes>& right = whole.at(input);
        if (!inputFailed) {
            // No read failed, so every piece kept its number: each one that is there is the right one.
            for (const auto& [name, bytes] : folder) {
                if (name.starts_with(input + "-") && !name.starts_with("a-copy")) {
                    EXPECT_EQ(bytes, expected.at(name)) << name;
                }
            }
            continue;
        }
        const bool failedInput = input + ".mp3" == outcome.unreadable.front();
        ASSERT_LE(pieces.size(), right.size());
        if (!failedInput) {
            EXPECT_EQ(pieces.size(), right.size()) << "an input that was read gives all its pieces";
        }
        EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), right.begin())) << "the pieces made are whole and right";
    }
}

struct Figures {
    int tried = 0;
    int wrongSuccesses = 0;
    int temporariesLeft = 0;
};

TEST(ByteOperationFaults, NoRunClaimsSuccessWithWrongResultsAndNoneLeavesATemporary) {
    std::map<std::string, Figures> figures;
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        TempDir cleanDir;
        MakeInputs(cleanDir);
        FileFaults counter;
        const Outcome clean = operation.run(cleanDir, FileAccess{&counter});
        ASSERT_TRUE(clean.success) << "the run without a fault succeeds";
        if (operation.cutsPieces && operation.inputs.size() == 2) {
            EXPECT_EQ(clean.value, std::to_string(kA.size() + 417 + kB.size())) << "a split cuts every byte of both";
        }
        const FolderContents expected = ContentsOf(cleanDir.path());
        for (const FaultKind& kind : kFaultKinds) {
            if (kind.change != Change::None && !operation.cutsPieces) continue;
            SCOPED_TRACE(kind.name);
            Figures& figure = figures[kind.name];
            // The right files of a success: those of the run without a fault, or,
            // with the input changed, those of a run on either state of a.mp3
            // (before or after the change, by which reads saw it).
            // A piece operation's bytes go with its files.
            std::vector<std::pair<FolderContents, std::string>> rights = {{expected, clean.value}};
            if (kind.change != Change::None) {
                rights[0].first["a.mp3"] = Changed(kind.change);
                TempDir changedDir;
                MakeInputs(changedDir);
                WriteFileBytes(changedDir.File("a.mp3"), Changed(kind.change));
                const Outcome changed = operation.run(changedDir, {});
                if (changed.success) rights.emplace_back(ContentsOf(changedDir.path()), changed.value);
            }
            // Inputs read one after the other fail in that order as the failing read moves on.
            std::size_t reading = 0;
            const std::uint64_t calls = counter.Calls(kind.call);
            if (kind.call == FaultCall::Read) {
                EXPECT_GT(calls, 0u);
            }
            for (std::uint64_t at = 1; at <= calls; ++at) {
                SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(calls));
                ++figure.tried;
                TempDir dir;
                MakeInputs(dir);
                FileFaults faults(FaultPoint{kind.call, at, kind.effect, kind.error});
                faults.SetMeddling([&] { WriteFileBytes(dir.File("a.mp3"), Changed(kind.change)); });
                const Outcome outcome = operation.run(dir, FileAccess{&faults});
                const FolderContents folder = ContentsOf(dir.path());
                for (const auto& [name, bytes] : folder) {
                    if (IsTemporary(name)) ++figure.temporariesLeft;
                    EXPECT_FALSE(IsTemporary(name)) << name << " was left";
                }
                if (outcome.success) {
                    const bool right = std::find(rights.begin(), rights.end(), std::pair{folder, outcome.value}) !=
                                       rights.end();
                    if (!right) ++figure.wrongSuccesses;
                    EXPECT_TRUE(right) << "a run that says it succeeded left other files or results";
                    continue;
                }
                EXPECT_NE(kind.change, Change::Grown) << "a file that grows is no failure";
                CheckFailure(outcome, kind, folder, expected);
                if (kind.call == FaultCall::Read && kind.change == Change::None && !operation.inputs.empty() &&
                    outcome.unreadable.size() == 1) {
                    const auto named =
                        std::find(operation.inputs.begin(), operation.inputs.end(), outcome.unreadable.front());
                    ASSERT_NE(named, operation.inputs.end()) << outcome.unreadable.front() << " is not read here";
                    const auto index = static_cast<std::size_t>(named - operation.inputs.begin());
                    EXPECT_GE(index, reading) << "the failing read moved back to an earlier input";
                    if (at == 1) {
                        EXPECT_EQ(index, 0u) << "the first read is of the first input";
                    }
                    if (at == calls) {
                        EXPECT_EQ(index, operation.inputs.size() - 1) << "the last read is of the last input";
                    }
                    reading = index;
                }
            }
        }
    }
    for (const auto& [kind, figure] : figures) {
        EXPECT_EQ(figure.wrongSuccesses, 0) << kind;
        std::printf("byte operations, %s: %d fault points tried, %d runs ended in success with wrong files, %d left "
                    "a temporary\n",
                    kind.c_str(), figure.tried, figure.wrongSuccesses, figure.temporariesLeft);
    }
}

}   // namespace
}   // namespace vorlix
