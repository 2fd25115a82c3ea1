// Joins on frames of real encodings, checked by decoding them: two files
// encoded apart join into one that decodes without error to both files'
// samples with the reported gap between them, and sample-exact pieces of a
// file join back to its audio frames byte for byte and to its samples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "frames/exact_split.h"
#include "frames/frame_join.h"
#include "frames/frame_scanner.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

bool HaveTools() {
    for (const char* tool : {"sox", "lame", "ffmpeg", "mpg123"}) {
        if (!HaveCommand(tool)) return false;
    }
    return true;
}

// Runs a shell command in folder; fails the test with its output when it fails.
::testing::AssertionResult Shell(const TempDir& folder, const std::string& command, std::string* output = nullptr) {
    std::string out;
    const int status = RunCommand("cd " + ShellQuote(folder.path().string()) + " && " + command + " 2>&1", out);
    if (output) *output = out;
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << " gave " << status << ":\n" << out;
}

struct Decoded {
    Bytes samples;       // 16-bit, interleaved
    std::string errors;  // what the decoder said
};

Decoded Decode(const TempDir& folder, const std::string& name, const std::string& decoder) {
    const std::string raw = folder.File("decoded.raw");
    const std::string command =
        decoder == "ffmpeg" ? "ffmpeg -nostdin -v error -y -i " + ShellQuote(folder.File(name)) + " -f s16le " +
                                  ShellQuote(raw) + " 2>&1"
                            : "mpg123 -q -s " + ShellQuote(folder.File(name)) + " 2>&1 >" + ShellQuote(raw);
    Decoded decoded;
    RunCommand(command, decoded.errors);
    decoded.samples = ReadFileBytes(raw);
    std::filesystem::remove(raw);
    return decoded;
}

// The bytes of a file's audio frames, its information frames left out.
Bytes AudioFrames(const std::string& path) {
    InputFile input(path);
    const frames::TagSearch tags = frames::LocateTags(input);
    frames::FrameCursor cursor(input, tags.layout.audioStart, tags.layout.audioEnd);
    Bytes audio;
    while (const auto frame = cursor.Next()) {
        const auto bytes = cursor.Bytes(frame->offset, frame->offset + frame->length);
        if (!frames::InfoFrameOf(*frame, bytes)) audio.insert(audio.end(), bytes.begin(), bytes.end());
    }
    return audio;
}

format::EncoderExtension ExtensionOf(const std::string& path) {
    const frames::ScanResult scan = frames::ScanFile(path);
    if (!scan.summary.infoFrame || !scan.summary.infoFrame->info.extension) return {};
    return *scan.summary.infoFrame->info.extension;
}

Bytes Range(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

TEST(FrameJoinDecoded, TwoEncodingsJoinWithTheReportedGapBetweenThem) {
    if (!HaveTools()) GTEST_SKIP() << "needs sox, lame, ffmpeg and mpg123";
    TempDir dir;
    ASSERT_TRUE(Shell(dir, "sox -R -n -r 44100 -c 2 -b 16 a.wav synth 3 pinknoise vol 0.3 && "
                           "sox -R -n -r 44100 -c 2 -b 16 b.wav synth 2.5 sine 660 vol 0.3 && "
                           "sox -R -n -r 22050 -c 2 -b 16 c.wav synth 1 sine 440 vol 0.3 && "
                           "lame --quiet -V 2 a.wav a.mp3 && lame --quiet -b 128 b.wav b.mp3 && "
                           "lame --quiet -b 64 c.wav c.mp3"));
    std::string out;
    ASSERT_TRUE(Shell(dir, ShellQuote(VORLIX_CLI_PATH) + " --json join --frames -o ab.mp3 a.mp3 b.mp3", &out));
    const auto json = nlohmann::json::parse(out);
    ASSERT_EQ(json["joints"].size(), 1u);
    const auto& joint = json["joints"][0];
    const std::int64_t gap = ExtensionOf(dir.File("a.mp3")).padding + ExtensionOf(dir.File("b.mp3")).encoderDelay;
    EXPECT_GT(gap, 0);
    EXPECT_EQ(joint["gap_samples"], gap);
    EXPECT_EQ(joint["after"], "a.mp3");
    EXPECT_EQ(joint["reservoir_missing"], false) << "an encoder's first frame takes nothing from before it";
    EXPECT_EQ(json["rejoined"], false);
    EXPECT_EQ(AudioFrames(dir.File("ab.mp3")), Concat({AudioFrames(dir.File("a.mp3")), AudioFrames(dir.File("b.mp3"))}));

    for (const std::string decoder : {"ffmpeg", "mpg123"}) {
        SCOPED_TRACE(decoder);
        const Decoded a = Decode(dir, "a.mp3", decoder);
        const Decoded b = Decode(dir, "b.mp3", decoder);
        const Decoded ab = Decode(dir, "ab.mp3", decoder);
        EXPECT_EQ(ab.errors, "");
        const std::size_t frame = 4;   // bytes of one stereo sample
        ASSERT_EQ(ab.samples.size(), a.samples.size() + b.samples.size() + gap * frame);
        EXPECT_EQ(json["samples"], ab.samples.size() / frame);
        // Each file's decode is there but for the frame nearest the joint,
        // where the decoder's overlap mixes the two.
        const std::size_t margin = 1152 * frame;
        EXPECT_EQ(Range(ab.samples, 0, a.samples.size() - margin), Range(a.samples, 0, a.samples.size() - margin));
        EXPECT_EQ(Range(ab.samples, ab.samples.size() - b.samples.size() + margin, ab.samples.size()),
                  Range(b.samples, margin, b.samples.size()));
    }

    // Another MPEG version: refused, nothing written; joined when forced.
    EXPECT_FALSE(Shell(dir, ShellQuote(VORLIX_CLI_PATH) + " join --frames -o ac.mp3 a.mp3 c.mp3", &out));
    EXPECT_NE(out.find("c.mp3: is not of the first input's stream: MPEG version MPEG-2, the first input's MPEG-1"),
              std::string::npos)
        << out;
    EXPECT_FALSE(FileExists(dir.File("ac.mp3")));
    EXPECT_TRUE(Shell(dir, ShellQuote(VORLIX_CLI_PATH) + " join --frames --mixed -o ac.mp3 a.mp3 c.mp3"));
}

TEST(FrameJoinDecoded, SampleExactPiecesJoinBackToTheSourceFramesAndSamples) {
    if (!HaveTools()) GTEST_SKIP() << "needs sox, lame, ffmpeg and mpg123";
    TempDir dir;
    struct Case {
        const char* name;
        const char* lame;
        std::size_t sampleBytes;   // of one sample, all channels
        // Frames the join puts before the source's: a source that decodes
        // untrimmed keeps its first piece's silent frame for its delay.
        std::size_t leadingFrames;
    };
    const Case cases[] = {
        {"vbr", "-V 2", 4, 0},
        {"cbr", "-b 128", 4, 0},
        {"mpeg2", "-V 2 --resample 22.05", 4, 0},
        {"mono32k", "-m m -V 4 --resample 32", 2, 0},
        {"untagged", "-t -b 160", 4, 1},
    };
    ASSERT_TRUE(Shell(dir, "sox -R -n -r 44100 -c 2 -b 16 source.wav synth 6.3 pinknoise vol 0.3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(c.name) + ".mp3";
        ASSERT_TRUE(Shell(dir, std::string("lame --quiet ") + c.lame + " source.wav " + source));
        const auto split = frames::SplitExact({dir.File(source), frames::ExactEvery{1.5}, "mp3"});
        ASSERT_FALSE(split.error) << FailureText(*split.error);
        ASSERT_GT(split.pieces.size(), 3u);
        frames::FrameJoinRequest request;
        request.output = dir.File(std::string(c.name) + "-joined.mp3");
        for (const auto& piece : split.pieces) request.inputs.push_back(piece.path);
        const auto joined = frames::JoinFrames(request);
        ASSERT_FALSE(joined.error) << FailureText(*joined.error);
        EXPECT_TRUE(joined.rejoined);

        const Bytes sourceFrames = AudioFrames(dir.File(source));
        const Bytes joinedFrames = AudioFrames(request.output);
        ASSERT_GE(joinedFrames.size(), sourceFrames.size());
        EXPECT_EQ(Range(joinedFrames, joinedFrames.size() - sourceFrames.size(), joinedFrames.size()), sourceFrames);
        EXPECT_EQ(joined.frames, frames::ScanFile(dir.File(source)).summary.frames +
                                     c.leadingFrames);
        for (const std::string decoder : {"ffmpeg", "mpg123"}) {
            SCOPED_TRACE(decoder);
            const Decoded original = Decode(dir, source, decoder);
            const Decoded back = Decode(dir, std::string(c.name) + "-joined.mp3", decoder);
            EXPECT_EQ(back.errors, "");
            EXPECT_EQ(back.samples.size() / c.sampleBytes, joined.samples);
            EXPECT_TRUE(back.samples == original.samples)
                << back.samples.size() / c.sampleBytes << " samples against " << original.samples.size() / c.sampleBytes;
        }
        for (const auto& piece : split.pieces) std::filesystem::remove(piece.path);
    }
}

}   // namespace
}   // namespace vorlix::testing
