// The frame header: every field of the four bytes, the lengths and sample
// counts that follow from them, and the headers that are not valid.
#include <gtest/gtest.h>

#include <array>

#include "format/mpeg_header.h"

namespace vorlix::format {
namespace {

struct HeaderCase {
    std::array<std::uint8_t, 4> bytes;
    MpegVersion version;
    Layer layer;
    std::uint32_t kbps;
    std::uint32_t rate;
    std::uint32_t length;
    std::uint32_t samples;
    bool crc;
    ChannelMode mode;
};

// Lengths: Layer I (12 * bitrate / rate + padding) * 4; Layer II and MPEG-1
// Layer III 144 * bitrate / rate + padding; MPEG-2/2.5 Layer III 72 * ...
const HeaderCase kHeaders[] = {
    {{0xFF, 0xFB, 0x90, 0x64}, MpegVersion::Mpeg1, Layer::III, 128, 44100, 417, 1152, false, ChannelMode::JointStereo},
    {{0xFF, 0xFB, 0x92, 0x64}, MpegVersion::Mpeg1, Layer::III, 128, 44100, 418, 1152, false, ChannelMode::JointStereo},
    {{0xFF, 0xFA, 0xE4, 0xC0}, MpegVersion::Mpeg1, Layer::III, 320, 48000, 960, 1152, true, ChannelMode::Mono},
    {{0xFF, 0xFB, 0x18, 0x00}, MpegVersion::Mpeg1, Layer::III, 32, 32000, 144, 1152, false, ChannelMode::Stereo},
    {{0xFF, 0xF3, 0x80, 0x64}, MpegVersion::Mpeg2, Layer::III, 64, 22050, 208, 576, false, ChannelMode::JointStereo},
    {{0xFF, 0xF2, 0x12, 0x80}, MpegVersion::Mpeg2, Layer::III, 8, 22050, 27, 576, true, ChannelMode::DualChannel},
    {{0xFF, 0xE3, 0x88, 0xC4}, MpegVersion::Mpeg25, Layer::III, 64, 8000, 576, 576, false, ChannelMode::Mono},
    {{0xFF, 0xFD, 0x80, 0x04}, MpegVersion::Mpeg1, Layer::II, 128, 44100, 417, 1152, false, ChannelMode::Stereo},
    {{0xFF, 0xFD, 0xE8, 0x04}, MpegVersion::Mpeg1, Layer::II, 384, 32000, 1728, 1152, false, ChannelMode::Stereo},
    {{0xFF, 0xF5, 0xEA, 0x04}, MpegVersion::Mpeg2, Layer::II, 160, 16000, 1441, 1152, false, ChannelMode::Stereo},
    {{0xFF, 0xFF, 0x40, 0x04}, MpegVersion::Mpeg1, Layer::I, 128, 44100, 136, 384, false, ChannelMode::Stereo},
    {{0xFF, 0xFF, 0x42, 0x04}, MpegVersion::Mpeg1, Layer::I, 128, 44100, 140, 384, false, ChannelMode::Stereo},
    {{0xFF, 0xF7, 0xE4, 0x04}, MpegVersion::Mpeg2, Layer::I, 256, 24000, 512, 384, false, ChannelMode::Stereo},
};

TEST(MpegHeader, DecodesEveryFieldAndTheFrameLength) {
    for (const auto& c : kHeaders) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto header = ParseHeader(c.bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->version, c.version);
        EXPECT_EQ(header->layer, c.layer);
        EXPECT_EQ(header->BitrateKbps(), c.kbps);
        EXPECT_EQ(header->SampleRate(), c.rate);
        EXPECT_EQ(header->FrameLength(), c.length);
        EXPECT_EQ(header->SamplesPerFrame(), c.samples);
        EXPECT_EQ(header->crc, c.crc);
        EXPECT_EQ(header->mode, c.mode);
        EXPECT_LE(header->FrameLength(), kMaxFrameLength);
        std::array<std::uint8_t, 4> again{};
        EncodeHeader(*header, again);
        EXPECT_EQ(again, c.bytes) << "encoding gives the same four bytes";
    }
}

TEST(MpegHeader, RefusesReservedAndFreeFields) {
    const std::array<std::uint8_t, 4> invalid[] = {
        {0xFF, 0xEB, 0x90, 0x64},   // version 01 is reserved
        {0xFF, 0xF9, 0x90, 0x64},   // layer 00 is reserved
        {0xFF, 0xFB, 0x00, 0x64},   // bitrate index 0: free format
        {0xFF, 0xFB, 0xF0, 0x64},   // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0x64},   // sample-rate index 3
        {0xFF, 0xDB, 0x90, 0x64},   // the sync's eleventh bit is clear
        {0xFE, 0xFB, 0x90, 0x64},
    };
    for (const auto& bytes : invalid) EXPECT_FALSE(ParseHeader(bytes).has_value()) << ::testing::PrintToString(bytes);
    const std::uint8_t cut[] = {0xFF, 0xFB, 0x90};
    EXPECT_FALSE(ParseHeader(cut).has_value()) << "three bytes are no header";
}

// Free format: the fields but the bitrate, which the length the stream
// gives stands for; a padding slot is a byte, four in Layer I.
TEST(MpegHeader, AFreeFormatHeaderTakesItsLengthFromTheStream) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::uint32_t freeLength;
        std::uint32_t length;
        std::uint32_t kbps;   // length * 8 * rate / samples, rounded
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x00, 0x64}, 653, 653, 200},   // 653 * 8 * 44100 / 1152 = 199 985
        {{0xFF, 0xFB, 0x02, 0x64}, 653, 654, 200},
        {{0xFF, 0xF3, 0x04, 0xC4}, 300, 300, 100},   // MPEG-2, 24 kHz: 300 * 8 * 24000 / 576
        {{0xFF, 0xFF, 0x02, 0x04}, 136, 140, 125},   // Layer I: 136 * 8 * 44100 / 384 = 124 950
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_FALSE(ParseHeader(c.bytes).has_value());
        auto header = ParseFreeFormatHeader(c.bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_TRUE(header->FreeFormat());
        header->freeLength = c.freeLength;
        EXPECT_EQ(header->FrameLength(), c.length);
        EXPECT_EQ(header->BitrateKbps(), c.kbps);
        std::array<std::uint8_t, 4> again{};
        EncodeHeader(*header, again);
        EXPECT_EQ(again, c.bytes);
        MpegHeader longer = *header;
        longer.freeLength += 1;
        EXPECT_FALSE(header->SameStream(longer)) << "a free-format stream keeps its length";
    }
    EXPECT_FALSE(ParseFreeFormatHeader(std::array<std::uint8_t, 4>{0xFF, 0xFB, 0x90, 0x64}).has_value())
        << "a bitrate index is no free format";
    EXPECT_FALSE(ParseFreeFormatHeader(std::array<std::uint8_t, 4>{0xFF, 0xFB, 0x0C, 0x64}).has_value())
        << "sample-rate index 3";
}

TEST(MpegHeader, LongestFrameIsWithinTheBound) {
    // Layer II at 160 kb/s and 8 kHz (MPEG-2.5), padded: 144 * 160000 / 8000 + 1.
    const std::array<std::uint8_t, 4> bytes{0xFF, 0xE5, 0xEA, 0x04};
    const auto header = ParseHeader(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->FrameLength(), 2881u);
    EXPECT_EQ(header->FrameLength(), kMaxFrameLength);
}

}   // namespace
}   // namespace vorlix::format
