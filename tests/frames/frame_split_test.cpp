// Splitting on frame boundaries, on built streams: where each rule cuts,
// that the pieces without their information frames join back to the input
// without its own, what each information frame claims, and that a failure
// leaves nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "base/file_faults.h"
#include "base/new_file.h"
#include "frames/frame_bytes.h"
#include "frames/frame_scanner.h"
#include "frames/frame_split.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::Concat;

constexpr double kFrameSeconds = 1152 / 44100.0;

// The lengths of the test streams' frames by their header, as the tests know them.
std::size_t KnownLength(const std::uint8_t* header) {
    static const std::map<std::uint32_t, std::size_t> lengths = {
        {0xFFFB9064, 417}, {0xFFFB5064, 208}, {0xFFFBE064, 1044}, {0xFFFD8064, 417}};
    const std::uint32_t key =
        std::uint32_t{header[0]} << 24 | std::uint32_t{header[1]} << 16 | std::uint32_t{header[2]} << 8 | header[3];
    const auto it = lengths.find(key);
    return it == lengths.end() ? 0 : it->second;
}

struct Piece {
    PieceInfo info;
    Bytes bytes;
    std::string name;
    const std::string& path() const { return name; }
};

class FrameSplit : public ::testing::Test {
protected:
    std::string Input(const Bytes& bytes) {
        const std::string path = dir.File("in.mp3");
        testing::WriteFileBytes(path, bytes);
        return path;
    }

    std::vector<Piece> Split(const std::string& path, const SplitRule& rule) {
        const SplitResult result = SplitFrames({path, rule, "mp3"});
        EXPECT_FALSE(result.error.has_value()) << (result.error ? FailureText(*result.error) : "");
        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < result.pieces.size(); ++i) {
            const std::string name = result.PiecePath(i);
            EXPECT_EQ(name, PieceName(path, static_cast<int>(i) + 1, "mp3"));
            pieces.push_back({result.pieces[i], testing::ReadFileBytes(name), name});
            EXPECT_EQ(pieces.back().bytes.size(), result.pieces[i].bytes);
        }
        EXPECT_EQ(FilesInDir(), pieces.size() + 1) << "the pieces and the input, no temporary file";
        ExpectSameInStaging(path, rule, pieces);
        return pieces;
    }

    // In a staging folder of the run, where each piece takes its name as
    // soon as it is whole (and the last only when no tail can share its
    // frames any more), the split gives the same pieces, and nothing else.
    void ExpectSameInStaging(const std::string& path, const SplitRule& rule, const std::vector<Piece>& pieces) {
        StagingFolder staging(dir.path().string() + "/");
        ASSERT_TRUE(staging.IsOpen());
        InputFile input(path);
        const SplitResult result = SplitFrames(input, {staging.Inside("in.mp3"), rule, "mp3", true});
        ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
        ASSERT_EQ(result.pieces.size(), pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(testing::ReadFileBytes(result.PiecePath(i)), pieces[i].bytes) << "piece " << i + 1;
        }
        EXPECT_EQ(static_cast<std::size_t>(
                      std::distance(std::filesystem::directory_iterator(staging.Path()), {})),
                  pieces.size())
            << "the pieces, no temporary file";
    }

    std::size_t FilesInDir() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }

    // Takes each piece's information frame out, at `at` in the first piece
    // and at the start of the others; checks what it claims.
    Bytes JoinWithoutInfoFrames(std::vector<Piece>& pieces, std::size_t at, std::size_t trailing) {
        Bytes joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            const std::size_t start = i == 0 ? at : 0;
            const std::size_t length = KnownLength(piece.bytes.data() + start);
            EXPECT_GT(length, 0u) << "piece " << i + 1 << " has an information frame where its audio begins";
            const std::span<const std::uint8_t> frame(piece.bytes.data() + start, length);
            const auto xing = ReadXingFrame(frame);
            EXPECT_TRUE(xing.has_value());
            if (xing) {
                EXPECT_EQ(xing->frames, piece.info.frames);
                const std::size_t tags = i + 1 == pieces.size() ? trailing : 0;
                EXPECT_EQ(xing->bytes, piece.bytes.size() - start - tags);
                EXPECT_TRUE(xing->toc.has_value());
            }
            piece.bytes.erase(piece.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                              piece.bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
            joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        }
        return joined;
    }

    testing::TempDir dir;
};

const Bytes kId3v2 = testing::Id3v2Tag(Concat({Bytes(100, 0), testing::CbrFrames(2), Bytes(100, 0)}));
const Bytes kTrailing = Concat({testing::ApeTag(true), testing::Lyrics3v2Tag(), testing::Id3v1Tag()});

Bytes InputInfoFrame(std::uint32_t claimedFrames) {
    format::InfoFrameTag info;
    info.variableBitrate = true;
    info.frames = claimedFrames;
    return BuildXingFrame(*format::ParseHeader(testing::kL3At128), info);
}

TEST_F(FrameSplit, BySizeCutsBeforeTheFrameThatWouldNotFit) {
    const Bytes audio = Concat({testing::VbrFrames(120), testing::PatternBytes(37, 9), testing::VbrFrames(90)});
    const Bytes input = Concat({kId3v2, InputInfoFrame(77), audio, kTrailing});
    constexpr std::uint64_t kMax = 20000;
    auto pieces = Split(Input(input), BySize{kMax});
    ASSERT_GT(pieces.size(), 5u);
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The leading tag does not count.
        const std::size_t size = pieces[i].bytes.size() - (i == 0 ? kId3v2.size() : 0);
        EXPECT_LE(size, kMax);
        const std::size_t next = KnownLength(pieces[i + 1].bytes.data() + KnownLength(pieces[i + 1].bytes.data()));
        EXPECT_GT(size + next, kMax) << "the next frame would not have fitted";
    }
    for (const auto& piece : pieces) frames += piece.info.frames;
    EXPECT_EQ(frames, 210u) << "the input's information frame is no audio frame";
    EXPECT_TRUE(std::equal(kId3v2.begin(), kId3v2.end(), pieces.front().bytes.begin())) << "the tag leads piece 1";
    EXPECT_TRUE(std::equal(kTrailing.rbegin(), kTrailing.rend(), pieces.back().bytes.rbegin()));
    EXPECT_EQ(JoinWithoutInfoFrames(pieces, kId3v2.size(), kTrailing.size()), Concat({kId3v2, audio, kTrailing}));
}

TEST_F(FrameSplit, NoPieceCarriesAnInformationFrameFromInsideTheStream) {
    // Two encodings end to end, each behind its own information frame (a
    // Xing or a VBRI frame); the cuts fall on either side of the second one
    // and far from it.
    const Bytes first = testing::VbrFrames(60);
    const Bytes second = testing::VbrFrames(45);
    struct Case {
        const char* name;
        Bytes firstInfo;
        Bytes secondInfo;
    };
    const Case cases[] = {
        {"Xing, Xing", InputInfoFrame(60), InputInfoFrame(45)},
        {"VBRI, VBRI", testing::VbriFrame(60, 30000), testing::VbriFrame(45, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = Concat({c.firstInfo, first, c.secondInfo, second, kTrailing});
        // Every 57 frames, the cut before frame 57 is still held when the second
        // information frame comes (after frame 59): the cut is made then, and
        // that frame goes in neither piece.
        for (const SplitRule& rule : {SplitRule{BySize{20000}}, SplitRule{IntoParts{2}}, SplitRule{IntoParts{7}},
                                      SplitRule{ByTime{20 * kFrameSeconds}}, SplitRule{ByTime{57 * kFrameSeconds}}}) {
            SCOPED_TRACE(rule.index());
            auto pieces = Split(Input(input), rule);
            std::uint64_t frames = 0;
            for (const auto& piece : pieces) frames += piece.info.frames;
            EXPECT_EQ(frames, 105u);
            EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, kTrailing.size()), Concat({first, second, kTrailing}));
            for (const auto& piece : pieces) std::filesystem::remove(piece.path());
        }
    }
}

TEST_F(FrameSplit, ByTimeCutsOnTheBoundaryNearestEachMultiple) {
    const Bytes audio = testing::VbrFrames(1000);
    auto pieces = Split(Input(audio), ByTime{5.0});
    ASSERT_EQ(pieces.size(), 6u);
    std::int64_t start = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k + 1);
        const std::int64_t end = k + 1 < pieces.size() ? std::lround((k + 1) * 5.0 / kFrameSeconds) : 1000;
        EXPECT_EQ(pieces[k].info.frames, static_cast<std::uint64_t>(end - start));
        EXPECT_NEAR(pieces[k].info.start, start * kFrameSeconds, 1e-9);
        EXPECT_NEAR(pieces[k].info.seconds, (end - start) * kFrameSeconds, 1e-9);
        start = end;
    }
    EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, 0), audio);
}

// Equal parts to one frame, no more parts than give two frames each, and a
// last part of fewer than ten frames joined to the one before.
TEST_F(FrameSplit, IntoPartsGivesEqualDurationsToOneFrame) {
    struct Case {
        std::size_t frames;
        std::uint32_t parts;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {
        {1000, 7, {143, 143, 143, 143, 143, 143, 142}},
        {100, 6, {17, 17, 16, 17, 17, 16}},
        {55, 6, {10, 9, 9, 9, 18}},   // the sixth part would hold 9
        {9, 3, {3, 6}},
        {4, 9, {4}},                  // two parts of two, the second a tail
        {50, 1, {50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames into " << c.parts);
        const Bytes input = Concat({InputInfoFrame(5), testing::CbrFrames(c.frames), testing::Id3v1Tag()});
        auto pieces = Split(Input(input), IntoParts{c.parts});
        std::vector<std::uint64_t> counts;
        for (const auto& piece : pieces) counts.push_back(piece.info.frames);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, 128), Concat({testing::CbrFrames(c.frames), testing::Id3v1Tag()}));
        for (const auto& piece : pieces) std::filesystem::remove(piece.path());
    }
}

// The cut before a tail is held until the tail has ten frames; a shorter
// tail goes with the piece before it, its frames in the counts and table of
// that piece's information frame.
TEST_F(FrameSplit, ByTimeJoinsATailOfFewerThanTenFramesToThePieceBefore) {
    struct Case {
        std::size_t frames;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {
        {309, {100, 100, 109}},
        {310, {100, 100, 100, 10}},
        {301, {100, 100, 101}},
        {300, {100, 100, 100}},
        {101, {101}},
        {9, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames");
        const Bytes audio = testing::VbrFrames(c.frames);
        const Bytes input = Concat({kId3v2, InputInfoFrame(7), audio, kTrailing});
        auto pieces = Split(Input(input), ByTime{100 * kFrameSeconds});
        std::vector<std::uint64_t> counts;
        for (const auto& piece : pieces) counts.push_back(piece.info.frames);
        EXPECT_EQ(counts, c.counts);
        ASSERT_FALSE(pieces.empty());
        EXPECT_NEAR(pieces.back().info.seconds, c.counts.back() * kFrameSeconds, 1e-9);
        EXPECT_EQ(JoinWithoutInfoFrames(pieces, kId3v2.size(), kTrailing.size()), Concat({kId3v2, audio, kTrailing}));
        for (const auto& piece : pieces) std::filesystem::remove(piece.path());
    }
}

// A tail of one frame does not open: it and the piece before share their
// frames, half each (the earlier piece the odd one), both within the limit.
// CBR frames of 417 bytes behind an information frame of 417: a limit of
// eleven frames gives pieces of ten.
TEST_F(FrameSplit, BySizeSharesATailTooShortToOpenWithThePieceBefore) {
    struct Case {
        std::size_t frames;
        std::uint64_t maxBytes;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {
        {31, 11 * 417, {10, 10, 6, 5}},
        {32, 11 * 417, {10, 10, 10, 2}},
        {30, 11 * 417, {10, 10, 10}},
        {11, 11 * 417, {6, 5}},              // the first piece, with the leading tags, written again
        {12, 11 * 417, {10, 2}},
        {6, 6 * 417, {3, 3}},
        {3, 3 * 417, {2, 1}},                // half of three is the old cut: nothing to share
        {5, 2 * 417, {1, 1, 1, 1, 1}},       // a limit of one frame a piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, at most " << c.maxBytes << " bytes");
        const Bytes audio = testing::CbrFrames(c.frames);
        const Bytes input = Concat({kId3v2, InputInfoFrame(7), audio, kTrailing});
        auto pieces = Split(Input(input), BySize{c.maxBytes});
        std::vector<std::uint64_t> counts;
        for (const auto& piece : pieces) counts.push_back(piece.info.frames);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(JoinWithoutInfoFrames(pieces, kId3v2.size(), kTrailing.size()), Concat({kId3v2, audio, kTrailing}));
        for (const auto& piece : pieces) std::filesystem::remove(piece.path());
    }
}

// Frames of 208, 417 and 1044 bytes: the shared cut is the first at or past
// the middle that leaves the last piece within the limit.
TEST_F(FrameSplit, BySizeSharesAVbrTailWithinTheLimit) {
    for (std::size_t frames = 20; frames < 60; ++frames) {
        SCOPED_TRACE(::testing::Message() << frames << " frames");
        const Bytes audio = testing::VbrFrames(frames);
        constexpr std::uint64_t kMax = 9000;
        auto pieces = Split(Input(audio), BySize{kMax});
        ASSERT_GE(pieces.size(), 2u);
        for (const auto& piece : pieces) EXPECT_LE(piece.bytes.size(), kMax);
        EXPECT_GE(pieces.back().info.frames, 2u);
        EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, 0), audio);
        for (const auto& piece : pieces) std::filesystem::remove(piece.path());
    }
}

TEST_F(FrameSplit, ExtractStartsAtTheFirstFrameFromTheOffset) {
    const Bytes audio = testing::CbrFrames(100);
    const Bytes input = Concat({kId3v2, audio, kTrailing});
    const std::string path = Input(input);
    // From inside frame 10: the piece begins with frame 11, five frames and its information frame.
    auto pieces = Split(path, FromOffset{kId3v2.size() + 10 * 417 + 1, 6 * 417});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].info.frames, 5u);
    const auto from = audio.begin() + 11 * 417;
    EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, 0), Bytes(from, from + 5 * 417));
    // From the start: the tag comes along; to the end: the trailing tags too.
    std::filesystem::remove(pieces[0].path());
    pieces = Split(path, FromOffset{0, input.size() * 2});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(JoinWithoutInfoFrames(pieces, kId3v2.size(), kTrailing.size()), input);
}

TEST_F(FrameSplit, CutTakesTheFramesBetweenTheNearestBoundaries) {
    const Bytes audio = testing::VbrFrames(300);
    const Bytes input = Concat({kId3v2, audio, kTrailing});
    const std::string path = Input(input);
    auto pieces = Split(path, TimeSpan{1.0, 2.0});
    ASSERT_EQ(pieces.size(), 1u);
    const std::size_t first = static_cast<std::size_t>(std::lround(1.0 / kFrameSeconds));
    const std::size_t end = static_cast<std::size_t>(std::lround(2.0 / kFrameSeconds));
    EXPECT_EQ(pieces[0].info.frames, end - first);
    EXPECT_NEAR(pieces[0].info.start, first * kFrameSeconds, 1e-9);
    // Frame k of VbrFrames starts at (k / 3) * 1669 plus the frames before it in its group.
    auto offset = [](std::size_t k) { return (k / 3) * 1669 + (k % 3 > 0 ? 208 : 0) + (k % 3 > 1 ? 417 : 0); };
    EXPECT_EQ(JoinWithoutInfoFrames(pieces, 0, 0), Bytes(audio.begin() + static_cast<std::ptrdiff_t>(offset(first)),
                                                         audio.begin() + static_cast<std::ptrdiff_t>(offset(end))));
    // Past the end: up to the last frame, and the trailing tags with it.
    std::filesystem::remove(pieces[0].path());
    pieces = Split(path, TimeSpan{7.0, 3600.0});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].info.frames, 300 - static_cast<std::size_t>(std::lround(7.0 / kFrameSeconds)));
    EXPECT_TRUE(std::equal(kTrailing.rbegin(), kTrailing.rend(), pieces[0].bytes.rbegin()));
}

// A cut near the start of a large file reads the bytes near its span
// only: the walk stops at its end, and its reads grow from a small first one.
TEST_F(FrameSplit, ACutNearTheStartReadsOnlyNearItsSpan) {
    const Bytes input = Concat({kId3v2, testing::CbrFrames(25000), kTrailing});   // about 10 MB
    const std::string path = Input(input);
    FileFaults counting;
    const SplitResult cut = SplitFrames({path, TimeSpan{1.0, 2.0}, "mp3"}, FileAccess{&counting});
    ASSERT_FALSE(cut.error.has_value()) << FailureText(*cut.error);
    ASSERT_EQ(cut.pieces.size(), 1u);
    const auto frames = std::lround(2.0 / kFrameSeconds) - std::lround(1.0 / kFrameSeconds);
    EXPECT_EQ(cut.pieces[0].frames, static_cast<std::uint64_t>(frames));
    EXPECT_LT(counting.BytesRead(), std::uint64_t{256} << 10) << "the file has " << input.size();
}

TEST_F(FrameSplit, LayerTwoPiecesHaveNoInformationFrame) {
    Bytes audio;
    for (int i = 0; i < 30; ++i) audio = Concat({audio, testing::FrameOf(testing::kL2At128, 417, i)});
    const auto pieces = Split(Input(audio), IntoParts{3});
    ASSERT_EQ(pieces.size(), 3u);
    Bytes joined;
    for (const auto& piece : pieces) {
        EXPECT_FALSE(piece.info.infoFrame);
        EXPECT_EQ(piece.info.frames, 10u);
        joined = Concat({joined, piece.bytes});
    }
    EXPECT_EQ(joined, audio);
}

struct FailureCase {
    const char* name;
    std::function<void(const testing::TempDir&)> prepare;
    SplitRule rule;
    FailureStep step;
    std::string_view refusal;   // for Refused
    std::string file;   // the file the error names; empty: the input
};

TEST_F(FrameSplit, AFailureLeavesNoPieceBehind) {
    const FailureCase cases[] = {
        {"piece 3 cannot take its name, held by a folder: pieces 1 and 2 do not take theirs",
         [](const testing::TempDir& d) { std::filesystem::create_directory(d.File("in-0003.mp3")); }, BySize{5000},
         FailureStep::Commit, {}, "in-0003.mp3"},
        {"piece 1 cannot take its name",
         [](const testing::TempDir& d) { std::filesystem::create_directory(d.File("in-0001.mp3")); }, BySize{5000},
         FailureStep::Commit, {}, "in-0001.mp3"},
        {"the span holds no frame", [](const testing::TempDir&) {}, TimeSpan{60, 70}, FailureStep::Refused, RefusalText(Refusal::RangeEmpty), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir own;
        const std::string path = own.File("in.mp3");
        testing::WriteFileBytes(path, testing::CbrFrames(100));
        c.prepare(own);
        const auto before = std::distance(std::filesystem::directory_iterator(own.path()), {});
        const SplitResult result = SplitFrames({path, c.rule, "mp3"});
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->step, c.step);
        EXPECT_EQ(result.error->refusal, c.refusal);
        EXPECT_EQ(result.error->file, c.file.empty() ? "" : own.File(c.file));
        EXPECT_TRUE(result.pieces.empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own.path()), {}), before)
            << "no piece and no temporary file is left";
    }
}

TEST_F(FrameSplit, ReportsInputsThatCannotBeSplit) {
    SplitResult result = SplitFrames({dir.File("missing.mp3"), BySize{1000}, "mp3"});
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->step, FailureStep::Open);
    result = SplitFrames({Input(Concat({kId3v2, testing::PatternBytes(5000, 3)})), IntoParts{2}, "mp3"});
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(IsRefusal(*result.error, Refusal::NoFrames)) << FailureText(*result.error);
    EXPECT_EQ(result.error->offset, kId3v2.size());
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST(PieceName, FollowsTheByteSplitsScheme) {
    EXPECT_EQ(PieceName("song.mp3", 1, "mp3"), "song-0001.mp3");
    EXPECT_EQ(PieceName("dir/a.b.mp3", 12, "mp2"), "dir/a.b-0012.mp2");
    EXPECT_EQ(PieceName("noext", 10000, "mp3"), "noext-10000.mp3");
    EXPECT_EQ(PieceName(std::string(252, 'x') + ".mp3", 1, "mp3"), "") << "longer than a path may be";
}

}   // namespace
}   // namespace vorlix::frames
