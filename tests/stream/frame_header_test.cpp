// The frame header display: finding the first frame sync, decoding the four
// header bytes, and the exact text put into box 1013.
#include "stream/frame_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "format/id3.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// The cases below fill this by position, so the members have to stay in the order in which the
// text prints them: {1, 3, 0, 9, ...} is version 1, layer 3, error 0, br_index 9.
struct Fields {
    int version, layer, error, br_index, fr_index, padding, ext, mode, mode_ext, copyright, original, emphasis;
};

// Builds the expected text apart from FormatFrameHeader, so the two can disagree. The third byte
// alone is printed in capitals (%02X), and the line break is \r\n. Taking the array by reference
// to exactly four bytes makes a shorter or longer one fail to compile.
std::string HeaderText(const std::uint8_t (&b)[4], int position, const Fields& f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "header: %02x %02x %02X %02x (%d)\r\nversion:%d, layer:%d,error:%d, br_index:%d, fr_index:%d, "
                  "padding:%d, ext:%d, mode:%d, mode_ext:%d, copyright:%d original:%d emphasis:%d",
                  b[0], b[1], b[2], b[3], position, f.version, f.layer, f.error, f.br_index, f.fr_index, f.padding,
                  f.ext, f.mode, f.mode_ext, f.copyright, f.original, f.emphasis);
    return text;
}

class FrameHeaderTest : public ::testing::Test {
protected:
    // Writes the bytes as a file and gives the text the display puts into box
    // 1013, or "before" when it leaves the box as it was.
    std::string Show(const Bytes& bytes) {
        // Each call reuses the same name, so a test that loops over cases needs this write to
        // replace the whole of the file before it.
        WriteFileBytes(dir.File("a.mp3"), bytes);
        return ShowPath(dir.File("a.mp3"));
    }
    // Takes a path and not bytes, so that a name with no file behind it can be tried too. Only the
    // view decides: without one the result is "before", whatever the error says.
    static std::string ShowPath(const std::string& path) {
        const auto view = ReadFirstFrameHeader(path.c_str()).view;
        return view ? FormatFrameHeader(*view) : "before";
    }
    TempDir dir;
};

TEST_F(FrameHeaderTest, TheExampleHeaderAtTheStartAndBehind417Bytes) {
    EXPECT_EQ(Show(Concat({Bytes{0xFF, 0xFB, 0x90, 0x64}, PatternBytes(100)})),
              "header: ff fb 90 64 (0)\r\nversion:1, layer:3,error:0, br_index:9, fr_index:0, padding:0, ext:0, "
              "mode:1, mode_ext:2, copyright:0 original:1 emphasis:0");
    EXPECT_EQ(Show(Concat({PatternBytes(417), Bytes{0xFF, 0xFB, 0x90, 0x64}, PatternBytes(100)})),
              "header: ff fb 90 64 (417)\r\nversion:1, layer:3,error:0, br_index:9, fr_index:0, padding:0, ext:0, "
              "mode:1, mode_ext:2, copyright:0 original:1 emphasis:0");
}

TEST_F(FrameHeaderTest, DisplayOfEachKindOfFile) {
    const Bytes tail = PatternBytes(50, 4);
    // Holds no 0xFF, so a position of 9 comes from the file's end and not from a sync: the count
    // without a sync is the length, 10, and the display starts one before it.
    const Bytes plain = PatternBytes(10, 5);
    // A leading ID3v2 tag of 20 bytes whose body holds a sync pair; the first frame follows it.
    const Bytes id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0xFF, 0xFB, 0x10, 0x10, 1, 2, 3, 4, 5, 6};
    const struct {
        const char* label;
        Bytes file;
        std::uint8_t shown[4];
        int position;
        // For a usable header the layer is 4 minus its code and the error is the inverted
        // protection bit. Otherwise both are the raw bits: FF FB F0 gives layer 1 and error 1
        // where FF FB 90 gives 3 and 0. FF FF FB 90 has rate index 15 too, so its layer code 11
        // shows as 3.
        Fields fields;
    } cases[] = {
        {"third byte in capitals",
         Concat({Bytes{0xFF, 0xFB, 0xBA, 0x64}, tail}),
         {0xFF, 0xFB, 0xBA, 0x64},
         0,
         {1, 3, 0, 11, 2, 1, 0, 1, 2, 0, 1, 0}},
        {"MPEG-2, no CRC",
         Concat({Bytes{0xFF, 0xF3, 0x90, 0x64}, tail}),
         {0xFF, 0xF3, 0x90, 0x64},
         0,
         {0, 3, 0, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"MPEG-2 with CRC",
         Concat({Bytes{0xFF, 0xF2, 0x90, 0x64}, tail}),
         {0xFF, 0xF2, 0x90, 0x64},
         0,
         {0, 3, 1, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"bit-rate index 15 shows the raw layer and protection bit",
         Concat({Bytes{0xFF, 0xFB, 0xF0, 0x64}, tail}),
         {0xFF, 0xFB, 0xF0, 0x64},
         0,
         {1, 1, 1, 15, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"every bit of the fourth byte",
         Concat({Bytes{0xFF, 0xFA, 0x93, 0xFF}, tail}),
         {0xFF, 0xFA, 0x93, 0xFF},
         0,
         {1, 3, 1, 9, 0, 1, 1, 3, 3, 1, 1, 3}},
        {"sync at offset 1",
         Concat({Bytes{0x00, 0xFF, 0xFB, 0x90, 0x64}, tail}),
         {0xFF, 0xFB, 0x90, 0x64},
         1,
         {1, 3, 0, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"FF E0 is no sync; the scan goes on after the pair",
         Concat({Bytes{0xFF, 0xE0, 0xFF, 0xFB, 0x90, 0x64}, tail}),
         {0xFF, 0xFB, 0x90, 0x64},
         2,
         {1, 3, 0, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"the byte after an FF is not looked at again",
         Concat({Bytes{0xFF, 0x10, 0xFF, 0xFB, 0x90, 0x64}, tail}),
         {0xFF, 0xFB, 0x90, 0x64},
         2,
         {1, 3, 0, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        {"FF FF is a sync",
         Concat({Bytes{0xFF, 0xFF, 0xFB, 0x90}, tail}),
         {0xFF, 0xFF, 0xFB, 0x90},
         0,
         {1, 3, 1, 15, 2, 1, 1, 2, 1, 0, 0, 0}},
        {"behind an ID3v2 tag",
         Concat({id3v2, Bytes{0xFF, 0xFB, 0x90, 0x64}, tail}),
         {0xFF, 0xFB, 0x90, 0x64},
         20,
         {1, 3, 0, 9, 0, 0, 0, 1, 2, 0, 1, 0}},
        // Fewer than four bytes at the position: the missing ones show as 00.
        {"no sync: from the last byte on", plain, {plain[9], 0, 0, 0}, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an FF that ends the file",
         Concat({plain, Bytes{0xFF}}),
         {0xFF, 0, 0, 0},
         10,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a file that ends within the header",
         Concat({plain, Bytes{0xFF, 0xFB}}),
         {0xFF, 0xFB, 0, 0},
         10,
         {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a file of one byte", Bytes{0x41}, {0x41, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.file), HeaderText(c.shown, c.position, c.fields)) << c.label;
}

TEST_F(FrameHeaderTest, PassesOverATagByItsOwnBroaderId3v2Rule) {
    // Ten bytes of body; a sync stands where a footer would be, another after it.
    const Bytes body = PatternBytes(10, 6);
    // Ten bytes long, the size of a footer, so a rule that counts a footer passes over exactly the
    // first copy and lands on the second.
    const Bytes sync = {0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6};
    // The tag header takes bytes 0 to 9 and the body, whose size is the last header byte, 10 to
    // 19. The two syncs then stand at 20 and 30, and a result of 30 means that the first was
    // passed over as a footer.
    const auto file = [&](std::uint8_t version, std::uint8_t flags) {
        return Concat({Bytes{'I', 'D', '3', version, 0, flags, 0, 0, 0, 10}, body, sync, sync, PatternBytes(20, 7)});
    };
    const struct {
        const char* label;
        Bytes file;
        int shown;      // where the display finds the first sync
        // 0 means that the standard rule sees no tag at all. The rules part on version 3 with flag
        // 0x10: the display adds a footer (30), the standard rule does not (20).
        int standard;   // where the tag ends by the standard rule
    } cases[] = {
        {"version 3", file(3, 0), 20, 20},
        {"version 4 with a footer", file(4, 0x10), 30, 30},
        {"version 3 with the footer flag", file(3, 0x10), 30, 20},
        {"version 5", file(5, 0), 20, 0},
        {"version 0xFF is none", file(0xFF, 0), 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFileBytes(dir.File("a.mp3"), c.file);
        // FindFirstSync counts the sync's first byte as well, so one less is its offset from zero.
        EXPECT_EQ(FindFirstSync(dir.File("a.mp3").c_str()) - 1, c.shown);
        EXPECT_EQ(format::Id3v2TagSize(c.file, format::Id3v2Rule::Standard), static_cast<std::uint64_t>(c.standard));
    }
}

TEST_F(FrameHeaderTest, EmptyOrMissingFileKeepsThePreviousText) {
    // An empty file gives no view, unlike the file of one byte above, which is shown with its
    // missing bytes as 00.
    EXPECT_EQ(Show({}), "before");
    EXPECT_EQ(ShowPath(dir.File("missing.mp3")), "before");
}

// size bytes without 0xFF, with the given bytes placed at offset.
Bytes Placed(std::size_t size, std::size_t offset, const Bytes& placed) {
    Bytes bytes = PatternBytes(size, 6);
    // Overwrites in place, so the size stays as asked; offset plus the length of placed must not
    // go past size.
    std::copy(placed.begin(), placed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

TEST(FindFirstSync, CountsUpToAndIncludingTheSyncsFirstByte) {
    TempDir dir;
    const std::size_t block = 64 * 1024;   // the scan reads by blocks: pairs across a block's end
    const struct {
        Bytes file;
        // Without a sync this is the file's length, so {1, 2, 3, 0xFF} gives 4 although its last
        // byte starts no pair. With block - 1 as offset the FF is the last byte of the first block
        // and its partner the first of the second: the count is block. When 0x10 follows instead,
        // the pair is used up and the next FF, at block + 1, gives block + 2. In FF 20 FB the FB
        // must not be paired with the FF before the 20.
        std::int32_t count;
    } cases[] = {
        {Bytes{0xFF, 0xFB}, 1},
        {Bytes{1, 2, 0xFF, 0xE1}, 3},
        {Bytes{0xFF, 0xE0, 0xFF, 0xE0}, 4},   // none: the file's length
        {Bytes{1, 2, 3, 0xFF}, 4},
        {Bytes{}, 0},
        {Placed(3 * block, block - 1, {0xFF, 0xFB}), static_cast<std::int32_t>(block)},
        {Placed(3 * block, block - 1, {0xFF, 0x10, 0xFF, 0xF3}), static_cast<std::int32_t>(block + 2)},
        {Placed(3 * block, block - 1, {0xFF, 0x20, 0xFB}), static_cast<std::int32_t>(3 * block)},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File("f"), c.file);
        EXPECT_EQ(FindFirstSync(dir.File("f").c_str()), c.count) << ::testing::PrintToString(c.file);
    }
    // A missing file counts as 0, the same as an empty one.
    EXPECT_EQ(FindFirstSync(dir.File("missing").c_str()), 0);
}

// The fields are checked for unusable headers too, since they are filled in either way. Error then
// changes its sense: FE in a usable header has protection bit 0 and gives error 1, while FB in an
// unusable one gives 1 because the raw bit is 1. Layer codes 10 and 11 decode to 2 and 1.
TEST(DecodeFrameHeader, UsableOnlyWithAKnownRateFrequencyAndLayer) {
    const struct {
        std::uint8_t bytes[4];
        int usable;
        int layer;
        int error;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 1, 3, 0}, {{0xFF, 0xFD, 0x10, 0x00}, 1, 2, 0},   // Layer II, lowest rate index
        {{0xFF, 0xFE, 0xE8, 0x00}, 1, 1, 1},   // Layer I, rate index 14, frequency index 2, with CRC
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 1, 1},   // free format
        {{0xFF, 0xFB, 0x9C, 0x00}, 0, 1, 1},   // frequency index 3
        {{0xFF, 0xF9, 0x90, 0x00}, 0, 0, 1},   // layer code 0
    };
    for (const auto& c : cases) {
        // Made anew for each case, so no value of the case before can pass for a decoded one.
        FrameHeaderFields fields;
        EXPECT_EQ(DecodeFrameHeader(c.bytes, fields), c.usable) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(fields.layer, c.layer) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(fields.error, c.error) << ::testing::PrintToString(c.bytes);
    }
}

}   // namespace
}   // namespace vorlix
