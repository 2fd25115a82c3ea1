// The information frame's tag and the encoder's extension after it, on
// frames built by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "format/info_frame.h"
#include "format_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;

// MPEG-1 Layer III, 128 kb/s, 44.1 kHz, joint stereo: 417 bytes, 32 bytes of side information.
constexpr std::size_t kFrameLength = 417;
constexpr std::size_t kSideInfoEnd = 4 + 32;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

struct Built {
    Bytes frame;
    std::size_t extensionAt = 0;
};

// An "Info" frame with the fields the flags name and an extension after them.
Built InfoFrame(std::uint32_t flags, bool extension = true) {
    Built built{Bytes(kFrameLength, 0), 0};
    Bytes& f = built.frame;
    f[0] = 0xFF, f[1] = 0xFB, f[2] = 0x90, f[3] = 0x64;
    std::memcpy(&f[kSideInfoEnd], "Info", 4);
    Put32(f, kSideInfoEnd + 4, flags);
    std::size_t at = kSideInfoEnd + 8;
    if (flags & kInfoFramesFlag) Put32(f, at, 155), at += 4;
    if (flags & kInfoBytesFlag) Put32(f, at, 65200), at += 4;
    if (flags & kInfoTocFlag) {
        for (std::size_t i = 0; i < 100; ++i) f[at + i] = static_cast<std::uint8_t>(i * 2);
        at += 100;
    }
    if (flags & kInfoQualityFlag) Put32(f, at, 57), at += 4;
    built.extensionAt = at;
    if (!extension) return built;
    std::memcpy(&f[at], "LAME3.100", 9);
    f[at + 9] = 0x13;   // revision 1, method 3
    // Delay 576 (0x240) and padding 1584 (0x630), twelve bits each.
    f[at + 21] = 0x24, f[at + 22] = 0x06, f[at + 23] = 0x30;
    Put32(f, at + 28, 65200);
    Put16(f, at + 32, 0xBEEF);
    Put16(f, at + 34, ExtensionCrc16(std::span(f).first(at + 34)));
    return built;
}

TEST(ExtensionCrc16, IsTheReflected8005Crc) {
    // The check value of this CRC (polynomial 0x8005 reflected, from 0) over "123456789".
    EXPECT_EQ(ExtensionCrc16(testing::BytesOf("123456789")), 0xBB3D);
    EXPECT_EQ(ExtensionCrc16({}), 0);
}

TEST(InfoFrameTag, ReadsEveryFieldAndTheExtension) {
    const Built built = InfoFrame(0x0F);
    const auto tag = ReadInfoFrameTag(built.frame, kSideInfoEnd);
    ASSERT_TRUE(tag.has_value());
    EXPECT_FALSE(tag->variableBitrate);
    EXPECT_EQ(tag->frames, 155u);
    EXPECT_EQ(tag->bytes, 65200u);
    ASSERT_TRUE(tag->toc.has_value());
    EXPECT_EQ((*tag->toc)[99], 198);
    EXPECT_EQ(tag->quality, 57u);
    ASSERT_TRUE(tag->extension.has_value());
    const EncoderExtension& e = *tag->extension;
    EXPECT_EQ(built.extensionAt, kSideInfoEnd + 120);
    EXPECT_EQ(e.encoder, "LAME3.100");
    EXPECT_EQ(e.revision, 1);
    EXPECT_EQ(e.vbrMethod, 3);
    EXPECT_EQ(e.encoderDelay, 576);
    EXPECT_EQ(e.padding, 1584);
    EXPECT_EQ(e.musicLength, 65200u);
    EXPECT_EQ(e.musicCrc, 0xBEEF);
    EXPECT_TRUE(e.tagCrcMatches);
}

TEST(InfoFrameTag, FindsTheExtensionAfterTheFieldsTheFlagsName) {
    for (const std::uint32_t flags : {0x0u, 0x1u, 0x3u, 0x7u, 0xBu}) {
        SCOPED_TRACE(flags);
        const Built built = InfoFrame(flags);
        const auto tag = ReadInfoFrameTag(built.frame, kSideInfoEnd);
        ASSERT_TRUE(tag.has_value());
        ASSERT_TRUE(tag->extension.has_value());
        EXPECT_EQ(tag->extension->encoderDelay, 576);
        EXPECT_EQ(tag->extension->padding, 1584);
        EXPECT_TRUE(tag->extension->tagCrcMatches);
    }
}

TEST(InfoFrameTag, TellsAChangedFrameByItsTagCrc) {
    Built built = InfoFrame(0x0F);
    built.frame[kSideInfoEnd + 10] ^= 0x01;   // a bit of the frame count
    const auto tag = ReadInfoFrameTag(built.frame, kSideInfoEnd);
    ASSERT_TRUE(tag.has_value() && tag->extension.has_value());
    EXPECT_FALSE(tag->extension->tagCrcMatches);
}

TEST(InfoFrameTag, HasNoExtensionWhereNoEncoderIsNamed) {
    // Zeros after the fields (a frame written without one), or a frame too short to hold one.
    const auto plain = ReadInfoFrameTag(InfoFrame(0x0F, false).frame, kSideInfoEnd);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->extension.has_value());
    Bytes cut = InfoFrame(0x0F).frame;
    cut.resize(kSideInfoEnd + 120 + 35);
    const auto short_ = ReadInfoFrameTag(cut, kSideInfoEnd);
    ASSERT_TRUE(short_.has_value());
    EXPECT_EQ(short_->frames, 155u);
    EXPECT_FALSE(short_->extension.has_value());
    Bytes digits = InfoFrame(0x0F).frame;
    digits[kSideInfoEnd + 120] = '3';   // a name must begin with a letter
    EXPECT_FALSE(ReadInfoFrameTag(digits, kSideInfoEnd)->extension.has_value());
}

TEST(InfoFrameTag, IsLookedForAfterACrcToo) {
    Bytes frame = InfoFrame(0x03).frame;
    frame.insert(frame.begin() + kSideInfoEnd, {0x12, 0x34});
    const auto tag = ReadInfoFrameTag(frame, kSideInfoEnd);
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->frames, 155u);
    Bytes xing = InfoFrame(0x01, false).frame;
    std::memcpy(&xing[kSideInfoEnd], "Xing", 4);
    EXPECT_TRUE(ReadInfoFrameTag(xing, kSideInfoEnd)->variableBitrate);
    EXPECT_FALSE(ReadInfoFrameTag(Bytes(kFrameLength, 0), kSideInfoEnd).has_value());
}

// The hand-built frame with bytes in every part of the extension that no
// field names (lowpass, peak, gains, flags, presets), its tag CRC made again.
Built WithUnnamedBytes() {
    Built built = InfoFrame(0x0F);
    Bytes& f = built.frame;
    const std::size_t at = built.extensionAt;
    for (std::size_t i = 10; i <= 20; ++i) f[at + i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 24; i <= 27; ++i) f[at + i] = static_cast<std::uint8_t>(0x50 + i);
    Put16(f, at + 34, ExtensionCrc16(std::span(f).first(at + 34)));
    return built;
}

// A frame of the same header and zeros, the tag rendered into it.
Bytes Rendered(const InfoFrameTag& tag) {
    Bytes frame(kFrameLength, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
    RenderInfoFrameTag(tag, frame, kSideInfoEnd);
    return frame;
}

// The VBRI tag at its fixed place, 32 bytes after the header, by its
// published layout: tag, version, delay, quality, bytes, frames, and the
// four sizes of its table.
TEST(VbriTag, ReadsTheCountsAtItsFixedPlaceAndNothingElse) {
    Bytes frame(417, 0);
    const Bytes fields{'V', 'B', 'R', 'I', 0, 1, 0x02, 0x40, 0, 75, 0x00, 0x02, 0xF2, 0x48,
                       0x00, 0x00, 0x01, 0xCD, 0, 100, 0, 1, 0, 2, 0, 4};
    std::copy(fields.begin(), fields.end(), frame.begin() + 36);
    const auto tag = ReadVbriTag(frame);
    ASSERT_TRUE(tag.has_value());
    EXPECT_TRUE(tag->vbri);
    EXPECT_EQ(tag->bytes, 193096u);
    EXPECT_EQ(tag->frames, 461u);
    EXPECT_FALSE(tag->toc || tag->quality || tag->extension);
    EXPECT_STREQ(InfoFrameKind(*tag), "VBRI");

    struct Case {
        const char* name;
        Bytes frame;
    };
    Bytes moved(417, 0);
    std::copy(fields.begin(), fields.end(), moved.begin() + 36 - 15);   // after mono side information
    const Case none[] = {
        {"cut within its fields", Bytes(frame.begin(), frame.begin() + 36 + 25)},
        {"at the place of a mono frame's Xing tag", moved},
        {"another tag", [&] {
             Bytes other = frame;
             other[39] = 'J';
             return other;
         }()},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadVbriTag(c.frame).has_value());
    }
}

// The markers let a walk pass over a frame without its readers: wherever
// either reader finds a tag the markers must be seen, or the tag is lost.
TEST(InfoFrameMarker, IsSeenWhereverEitherReaderFindsATag) {
    struct Case {
        const char* name;
        Bytes frame;
        bool marked;
    };
    const auto with = [](const char* text, std::size_t at, std::size_t size = kFrameLength) {
        Bytes frame(size, 0);
        frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
        if (at + 4 <= size) std::memcpy(frame.data() + at, text, 4);
        return frame;
    };
    const Case cases[] = {
        {"Xing after the side information", with("Xing", kSideInfoEnd), true},
        {"Info after the side information", with("Info", kSideInfoEnd), true},
        {"Info two bytes on, after a CRC", with("Info", kSideInfoEnd + 2), true},
        {"VBRI at its fixed place", with("VBRI", kVbriTagAt), true},
        {"a frame of audio", with("\x12\x34\x56\x78", kSideInfoEnd), false},
        {"Xing one byte on", with("Xing", kSideInfoEnd + 1), false},
        {"VBRI elsewhere", with("VBRI", kVbriTagAt + 2), false},
        {"a frame too short for any tag", with("Info", kSideInfoEnd, kSideInfoEnd + 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasInfoFrameMarker(c.frame, kSideInfoEnd), c.marked);
        const bool read = ReadInfoFrameTag(c.frame, kSideInfoEnd).has_value() || ReadVbriTag(c.frame).has_value();
        // A frame the readers take is always marked; a marked frame of too
        // few bytes for the fields may still be none.
        EXPECT_TRUE(c.marked || !read);
    }
}

TEST(RenderInfoFrameTag, WritesBackTheFrameItWasReadFrom) {
    const Built built = WithUnnamedBytes();
    const auto tag = ReadInfoFrameTag(built.frame, kSideInfoEnd);
    ASSERT_TRUE(tag.has_value() && tag->extension.has_value());
    EXPECT_EQ(InfoFrameTagLength(*tag), 120u + kEncoderExtensionSize);
    EXPECT_EQ(Rendered(*tag), built.frame);
}

TEST(RenderInfoFrameTag, PacksDelayAndPaddingToTheirLimitsAndSignsTheFrame) {
    struct Case {
        std::uint16_t delay;
        std::uint16_t padding;
        std::uint8_t packed[3];
    };
    const Case cases[] = {
        {0, 0, {0x00, 0x00, 0x00}},
        {4095, 0, {0xFF, 0xF0, 0x00}},
        {0, 4095, {0x00, 0x0F, 0xFF}},
        {4095, 4095, {0xFF, 0xFF, 0xFF}},
        {0x123, 0xABC, {0x12, 0x3A, 0xBC}},
    };
    const Built source = WithUnnamedBytes();
    const auto read = ReadInfoFrameTag(source.frame, kSideInfoEnd);
    ASSERT_TRUE(read.has_value() && read->extension.has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "delay " << c.delay << ", padding " << c.padding);
        InfoFrameTag tag = *read;
        EncoderExtension& e = tag.extension.value();
        e.encoder = "Lavf";   // shorter than the stored name: NULs after it
        e.encoderDelay = c.delay;
        e.padding = c.padding;
        e.musicLength = 0x01020304;
        e.musicCrc = 0x5A5A;
        tag.frames = 7;
        const Bytes frame = Rendered(tag);
        const std::size_t at = source.extensionAt;
        EXPECT_EQ(Bytes(frame.begin() + at, frame.begin() + at + 9), Bytes({'L', 'a', 'v', 'f', 0, 0, 0, 0, 0}));
        EXPECT_EQ(Bytes(frame.begin() + at + 21, frame.begin() + at + 24), Bytes(c.packed, c.packed + 3));
        // The tag CRC is that of every byte before it, reckoned here bit by bit.
        std::uint16_t crc = 0;
        for (std::size_t i = 0; i < at + 34; ++i) {
            crc ^= frame[i];
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
        }
        EXPECT_EQ(frame[at + 34] << 8 | frame[at + 35], crc);
        for (const std::size_t i : {10u, 15u, 20u, 24u, 27u}) {
            EXPECT_EQ(frame[at + i], source.frame[at + i]) << "unnamed byte " << i << " of the extension";
        }
        const auto back = ReadInfoFrameTag(frame, kSideInfoEnd);
        ASSERT_TRUE(back.has_value() && back->extension.has_value());
        EXPECT_EQ(back->frames, 7u);
        EXPECT_EQ(back->extension->encoder, "Lavf");
        EXPECT_EQ(back->extension->encoderDelay, c.delay);
        EXPECT_EQ(back->extension->padding, c.padding);
        EXPECT_EQ(back->extension->musicLength, 0x01020304u);
        EXPECT_EQ(back->extension->musicCrc, 0x5A5A);
        EXPECT_EQ(back->extension->revision, 1);
        EXPECT_EQ(back->extension->vbrMethod, 3);
        EXPECT_TRUE(back->extension->tagCrcMatches);
    }
}

}   // namespace
}   // namespace vorlix::format

namespace vorlix::format {
namespace {

TEST(DecodedPadding, IsWhatDecodersDropAtTheEnd) {
    struct Case {
        std::uint32_t padding;
        std::uint64_t frames;
        std::optional<std::uint32_t> claimed;
        std::uint32_t dropped;
    };
    const Case cases[] = {
        {0, 10, 10, 529},       {528, 10, 10, 529},    {529, 10, 10, 529},
        {530, 10, 10, 530},     {1500, 10, 10, 1500},  {1500, 10, std::nullopt, 1500},
        {1500, 9, 10, 529},     {2000, 9, 10, 848},    {1500, 11, 10, 1500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodedPadding(c.padding, c.frames, c.claimed, 1152), c.dropped)
            << "padding " << c.padding << ", " << c.frames << " frames";
    }
}

}   // namespace
}   // namespace vorlix::format
