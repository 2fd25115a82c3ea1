// The comparison of the output file with the first file (the count of equal
// leading bytes and its box) and the head dump of the first file.
#include "stream/compare_dump.h"

#include <gtest/gtest.h>

#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// The outcome of a comparison as "O" or "X" and the count, as the box shows it.
std::string Same(std::size_t count) { return "O," + std::to_string(count); }
// The count is also the zero-based offset of the first differing byte: "X,5" means that bytes 0 to
// 4 agree.
std::string Differ(std::size_t count) { return "X," + std::to_string(count); }
std::string Outcome(const Comparison& c) { return (c.same ? "O," : "X,") + std::to_string(c.count); }

// Works on its own copy, so the caller's bytes stay as they were. The offset must lie inside the
// block, and the result differs only if another value stood there.
Bytes With(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

TEST(CompareFiles, CountsTheLeadingBytesBothFilesShare) {
    const std::size_t block = 1024 * 1024;   // the comparison reads by blocks: cases at a block's end
    const Bytes thousand = PatternBytes(1000, 1);
    // Two whole blocks and 100 bytes, so that a comparison also ends within a third, partly filled
    // block.
    const Bytes big = FrameLikeBytes(2 * block + 100, 2);
    const Bytes twoBlocks = Slice(big, 0, 2 * block);
    const struct {
        const char* label;
        Bytes output;   // file A
        Bytes first;    // file B
        std::string box;
    } cases[] = {
        {"identical", thousand, thousand, Same(1000)},
        {"two empty files", {}, {}, Same(0)},
        {"first difference at 5", thousand, With(thousand, 5, 0xFF), Differ(5)},
        {"first difference at 0", thousand, With(thousand, 0, 0xFF), Differ(0)},
        {"output a beginning of the first file", Slice(thousand, 0, 600), thousand, Differ(600)},
        {"first file a beginning of the output", thousand, Slice(thousand, 0, 600), Differ(600)},
        {"the longer one goes on with FF", Concat({Slice(thousand, 0, 600), Bytes{0xFF}}), Slice(thousand, 0, 600),
         Differ(600)},
        {"one empty", {}, thousand, Differ(0)},
        {"identical, whole blocks", twoBlocks, twoBlocks, Same(2 * block)},
        {"identical, over blocks", big, big, Same(big.size())},
        {"difference at a block's last byte", big, With(big, block - 1, 0xFF), Differ(block - 1)},
        {"difference at a block's first byte", big, With(big, block, 0xFF), Differ(block)},
        {"difference just past a block", big, With(big, 2 * block + 1, 0xFF), Differ(2 * block + 1)},
        {"shorter by the whole blocks", twoBlocks, big, Differ(2 * block)},
        {"longer by one byte past whole blocks", Concat({twoBlocks, Bytes{0}}), twoBlocks, Differ(2 * block)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The same two names are written again for each case, the output file first and the first
        // file second, in the order CompareFiles takes them.
        WriteFileBytes(dir.File("out.mp3"), c.output);
        WriteFileBytes(dir.File("in.mp3"), c.first);
        EXPECT_EQ(Outcome(CompareFiles(dir.File("out.mp3").c_str(), dir.File("in.mp3").c_str())), c.box) << c.label;
    }
}

// A missing file yields no bytes, just as an empty one does, but two empty files count as the
// same. The outcome here must be "X,0" even when both files are missing.
TEST(CompareFiles, FileThatCannotBeOpenedNeverCountsAsEnded) {
    TempDir dir;
    WriteFileBytes(dir.File("empty"), {});
    const struct {
        const char* output;
        const char* first;
    } cases[] = {{"missing", "empty"}, {"empty", "missing"}, {"missing", "missing"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome(CompareFiles(dir.File(c.output).c_str(), dir.File(c.first).c_str())), Differ(0))
            << c.output << " with " << c.first;
    }
}

// The dump as its definition builds it: " %02x" a byte, "\r\n" after every 16th, at most 256.
std::string DumpOf(const Bytes& bytes) {
    std::string text;
    // Room for a space, two digits and the terminating zero.
    char hex[4];
    for (std::size_t i = 0; i < bytes.size() && i < 256; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
        text += hex;
        // The break follows each full line, the last one included: 16 bytes give 16 * 3 + 2 = 50
        // characters.
        if (i % 16 == 15) text += "\r\n";
    }
    return text;
}

TEST(HeadDumpText, SixteenBytesALineAtMost256) {
    TempDir dir;
    // Includes values below 0x10, which need a leading zero, and letters, which must be in lower
    // case; four bytes are left for an unfinished second line.
    const Bytes twenty = {0x00, 0x01, 0x0a, 0x7f, 0x80, 0xab, 0xff, 0x10, 0x20, 0x30,
                          0x40, 0x50, 0x60, 0x70, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0};
    WriteFileBytes(dir.File("a"), twenty);
    EXPECT_EQ(HeadDumpText(dir.File("a").c_str()).text.value_or("none"),
              " 00 01 0a 7f 80 ab ff 10 20 30 40 50 60 70 90 a0\r\n b0 c0 d0 e0");

    const struct {
        std::size_t size;
        std::size_t lineEnds;
    } sizes[] = {{1, 0}, {16, 1}, {17, 1}, {255, 15}, {256, 16}, {300, 16}};
    for (const auto& s : sizes) {
        const Bytes bytes = FrameLikeBytes(s.size, 3);
        WriteFileBytes(dir.File("a"), bytes);
        const std::string text = HeadDumpText(dir.File("a").c_str()).text.value_or("none");
        EXPECT_EQ(text, DumpOf(bytes)) << s.size;
        std::size_t ends = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++ends;
        EXPECT_EQ(ends, s.lineEnds) << s.size;
        // Three characters a byte and two a line break: 17 bytes give 51 + 2 = 53, and 300 bytes
        // are cut to 768 + 32 = 800.
        EXPECT_EQ(text.size(), std::min<std::size_t>(s.size, 256) * 3 + 2 * s.lineEnds) << s.size;
    }
}

// Both cases must give no value at all, which is different from an empty text.
TEST(HeadDumpText, EmptyOrMissingFileGivesNoText) {
    TempDir dir;
    WriteFileBytes(dir.File("empty"), {});
    for (const char* name : {"empty", "missing"}) {
        EXPECT_FALSE(HeadDumpText(dir.File(name).c_str()).text.has_value()) << name;
    }
}

}   // namespace
}   // namespace vorlix
