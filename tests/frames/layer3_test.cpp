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
