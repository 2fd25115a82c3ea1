// Layer III past the header: main_data_begin where each version keeps it,
// the silent frame's header and its layout; and the piece record kept in a
// silent frame's body.
#include "frames/layer3.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frames/frame_bytes.h"
#include "frames/piece_record.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::HeaderBytes;

// MPEG-1, 44.1 kHz, joint stereo, 128 kb/s, with a CRC (protection bit clear).
constexpr HeaderBytes kMpeg1Crc{0xFF, 0xFA, 0x90, 0x64};
// MPEG-2, 22.05 kHz, 64 kb/s, with a CRC.
constexpr HeaderBytes kMpeg2Crc{0xFF, 0xF2, 0x80, 0x64};

TEST(MainDataBegin, ReadsNineBitsInMpeg1AndEightInMpeg2AfterTheCrc) {
    struct Case {
        const char* name;
        HeaderBytes header;
        Bytes after;   // the bytes after the header
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"MPEG-1, all nine bits", testing::kL3At128, {0xFF, 0x80}, 511},
        {"MPEG-1, the ninth bit alone", testing::kL3At128, {0x00, 0x80}, 1},
        {"MPEG-1, the first bit alone", testing::kL3At128, {0x80, 0x7F}, 256},
        {"MPEG-1 behind a CRC", kMpeg1Crc, {0xFF, 0xFF, 0x01, 0x00}, 2},
        {"MPEG-2, eight bits, the next field's bit not taken", testing::kMpeg2L3At64, {0x2A, 0xFF}, 42},
        {"MPEG-2 behind a CRC", kMpeg2Crc, {0xFF, 0xFF, 0xFF, 0x00}, 255},
        {"MPEG-2, zero", testing::kMpeg2L3At64, {0x00, 0xFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = format::ParseHeader(c.header);
        ASSERT_TRUE(header.has_value());
        Bytes frame = testing::FrameOf(c.header, header->FrameLength());
        std::copy(c.after.begin(), c.after.end(), frame.begin() + 4);
        EXPECT_EQ(MainDataBegin(*header, frame), c.expected);
        EXPECT_EQ(MainDataBegin(*header, std::span(frame).first(4 + (header->crc ? 2 : 0) + 1)), 0u)
            << "too short for its side information";
    }
}

TEST(SilentFrameHeader, TakesTheLowestBitrateWhoseBodyHoldsTheBytes) {
    struct Case {
        const char* name;
        HeaderBytes like;
        std::size_t body;
        std::uint8_t bitrateIndex;   // 0: none fits
    };
    // MPEG-1 at 44.1 kHz: 144 * rate / 44100 bytes, 36 before the body
    // (32 kb/s: 104, 160: 522, 192: 626, 320: 1044). MPEG-2 at 22.05 kHz:
    // 72 * rate / 22050 bytes, 21 before the body (8 kb/s: 26, 16: 52).
    const Case cases[] = {
        {"MPEG-1, nothing to hold", kMpeg1Crc, 0, 1},
        {"MPEG-1, 68 bytes fill 32 kb/s", testing::kL3At128, 68, 1},
        {"MPEG-1, 69 bytes need 40 kb/s", testing::kL3At128, 69, 2},
        {"MPEG-1, 511 bytes need 192 kb/s", testing::kL3At128, 511, 11},
        {"MPEG-1, 1008 bytes fill 320 kb/s", testing::kL3At128, 1008, 14},
        {"MPEG-1, more than 320 kb/s holds", testing::kL3At128, 1009, 0},
        {"MPEG-2, 5 bytes at 8 kb/s", testing::kMpeg2L3At64, 5, 1},
        {"MPEG-2, 6 bytes need 16 kb/s", kMpeg2Crc, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto like = format::ParseHeader(c.like);
        ASSERT_TRUE(like.has_value());
        const auto header = SilentFrameHeader(*like, c.body);
        if (c.bitrateIndex == 0) {
            EXPECT_FALSE(header.has_value());
            continue;
        }
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->bitrateIndex, c.bitrateIndex);
        EXPECT_FALSE(header->crc);
        EXPECT_FALSE(header->padding);
        EXPECT_TRUE(header->SameStream(*like));
        EXPECT_GE(header->FrameLength(), BodyStart(*header) + c.body);
    }
}

// The fill of a silent frame's unread body: no frame sync, no start code
// 00 00 01 of the video formats, and a picture start code with bits no
// picture has (00 00 80 00 00 00) every eight bytes, 0x55 after the last.
void ExpectSilentFill(const Bytes& fill) {
    ASSERT_GE(fill.size(), kSilentFillRoom);
    const Bytes code{0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    std::size_t codes = 0;
    for (std::size_t i = 0; i < fill.size(); ++i) {
        EXPECT_NE(fill[i], 0xFF) << "at " << i;
        if (i + 3 <= fill.size()) {
            EXPECT_FALSE(fill[i] == 0 && fill[i + 1] == 0 && fill[i + 2] == 1) << "at " << i;
        }
        if (i + code.size() <= fill.size() && std::equal(code.begin(), code.end(), fill.begin() + i)) {
            EXPECT_EQ(i % 8, 0u);
            ++codes;
        }
    }
    EXPECT_EQ(codes, fill.size() / 8);
    EXPECT_TRUE(std::all_of(fill.end() - static_cast<std::ptrdiff_t>(fill.size() % 8), fill.end(),
                            [](auto b) { return b == kSilentFiller; }));
}

TEST(BuildSilentFrame, PutsTheRecordAtTheBodyStartAndTheReservoirAtTheEnd) {
    const auto like = format::ParseHeader(testing::kL3At128);
    const auto header = SilentFrameHeader(*like, 64 + 300 + kSilentFillRoom);
    ASSERT_TRUE(header.has_value());
    const Bytes record = testing::PatternBytes(64, 3);
    const Bytes reservoir = testing::PatternBytes(300, 4);
    const Bytes frame = BuildSilentFrame(*header, record, reservoir);
    ASSERT_EQ(frame.size(), header->FrameLength());
    const auto written = format::ParseHeader(std::span(frame).first(4));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->bitrateIndex, header->bitrateIndex);
    EXPECT_EQ(written->FrameLength(), frame.size());
    EXPECT_TRUE(written->SameStream(*like));
    const std::size_t body = BodyStart(*header);
    EXPECT_EQ(body, 36u);
    EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.begin() + 36, [](auto b) { return b == 0; }))
        << "all side information zero: no granule takes any main data";
    EXPECT_EQ(MainDataBegin(*header, frame), 0u);
    EXPECT_EQ(Bytes(frame.begin() + 36, frame.begin() + 100), record);
    EXPECT_EQ(Bytes(frame.end() - 300, frame.end()), reservoir);
    ExpectSilentFill(Bytes(frame.begin() + 100, frame.end() - 300));
}

// A frame of header with its side information's leading bits set:
// main_data_begin, then the granules' part2_3_length fields.
Bytes FrameWithSide(const HeaderBytes& bytes, std::uint32_t mainDataBegin, std::initializer_list<std::uint32_t> parts) {
    const auto header = format::ParseHeader(bytes);
    Bytes frame(header->FrameLength(), 0);
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    const bool mpeg1 = header->version == format::MpegVersion::Mpeg1;
    const bool mono = header->mode == format::ChannelMode::Mono;
    const auto put = [&](std::size_t at, std::size_t count, std::uint32_t value) {
        for (std::size_t i = 0; i < count; ++i) {
            if ((value >> (count - 1 - i)) & 1U) frame[4 + (at + i) / 8] |= static_cast<std::uint8_t>(0x80U >> ((at + i) % 8));
        }
    };
    put(0, mpeg1 ? 9 : 8, mainDataBegin);
    // After main_data_begin: private bits (and MPEG-1's scfsi), then 59 or 63 bits a granule's channel.
    const std::size_t granules = mpeg1 ? 9 + (mono ? 5 + 4 : 3 + 8) : 8 + (mono ? 1 : 2);
    std::size_t at = granules;
    for (const std::uint32_t part : parts) {
        put(at, 12, part);
        at += mpeg1 ? 59 : 63;
    }
    return frame;
}

// MPEG-1 mono at 44.1 kHz, 64 kb/s: 208 bytes, 17 of side information.
constexpr HeaderBytes kMpeg1MonoAt64{0xFF, 0xFB, 0x50, 0xC4};
// MPEG-2 mono at 22.05 kHz, 64 kb/s: 208 bytes, 195 of them body (1 560 bits).
constexpr std::uint32_t kMonoBody = 208 - 4 - 9;

TEST(MainDataBits, SumsEveryGranulesPartLengthAndTellsWhatIsSynthesisedFirst) {
    struct Case {
        const char* name;
        Bytes frame;
        std::uint32_t bits;
        std::optional<bool> synthesisedFirst;   // empty: either way
    };
    const Case cases[] = {
        // 417 bytes, 381 of body (3 048 bits).
        {"MPEG-1 stereo: two granules of two channels", FrameWithSide(testing::kL3At128, 300, {500, 600, 700, 800}),
         2600, true},
        // 208 bytes, 187 of body (1 496 bits).
        {"MPEG-1 mono: two granules, more than its body", FrameWithSide(kMpeg1MonoAt64, 20, {4095, 7}), 4102, false},
        {"MPEG-1 mono: its bits in its own body", FrameWithSide(kMpeg1MonoAt64, 20, {1000, 496}), 1496, true},
        {"MPEG-2 stereo: one granule of two channels, nothing from before",
         FrameWithSide(testing::kMpeg2L3At64, 0, {1500, 100}), 1600, true},
        {"MPEG-2 mono, its bits in its own body", FrameWithSide(testing::kMpeg2MonoAt64, 255, {8 * kMonoBody}),
         8 * kMonoBody, true},
        {"MPEG-2 mono, a bit more than its body, nothing from before", FrameWithSide(testing::kMpeg2MonoAt64, 0,
                                                                                   {8 * kMonoBody + 1}),
         8 * kMonoBody + 1, true},
        {"MPEG-2 mono, a bit more than its body, bytes from before", FrameWithSide(testing::kMpeg2MonoAt64, 1,
                                                                                 {8 * kMonoBody + 1}),
         8 * kMonoBody + 1, std::nullopt},
        {"MPEG-2 mono, eight bytes more than its body, bytes from before",
         FrameWithSide(testing::kMpeg2MonoAt64, 1, {8 * kMonoBody + 64}), 8 * kMonoBody + 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = format::ParseHeader(std::span(c.frame).first(4));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(MainDataBits(*header, c.frame), c.bits);
        EXPECT_EQ(SynthesisedAsFirst(*header, c.frame), c.synthesisedFirst);
        EXPECT_EQ(MainDataBits(*header, std::span(c.frame).first(4 + header->SideInfoLength() - 1)), 0u)
            << "too short for its side information";
    }
}

TEST(MakeUnsynthesisedFirst, TakesMoreThanItsBodyFromBeforeButLeavesTheReservoir) {
    struct Case {
        const char* name;
        HeaderBytes like;
        std::size_t reservoir;
        bool made;
        std::uint32_t bits;   // its granule's, when made
    };
    const Case cases[] = {
        {"no reservoir: all 255 bytes before and the body", testing::kMpeg2MonoAt64, 0, true, 8 * (255 + kMonoBody)},
        {"a reservoir that leaves 255 bytes and a bit of body", testing::kMpeg2MonoAt64, 200, true,
         8 * (255 + kMonoBody - 200)},
        {"a reservoir of 247: eight bytes more than its body", testing::kMpeg2MonoAt64, 247, true, 8 * (kMonoBody + 8)},
        {"a reservoir of 248 leaves seven bytes past its body", testing::kMpeg2MonoAt64, 248, false, 0},
        {"a reservoir of 255 leaves no byte past its body", testing::kMpeg2MonoAt64, 255, false, 0},
        // At 22.05 kHz: 128 kb/s, 417 bytes, 404 of body; 160 kb/s, 522 bytes,
        // 509 of body, within eight bytes of the 4 095 bits a granule may
        // take. At 16 kHz, 160 kb/s: 720 bytes, more than a granule's bits.
        {"as many bits as a granule may take", {0xFF, 0xF3, 0xC0, 0xC4}, 100, true, 4095},
        {"a body within eight bytes of a granule's most bits", {0xFF, 0xF3, 0xE0, 0xC4}, 0, false, 0},
        {"a body larger than a granule's most bits", {0xFF, 0xF3, 0xE8, 0xC4}, 0, false, 0},
        {"stereo", testing::kMpeg2L3At64, 0, false, 0},
        {"MPEG-1 mono", kMpeg1MonoAt64, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = format::ParseHeader(c.like);
        ASSERT_TRUE(header.has_value());
        const Bytes reservoir = testing::PatternBytes(c.reservoir, 4);
        Bytes frame = BuildSilentFrame(*header, Bytes(64, 1), reservoir);
        const Bytes before = frame;
        ASSERT_EQ(MakeUnsynthesisedFirst(frame, *header, c.reservoir), c.made);
        if (!c.made) {
            EXPECT_EQ(frame, before) << "unchanged when refused";
            continue;
        }
        EXPECT_EQ(MainDataBegin(*header, frame), 255u);
        EXPECT_EQ(MainDataBits(*header, frame), c.bits);
        EXPECT_EQ(SynthesisedAsFirst(*header, frame), false);
        // The granule's bits end where the reservoir starts or before: a
        // decoder that keeps what a frame did not take keeps it all.
        EXPECT_LE(c.bits, 8 * (255 + (frame.size() - BodyStart(*header)) - c.reservoir));
        EXPECT_EQ(Bytes(frame.begin() + 13, frame.end()), Bytes(before.begin() + 13, before.end()))
            << "the body as it was";
    }
}

PieceRecord SomeRecord() {
    PieceRecord r;
    r.sourceFrames = 0x0123456789ABCDEFull;
    r.sourceDelay = -529;
    r.sourcePadding = 0xFEDCBA98u;
    r.firstFrame = 6893;
    r.keptFrames = std::uint64_t{1} << 40;
    r.silentFrames = 255;
    r.startSample = 1323000;
    r.endSample = 0xFFFFFFFFFFFFFFFFull;
    r.sourceMark = 0xBEEF;
    r.sourceFramesClaimed = true;
    return r;
}

TEST(PieceRecord, ReadsBackWhatWasWritten) {
    for (const PieceRecord& record : {SomeRecord(), PieceRecord{}}) {
        const auto bytes = RenderPieceRecord(record);
        EXPECT_EQ(ParsePieceRecord(bytes), record);
        // As a silent frame's body holds it: more bytes after it.
        Bytes body(bytes.begin(), bytes.end());
        body.resize(400, 0x55);
        EXPECT_EQ(ParsePieceRecord(body), record);
    }
}

TEST(PieceRecord, RefusesAnyChangedByteAndAShortBody) {
    const auto bytes = RenderPieceRecord(SomeRecord());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            auto changed = bytes;
            changed[i] ^= flip;
            EXPECT_FALSE(ParsePieceRecord(changed).has_value()) << "byte " << i << " xor " << int{flip};
        }
    }
    EXPECT_FALSE(ParsePieceRecord(std::span(bytes).first(kPieceRecordSize - 1)).has_value());
    EXPECT_FALSE(ParsePieceRecord(Bytes(kPieceRecordSize, 0)).has_value()) << "zeros, as in a plain silent frame";
}

}   // namespace
}   // namespace vorlix::frames
