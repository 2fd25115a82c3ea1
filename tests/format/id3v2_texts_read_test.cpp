// A large tag read for its texts: the same frames, texts and picture heads
// as the whole tag gives, from far fewer bytes; where the layout needs every
// byte to find the frames, nothing (the caller reads it whole).
#include <gtest/gtest.h>

#include <algorithm>

#include "format/id3v2_tag.h"
#include "id3v2_bytes.h"

namespace vorlix::format {
namespace {

using namespace testing;
using vorlix::testing::PatternBytes;

// A source that counts the bytes it gives.
class CountingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        const ReadResult result = MemorySource::ReadAt(offset, out);
        given += result.count;
        return result;
    }
    std::uint64_t given = 0;
};

constexpr std::size_t kPicture = 100 * 1024;

Bytes Picture(std::uint8_t encoding, const Bytes& description) {
    return Concat({{encoding}, BytesOf("image/jpeg"), {0, 3}, description, PatternBytes(kPicture, 4)});
}

// A title, a picture, an artist after it and a private frame, in 2.3 or 2.4.
Bytes Frames(std::uint8_t v, const Bytes& picture) {
    return Concat({FrameOf(v, "TIT2", Concat({{0}, BytesOf("\x83\x5e\x83\x43\x83\x67\x83\x8b")})),
                   FrameOf(v, "APIC", picture),
                   FrameOf(v, "TPE1", Concat({{1}, Utf16(u"Artist", false, true)})),
                   FrameOf(v, "PRIV", Concat({BytesOf("owner"), {0}, PatternBytes(9000, 2)}))});
}

void ExpectSameReading(const Id3v2TagRead& texts, const Id3v2TagRead& whole) {
    ASSERT_EQ(texts.frames.size(), whole.frames.size());
    EXPECT_EQ(texts.faults, whole.faults);
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        const Id3v2FrameRead &a = texts.frames[i], &b = whole.frames[i];
        SCOPED_TRACE(b.id);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.storedOffset, b.storedOffset);
        EXPECT_EQ(a.storedSize, b.storedSize);
        // The content read is the whole content's start; the rest is counted, not held.
        EXPECT_EQ(a.body.size() + a.unread, b.body.size());
        EXPECT_TRUE(std::equal(a.body.begin(), a.body.end(), b.body.begin()));
        EXPECT_EQ(a.mime, b.mime);
        EXPECT_EQ(a.pictureType, b.pictureType);
        EXPECT_EQ(a.pictureOffset, b.pictureOffset);
        EXPECT_EQ(a.description.bytes, b.description.bytes);
        ASSERT_EQ(a.values.size(), b.values.size());
        for (std::size_t v = 0; v < a.values.size(); ++v) EXPECT_EQ(a.values[v].bytes, b.values[v].bytes);
    }
}

TEST(Id3v2TextsRead, GivesTheWholeTagsReadingFromTheTextsAndPictureHeadsAlone) {
    const struct {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"2.3", Tag(3, 0, Concat({Frames(3, Picture(0, Concat({BytesOf("cover"), {0}}))), Bytes(1024, 0)}))},
        {"2.4", Tag(4, 0, Concat({Frames(4, Picture(3, Concat({BytesOf("表紙"), {0}}))), Bytes(1024, 0)}))},
        {"2.4 without padding", Tag(4, 0, Frames(4, Picture(1, Concat({Utf16(u"cover", false, true), {0, 0}}))))},
        // A description longer than the head read first: the picture is read whole.
        {"2.3, a long description", Tag(3, 0, Frames(3, Picture(0, Concat({Bytes(6000, 'd'), {0}}))))},
        // 2.4 sizes stored plain, as some writers do.
        {"2.4, plain sizes", Tag(4, 0, Concat({FrameOf(3, "TIT2", Concat({{0}, BytesOf("Title")})),
                                               FrameOf(3, "APIC", Picture(0, Bytes{0}))}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Concat({c.tag, PatternBytes(5000, 1)});
        CountingSource source(file);
        const auto texts = ReadId3v2TagTexts(source, 0, c.tag.size());
        ASSERT_TRUE(texts);
        EXPECT_FALSE(texts->error);
        const auto whole = ReadId3v2Tag(c.tag);
        ASSERT_TRUE(whole);
        ExpectSameReading(texts->tag, *whole);
        EXPECT_EQ(texts->tag.storedSize, whole->storedSize);
        EXPECT_EQ(texts->tag.framesEnd, whole->framesEnd);
        const bool longDescription = std::string(c.name).find("long") != std::string::npos;
        // No frame holds the picture's data or the private frame's bytes but the long description's picture.
        for (const Id3v2FrameRead& frame : texts->tag.frames) {
            EXPECT_LE(frame.body.size(), longDescription && frame.id == "APIC" ? frame.storedSize : 4096u) << frame.id;
        }
        // A new description for the picture, read in part: the size a dry run
        // tells is the size of the whole tag written with it.
        const std::size_t picture = 1;
        ASSERT_EQ(whole->frames[picture].id, "APIC");
        const Id3v2Replacement part{picture, RenderUnicodeFrameBody(texts->tag.frames[picture], whole->version, "新しい表紙", {})};
        const Id3v2Replacement all{picture, RenderUnicodeFrameBody(whole->frames[picture], whole->version, "新しい表紙", {})};
        EXPECT_EQ(RewrittenId3v2Size(texts->tag, std::span(&part, 1)), RewriteId3v2Tag(c.tag, *whole, std::span(&all, 1)).size());
        // Each byte once: the tag's first 4 KiB (its header, the title, the
        // picture's head), then the headers and the small frames after the
        // picture; the long description's picture is read whole.
        EXPECT_LE(source.given, longDescription ? c.tag.size() + 2 * 10 : std::uint64_t{4096 + 128}) << "bytes read";
    }
}

TEST(Id3v2TextsRead, LeavesToAWholeReadTheLayoutsThatNeedEveryByte) {
    const Bytes frames = Frames(3, Picture(0, Bytes{0}));
    const Bytes compressed = Concat({Frame4("TIT2", Concat({Syncsafe(6), Zlib(Concat({{0}, BytesOf("Title")}))}), 0x09),
                         Frame4("APIC", Picture(0, Bytes{0}))});
    const struct {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"small", Tag(3, 0, FrameOf(3, "TIT2", Concat({{0}, BytesOf("Title")})))},
        {"2.2", Tag(2, 0, Concat({Frame2("TT2", Concat({{0}, BytesOf("Title")})), Frame2("PIC", Concat({{0}, BytesOf("JPG"), {3, 0}, PatternBytes(kPicture)}))}))},
        {"unsynchronised", Tag(3, 0x80, Unsynchronised(frames))},
        {"extended header", Tag(3, 0x40, Concat({Plain(6), {0, 0}, Plain(0), frames}))},
        {"a compressed frame", Tag(4, 0, compressed)},
        {"a frame past the end", Tag(3, 0, Bytes(frames.begin(), frames.end() - 100))},
        {"bytes that are no frame", Tag(3, 0, Concat({frames, BytesOf("\x01xyz"), Bytes(20, 0)}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.tag);
        EXPECT_FALSE(ReadId3v2TagTexts(source, 0, c.tag.size()));
    }
}

TEST(Id3v2TextsRead, AFailedReadIsTheReadsError) {
    const Bytes tag = Tag(3, 0, Frames(3, Picture(0, Bytes{0})));
    // The source ends inside the tag: the tag's bytes cannot all be read.
    const Bytes cut(tag.begin(), tag.begin() + 50000);
    MemorySource source(cut);
    const auto texts = ReadId3v2TagTexts(source, 0, tag.size());
    ASSERT_TRUE(texts);
    EXPECT_TRUE(texts->error);
}

}   // namespace
}   // namespace vorlix::format
