// The ID3v2.4 tag of a piece, and the pictures read from a source's 2.3 or
// 2.4 tag, on tags built by hand from the formats' layouts.
#include <gtest/gtest.h>

#include "base/byte_source.h"
#include "format/id3v2_tag.h"
#include "id3v2_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Concat;
using testing::Letters;
using namespace testing;

// A picture body: encoding, MIME type, picture type, description, then data
// of letters (no frame ID, no zero byte) around an FF E0 that unsynchronisation changes.
Bytes Picture(std::size_t dataSize, char mark) {
    Bytes body = Concat({{0}, BytesOf("image/jpeg"), {0, 3}, BytesOf(std::string(1, mark)), {0}, {0xFF, 0xE0}});
    const Bytes data = Letters(dataSize);
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

std::vector<Bytes> Bodies(const std::vector<Id3v2Frame>& frames) {
    std::vector<Bytes> bodies;
    for (const Id3v2Frame& frame : frames) {
        EXPECT_EQ(frame.id, "APIC");
        bodies.push_back(frame.body);
    }
    return bodies;
}

TEST(Id3v24Render, WritesUtf8TextFramesWithSyncsafeSizesAndLeavesEmptyOnesOut) {
    Id3v2Texts texts;
    texts.title = "序";   // three bytes of UTF-8
    texts.track = "1/12";
    const Bytes expected = Concat({BytesOf("ID3"), {4, 0, 0}, Syncsafe(29),   // two frames of 10 + 4 and 10 + 5
                                   BytesOf("TIT2"), Syncsafe(4), {0, 0, 3}, BytesOf("序"),
                                   BytesOf("TRCK"), Syncsafe(5), {0, 0, 3}, BytesOf("1/12")});
    EXPECT_EQ(RenderId3v24Tag(texts), expected);
    EXPECT_TRUE(RenderId3v24Tag(Id3v2Texts{}).empty());
}

TEST(Id3v24Render, WritesEveryTextInOrderAndSizesOverSevenBitsSyncsafe) {
    const Id3v2Texts texts{std::string(200, 't'), "a", "b", "1999", "2", "Rock"};
    const Bytes tag = RenderId3v24Tag(texts);
    // 201 bytes of title body: 01 49 syncsafe, not 00 C9.
    EXPECT_EQ(Bytes(tag.begin() + 10, tag.begin() + 18), Concat({BytesOf("TIT2"), {0, 0, 1, 0x49}}));
    const std::size_t body = 10 + 201 + 5 * 10 + 2 + 2 + 5 + 2 + 5;
    EXPECT_EQ(tag.size(), 10 + body);
    EXPECT_EQ(Bytes(tag.begin() + 6, tag.begin() + 10), Syncsafe(static_cast<std::uint32_t>(body)));
    std::string ids;
    for (std::size_t at = 10; at < tag.size();) {
        ids += std::string(tag.begin() + static_cast<std::ptrdiff_t>(at), tag.begin() + static_cast<std::ptrdiff_t>(at + 4)) + " ";
        const std::uint32_t size = tag[at + 4] << 21 | tag[at + 5] << 14 | tag[at + 6] << 7 | tag[at + 7];
        at += 10 + size;
    }
    EXPECT_EQ(ids, "TIT2 TPE1 TALB TDRC TRCK TCON ");
}

TEST(Id3v24Render, CarriesThePicturesItIsGivenBackToTheReader) {
    const std::vector<Id3v2Frame> pictures{{"APIC", Picture(300, 'a')}, {"APIC", Picture(20, 'b')}};
    const Bytes tag = RenderId3v24Tag(Id3v2Texts{"Title", "", "", "", "", ""}, pictures);
    EXPECT_EQ(Bodies(ReadId3v2Pictures(tag)), (std::vector<Bytes>{pictures[0].body, pictures[1].body}));
    // Pictures alone make a tag too.
    EXPECT_EQ(Bodies(ReadId3v2Pictures(RenderId3v24Tag({}, pictures))).size(), 2u);
}

TEST(Id3v2Pictures, ComeOutOfVersion3And4TagsAsTheirBodiesAre) {
    const Bytes a = Picture(300, 'a');   // over 127 bytes: the two size forms differ
    const Bytes b = Picture(40, 'b');
    const Bytes text = Concat({{0}, BytesOf("Title")});
    const Bytes a4 = Frame4("APIC", a);
    const struct {
        const char* name;
        Bytes tag;
        std::vector<Bytes> pictures;
    } cases[] = {
        {"2.3, plain sizes", Tag(3, 0, Concat({Frame3("TIT2", text), Frame3("APIC", a), Frame3("APIC", b)})), {a, b}},
        {"2.4, syncsafe sizes", Tag(4, 0, Concat({Frame4("TIT2", text), a4, Frame4("APIC", b)})), {a, b}},
        {"2.4 with a plain size where the syncsafe one leads into the picture",
         Tag(4, 0, Concat({Frame3("APIC", a), Frame4("APIC", b)})), {a, b}},
        {"2.4 with a size byte over 0x7F, read plain", Tag(4, 0, Frame3("APIC", Picture(1000, 'c'))),
         {Picture(1000, 'c')}},
        {"2.4, padding after the frames", Tag(4, 0, Concat({a4, Bytes(64, 0)})), {a}},
        {"2.4 with a footer", Concat({Tag(4, 0x10, a4), BytesOf("3DI"), {4, 0, 0x10}, Syncsafe(a4.size())}), {a}},
        {"2.3, the whole tag unsynchronised",
         Tag(3, 0x80, Unsynchronised(Concat({Frame3("APIC", a), Frame3("APIC", b)}))), {a, b}},
        {"2.4, a frame unsynchronised, with its data length",
         Tag(4, 0, Frame4("APIC", Concat({Syncsafe(a.size()), Unsynchronised(a)}), 0x03)), {a}},
        {"2.4, the tag unsynchronised",
         Tag(4, 0x80, Concat({Frame4("APIC", Unsynchronised(a), 0x02), Frame4("APIC", Unsynchronised(b), 0x02)})),
         {a, b}},
        {"2.4, a frame of a group", Tag(4, 0, Frame4("APIC", Concat({{7}, a}), 0x40)), {a}},
        {"2.3, a frame of a group", Tag(3, 0, Frame3("APIC", Concat({{7}, b}), 0x20)), {b}},
        {"2.4, compressed and encrypted frames skipped",
         Tag(4, 0, Concat({Frame4("APIC", Concat({Syncsafe(900), a}), 0x09), Frame4("APIC", Concat({{1}, a}), 0x04),
                           Frame4("APIC", b)})),
         {b}},
        {"2.3, compressed and encrypted frames skipped",
         Tag(3, 0, Concat({Frame3("APIC", Concat({Plain(900), a}), 0x80), Frame3("APIC", Concat({{1}, a}), 0x40),
                           Frame3("APIC", b)})),
         {b}},
        {"2.3 with an extended header", Tag(3, 0x40, Concat({Plain(6), Bytes(6, 0), Frame3("APIC", a)})), {a}},
        {"2.4 with an extended header", Tag(4, 0x40, Concat({Syncsafe(6), {1, 0}, a4})), {a}},
        {"a frame that runs past the tag ends the reading",
         Tag(4, 0, Concat({Frame4("APIC", b), Frame("APIC", Syncsafe(5000), 0, a)})), {b}},
        {"bytes that are no frame header end the reading", Tag(4, 0, Concat({Frame4("APIC", b), BytesOf("apic"), a4})),
         {b}},
        {"a tag cut short", [&] { Bytes t = Tag(4, 0, Concat({Frame4("APIC", b), a4})); t.pop_back(); return t; }(),
         {b}},
        {"2.2 gives none", Tag(2, 0, Concat({BytesOf("PIC"), {0, 0, 10}, Letters(10)})), {}},
        {"no tag", Concat({BytesOf("TAG"), a}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bodies(ReadId3v2Pictures(c.tag)), c.pictures);
    }
}

TEST(Id3v2Pictures, AreReadFromTheStartOfASource) {
    const Bytes picture = Picture(500, 'p');
    const Bytes file = Concat({Tag(3, 0, Frame3("APIC", picture)), Letters(2000)});
    MemorySource source(file);
    const PictureRead read = ReadLeadingPictures(source);
    ASSERT_FALSE(read.error);
    EXPECT_EQ(Bodies(read.pictures), std::vector<Bytes>{picture});

    const Bytes plain = Letters(2000);
    MemorySource untagged(plain);
    const PictureRead none = ReadLeadingPictures(untagged);
    EXPECT_FALSE(none.error);
    EXPECT_TRUE(none.pictures.empty());
}

}   // namespace
}   // namespace vorlix::format
