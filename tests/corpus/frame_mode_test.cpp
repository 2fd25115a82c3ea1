// The frame-exact mode on real encoded files: every piece of every rule
// decodes cleanly, passes mp3val, lasts what its information frame says,
// and the pieces hold every frame of the input; a time cut on a VBR file
// lands where it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corpus/corpus.h"
#include "frames/frame_scanner.h"
#include "frames/frame_split.h"
#include "format/mpeg_header.h"
#include "frames/xing_frame.h"

namespace vorlix::testing {
namespace {

using frames::SplitRule;

struct RuleCase {
    const char* name;
    SplitRule rule;
    bool wholeFile;   // the pieces cover every frame
};

const RuleCase kRules[] = {
    {"size 20000", frames::BySize{20000}, true},
    {"every second", frames::ByTime{1.0}, true},
    {"three parts", frames::IntoParts{3}, true},
    {"cut 00:01-00:02.5", frames::TimeSpan{1.0, 2.5}, false},
    {"extract from 30000", frames::FromOffset{30000, 15000}, false},
};

const char* const kFiles[] = {kCbr, kVbr, kMpeg2Crc, kCover, kId3v1, kLyrics200, kLyrics1};

// What an outside reader must see of a piece: a Lyrics3 tag is taken out
// first, as the decoders read it as broken audio.
Bytes WithoutLyrics(Bytes bytes) {
    for (const Bytes& tag : {Corpus::Lyrics200Tag(), Corpus::Lyrics1Tag()}) {
        const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
        if (at != bytes.end()) bytes.erase(at, at + static_cast<std::ptrdiff_t>(tag.size()));
    }
    return bytes;
}

// mp3val's warnings and problems, but for the note that a piece has no tag
// it knows and, for a piece of fewer than ten frames, that it is too short
// for mp3val to take it for MPEG audio.
std::string Mp3valProblems(const std::string& path, std::uint64_t frames) {
    std::string out;
    RunCommand("mp3val " + ShellQuote(path) + " 2>&1", out);
    std::string problems;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if ((line.rfind("WARNING", 0) == 0 || line.rfind("PROBLEM", 0) == 0 || line.rfind("ERROR", 0) == 0) &&
            line.find("No supported tags") == std::string::npos &&
            (frames >= 10 || line.find("Too few MPEG frames") == std::string::npos)) {
            problems += line + "\n";
        }
    }
    return problems;
}

double ProbedSeconds(const std::string& path) {
    std::string out;
    if (RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuote(path), out) != 0)
        return -1;
    return std::atof(out.c_str());
}

class FrameModeCorpus : public CorpusTest {};

TEST_F(FrameModeCorpus, EveryPieceDecodesValidatesAndLastsItsFrames) {
    VORLIX_NEED_TOOL("ffmpeg");
    VORLIX_NEED_TOOL("ffprobe");
    VORLIX_NEED_TOOL("mp3val");
    for (const char* name : kFiles) {
        const CorpusFile& file = File(name);
        const double frameSeconds = (name == std::string(kMpeg2Crc) ? 576 / 22050.0 : 1152 / 44100.0);
        for (const RuleCase& rule : kRules) {
            SCOPED_TRACE(::testing::Message() << name << ", " << rule.name);
            TempDir dir;
            const std::string input = CopyInto(dir, file, name);
            const auto result = frames::SplitFrames({input, rule.rule, "mp3"});
            ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
            ASSERT_FALSE(result.pieces.empty());
            std::uint64_t frames = 0;
            for (std::size_t i = 0; i < result.pieces.size(); ++i) {
                const auto& piece = result.pieces[i];
                SCOPED_TRACE(result.PiecePath(i));
                frames += piece.frames;
                EXPECT_TRUE(piece.infoFrame);
                const std::string checked = dir.File("checked.mp3");
                WriteFileBytes(checked, WithoutLyrics(ReadFileBytes(result.PiecePath(i))));
                EXPECT_EQ(DecodeErrors(checked), "");
                EXPECT_EQ(Mp3valProblems(checked, piece.frames), "");
                EXPECT_NEAR(ProbedSeconds(checked), piece.frames * frameSeconds, frameSeconds);
            }
            // The corpus's own frame list holds the encoder's information frame too.
            if (rule.wholeFile) {
                EXPECT_EQ(frames, file.frames.size() - 1);
            }
        }
    }
}

// Splits whose last cut would leave a tail of one or a few frames, which
// ffprobe does not open: the tail joins the piece before (by time, into
// parts) or the last two share the frames (by size), and every piece opens.
TEST_F(FrameModeCorpus, EverySplitPieceOpensWhereTheTailWouldBeShort) {
    VORLIX_NEED_TOOL("ffprobe");
    for (const char* name : kFiles) {
        const CorpusFile& file = File(name);
        // The corpus's frame list starts with the encoder's information frame.
        const std::size_t frames = file.frames.size() - 1;
        const double frameSeconds = (name == std::string(kMpeg2Crc) ? 576 / 22050.0 : 1152 / 44100.0);
        const auto first = format::ParseHeader(std::span(file.bytes).subspan(file.frames[1], 4));
        ASSERT_TRUE(first.has_value());
        // At most all frames but the last behind the piece's information frame.
        const std::uint64_t allButLast =
            file.frames.back() - file.frames[1] + frames::XingFrameHeader(*first, true)->FrameLength();
        const std::pair<std::string, SplitRule> rules[] = {
            {"every (frames - 1) / 2", frames::ByTime{static_cast<double>((frames - 1) / 2) * frameSeconds}},
            {"into parts of eight", frames::IntoParts{static_cast<std::uint32_t>(frames / 8)}},
            {"at most all frames but the last", frames::BySize{allButLast}},
        };
        for (const auto& [ruleName, rule] : rules) {
            SCOPED_TRACE(::testing::Message() << name << ", " << ruleName);
            TempDir dir;
            const std::string input = CopyInto(dir, file, name);
            const auto result = frames::SplitFrames({input, rule, "mp3"});
            ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
            ASSERT_GE(result.pieces.size(), 2u);
            const std::uint64_t tail = result.pieces.back().frames;
            EXPECT_GE(tail, std::holds_alternative<frames::BySize>(rule) ? 2u : 10u);
            for (std::size_t i = 0; i < result.pieces.size(); ++i) {
                SCOPED_TRACE(result.PiecePath(i));
                const std::string checked = dir.File("checked.mp3");
                WriteFileBytes(checked, WithoutLyrics(ReadFileBytes(result.PiecePath(i))));
                std::string out;
                EXPECT_EQ(RunCommand("ffprobe -v error " + ShellQuote(checked) + " 2>&1", out), 0) << out;
                EXPECT_EQ(out, "");
            }
        }
    }
}

// main_data_begin of the Layer III frame at offset, from the bytes: nine
// bits after the header (and its CRC) in MPEG-1, eight in MPEG-2.
std::uint32_t MainDataBeginAt(const Bytes& bytes, std::size_t offset, bool crc) {
    const std::size_t at = offset + 4 + (crc ? 2 : 0);
    const bool mpeg1 = (bytes[offset + 1] >> 3 & 3) == 3;
    return mpeg1 ? std::uint32_t{bytes[at]} << 1 | bytes[at + 1] >> 7 : bytes[at];
}

std::uint64_t DecodedSampleCount(const std::string& path) {
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -ac 1 -f s16le - 2>/dev/null | wc -c", out);
    return std::stoull(out) / 2;
}

// The scan's gapless count is what ffmpeg decodes (it honours the encoder's
// delay and padding), and it tells a first frame whose reservoir bytes lie
// in frames cut off: the second half of a split on frames.
TEST_F(FrameModeCorpus, ScanGivesTheDecodedSamplesAndAReservoirCutOff) {
    VORLIX_NEED_TOOL("ffmpeg");
    bool someMissing = false;
    for (const char* name : {kCbr, kVbr, kMpeg2Crc, kCover}) {
        SCOPED_TRACE(name);
        const CorpusFile& file = File(name);
        TempDir dir;
        const std::string input = CopyInto(dir, file, name);
        const auto whole = frames::ScanFile(input);
        ASSERT_FALSE(whole.error.has_value());
        EXPECT_EQ(whole.summary.GaplessSamples(), DecodedSampleCount(input));
        EXPECT_EQ(whole.summary.firstMainDataBegin, MainDataBeginAt(file.bytes, file.frames[1], file.crc));

        const auto split = frames::SplitFrames({input, frames::IntoParts{2}, "mp3"});
        ASSERT_FALSE(split.error.has_value());
        ASSERT_EQ(split.pieces.size(), 2u);
        const auto second = frames::ScanFile(split.PiecePath(1));
        ASSERT_FALSE(second.error.has_value());
        // The corpus's frame list holds the encoder's information frame first.
        const std::size_t cut = file.frames[1 + split.pieces[0].frames];
        EXPECT_EQ(second.summary.firstMainDataBegin, MainDataBeginAt(file.bytes, cut, file.crc));
        someMissing = someMissing || second.summary.firstMainDataBegin > 0;
    }
    EXPECT_TRUE(someMissing) << "the encoder fills the reservoir: some cut must fall where a frame takes from it";
}

// 16-bit mono samples of a decoded file.
std::vector<std::int16_t> DecodedSamples(const std::string& path, const TempDir& dir) {
    const std::string raw = dir.File("decoded.raw");
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(path) + " -ac 1 -f s16le " + ShellQuote(raw) + " 2>&1",
               out);
    const Bytes bytes = ReadFileBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_F(FrameModeCorpus, TimeCutOnAQuietThenLoudVbrFileLandsWhereAsked) {
    VORLIX_NEED_TOOL("sox");
    VORLIX_NEED_TOOL("lame");
    VORLIX_NEED_TOOL("ffmpeg");
    VORLIX_NEED_TOOL("ffprobe");
    TempDir dir;
    // Ten seconds of a quiet tone, then ten of loud noise: the loud half takes
    // several times the bytes, so a cut by byte share would land far off.
    const std::string wav = dir.File("halves.wav");
    const std::string mp3 = dir.File("halves.mp3");
    std::string out;
    ASSERT_EQ(
        RunCommand("sox -R -n -r 44100 -c 1 -b 16 " + ShellQuote(dir.File("quiet.wav")) +
                       " synth 10 sine 440 vol 0.02 && sox -R -n -r 44100 -c 1 -b 16 " +
                       ShellQuote(dir.File("loud.wav")) + " synth 10 whitenoise vol 0.7 && sox " +
                       ShellQuote(dir.File("quiet.wav")) + " " + ShellQuote(dir.File("loud.wav")) + " " +
                       ShellQuote(wav) + " && lame --quiet -V 2 " + ShellQuote(wav) + " " + ShellQuote(mp3) + " 2>&1",
                   out),
        0)
        << out;
    const auto result = frames::SplitFrames({mp3, frames::TimeSpan{8.0, 12.0}, "mp3"});
    ASSERT_FALSE(result.error.has_value());
    ASSERT_EQ(result.pieces.size(), 1u);
    const auto& piece = result.pieces[0];
    constexpr double kFrame = 1152 / 44100.0;
    EXPECT_NEAR(piece.start, 8.0, kFrame / 2);
    EXPECT_NEAR(piece.seconds, 4.0, kFrame);
    EXPECT_NEAR(ProbedSeconds(result.PiecePath(0)), 4.0, kFrame);
    // The noise begins two seconds in, give or take one frame and the codec's delay.
    const auto samples = DecodedSamples(result.PiecePath(0), dir);
    ASSERT_GT(samples.size(), 44100u * 3);
    const auto loud = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) > 8000; });
    ASSERT_NE(loud, samples.end());
    const double onset = static_cast<double>(loud - samples.begin()) / 44100;
    EXPECT_NEAR(onset, 2.0, 2 * kFrame);
    EXPECT_GT(std::abs(*std::max_element(samples.begin(), samples.begin() + 44100 * 19 / 10,
                                         [](auto a, auto b) { return std::abs(a) < std::abs(b); })),
              100)
        << "the first two seconds are the quiet tone, not silence";
}

}   // namespace
}   // namespace vorlix::testing
