// Information frames: what is built reads back, where the tag sits for each
// kind of stream, the table of contents, and what another reader makes of it.
#include <gtest/gtest.h>

#include <cstring>

#include "frames/frame_bytes.h"
#include "frames/xing_frame.h"
#include "support/commands.h"

namespace vorlix::frames {
namespace {

struct LayoutCase {
    std::array<std::uint8_t, 4> firstFrame;
    std::size_t tagAt;           // 4 + side information
    std::uint32_t frameLength;   // of the information frame
};

TEST(XingFrame, BuildsAFrameThatReadsBack) {
    const LayoutCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 36, 417},   // MPEG-1 stereo keeps 128 kb/s
        {{0xFF, 0xFB, 0x10, 0xC4}, 21, 156},   // MPEG-1 mono at 32 kb/s is too short: 48 kb/s
        {{0xFF, 0xF3, 0x80, 0x64}, 21, 208},   // MPEG-2 stereo
        {{0xFF, 0xF3, 0x10, 0xC4}, 13, 130},   // MPEG-2 mono at 8 kb/s: 40 kb/s
        {{0xFF, 0xFA, 0x92, 0x64}, 36, 417},   // CRC and padding are dropped
    };
    format::InfoToc toc;
    for (std::size_t i = 0; i < toc.size(); ++i) toc[i] = static_cast<std::uint8_t>(i * 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.firstFrame));
        const auto first = format::ParseHeader(c.firstFrame);
        ASSERT_TRUE(first.has_value());
        const auto header = XingFrameHeader(*first, true);
        ASSERT_TRUE(header.has_value());
        EXPECT_FALSE(header->crc);
        EXPECT_FALSE(header->padding);
        EXPECT_TRUE(header->SameStream(*first));
        format::InfoFrameTag info;
        info.variableBitrate = c.tagAt != 36;
        info.frames = 123456;
        info.bytes = 0x01020304;
        info.toc = toc;
        const auto frame = BuildXingFrame(*header, info);
        ASSERT_EQ(frame.size(), c.frameLength);
        EXPECT_EQ(std::memcmp(frame.data() + c.tagAt, info.variableBitrate ? "Xing" : "Info", 4), 0);
        EXPECT_EQ(frame[c.tagAt + 7], 7) << "flags: frames, bytes, table";
        EXPECT_EQ(frame[c.tagAt + 12], 0x01) << "big-endian byte count";
        const auto back = ReadXingFrame(frame);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->variableBitrate, info.variableBitrate);
        EXPECT_EQ(back->frames, info.frames);
        EXPECT_EQ(back->bytes, info.bytes);
        EXPECT_EQ(back->toc, info.toc);
        EXPECT_FALSE(back->quality.has_value());
    }
}

TEST(XingFrame, ReadsOnlyTheFieldsItsFlagsName) {
    const auto header = format::ParseHeader(testing::kL3At128);
    format::InfoFrameTag info;
    info.bytes = 5000;
    info.quality = 57;
    const auto back = ReadXingFrame(BuildXingFrame(*header, info));
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->frames.has_value());
    EXPECT_EQ(back->bytes, 5000u);
    EXPECT_FALSE(back->toc.has_value());
    EXPECT_EQ(back->quality, 57u);
}

TEST(XingFrame, AFrameWithoutTheTagIsNone) {
    EXPECT_FALSE(ReadXingFrame(testing::FrameOf(testing::kL3At128, 417)).has_value());
    // The tag at the place of another stream kind is not found.
    testing::Bytes misplaced = testing::FrameOf(testing::kL3At128, 417);
    std::memcpy(misplaced.data() + 21, "Xing", 4);
    EXPECT_FALSE(ReadXingFrame(misplaced).has_value());
    // Layer II has no information frame.
    testing::Bytes layer2 = testing::FrameOf(testing::kL2At128, 417);
    std::memcpy(layer2.data() + 36, "Xing", 4);
    EXPECT_FALSE(ReadXingFrame(layer2).has_value());
    const auto mpeg1 = format::ParseHeader(testing::kL2At128);
    EXPECT_FALSE(XingFrameHeader(*mpeg1, true).has_value());
}

TEST(XingFrame, TableOfContentsPointsWherePercentsOfTheFramesStart) {
    // Frames of 100 and 300 bytes in turn, after an information frame of 400:
    // frame k starts at 400 + 400 * (k / 2), 100 later when k is odd.
    for (const std::uint64_t frames : {std::uint64_t{7}, std::uint64_t{1000}, std::uint64_t{100000}}) {
        SCOPED_TRACE(frames);
        TocSampler sampler;
        std::uint64_t offset = 400;
        for (std::uint64_t k = 0; k < frames; ++k) {
            sampler.Add(offset);
            offset += k % 2 == 0 ? 100 : 300;
        }
        EXPECT_EQ(sampler.frames(), frames);
        const format::InfoToc toc = sampler.Build(offset);
        for (std::size_t i = 0; i < toc.size(); ++i) {
            const std::uint64_t k = frames * i / 100;
            const std::uint64_t start = 400 + 400 * (k / 2) + 100 * (k % 2);
            const double expected = 256.0 * static_cast<double>(start) / static_cast<double>(offset);
            // Within the sampler's step: at most 1/256 of the frames' span, and one step of rounding.
            EXPECT_NEAR(toc[i], expected, 2.0) << "entry " << i;
            if (i > 0) {
                EXPECT_GE(toc[i], toc[i - 1]);
            }
        }
    }
}

TEST(XingFrame, AnotherReaderTakesTheDurationFromIt) {
    if (!testing::HaveCommand("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    // 10 frames in the file, 10000 claimed: the reader trusts the frame.
    const auto header = format::ParseHeader(testing::kL3At128);
    format::InfoFrameTag info;
    info.variableBitrate = true;
    info.frames = 10000;
    info.bytes = 4170000;
    const testing::Bytes file = testing::Concat({BuildXingFrame(*header, info), testing::CbrFrames(10)});
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("claimed.mp3"), file);
    std::string out;
    ASSERT_EQ(testing::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                      testing::ShellQuote(dir.File("claimed.mp3")),
                                  out),
              0);
    EXPECT_NEAR(std::stod(out), 10000 * 1152 / 44100.0, 0.05) << out;
}

}   // namespace
}   // namespace vorlix::frames
