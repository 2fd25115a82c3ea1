// The ID3v2 reader on tags built byte by byte: every version, layout, frame
// kind and text encoding, and damaged tags.
#include <gtest/gtest.h>

#include "format/id3v2_tag.h"
#include "id3v2_bytes.h"

namespace vorlix::format {
namespace {

using namespace testing;

std::string Decoded(const Id3v2Text& text) { return DecodeId3v2Text(text).utf8; }

Id3v2TagRead Read(const Bytes& tag) {
    auto read = ReadId3v2Tag(tag);
    EXPECT_TRUE(read.has_value());
    return read.value_or(Id3v2TagRead{});
}

TEST(Id3v2Read, DecodesEveryTextEncodingInEveryVersion) {
    const std::u16string kana = u"夜の歌 Café";
    const std::string utf8 = "夜の歌 Café";
    const struct {
        const char* name;
        Bytes body;   // after the encoding byte
        std::uint8_t encoding;
        std::string text;
        bool exact;
    } cases[] = {
        {"Latin-1", BytesOf("Caf\xE9"), 0, "Café", true},
        {"UTF-16 little-endian with its mark", Utf16(kana, false, true), 1, utf8, true},
        {"UTF-16 big-endian with its mark", Utf16(kana, true, true), 1, utf8, true},
        {"UTF-16 without a mark, little-endian", Utf16(u"Abc", false, false), 1, "Abc", true},
        {"UTF-16 without a mark, big-endian", Utf16(u"Abc", true, false), 1, "Abc", true},
        {"UTF-16BE", Utf16(kana, true, false), 2, utf8, true},
        {"UTF-8", BytesOf(utf8), 3, utf8, true},
        {"UTF-16 of odd length", Concat({Utf16(u"Ab", false, true), {'c'}}), 1, "Ab\uFFFD", false},
        {"UTF-16 with an unpaired surrogate", Concat({Utf16(u"A", false, true), {0x00, 0xD8}}), 1, "A\uFFFD", false},
        {"UTF-16 beyond the BMP", Concat({Utf16(u"", false, true), {0x3D, 0xD8, 0x00, 0xDE}}), 1, "\U0001F600", true},
        {"UTF-8 that is none", BytesOf("a\xC3"), 3, "a\uFFFD", false},
    };
    for (const std::uint8_t version : {2, 3, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", version 2." + std::to_string(version));
            const Id3v2TagRead read = Read(Tag(version, 0, FrameOf(version, version == 2 ? "TT2" : "TIT2", Concat({{c.encoding}, c.body}))));
            EXPECT_TRUE(read.faults.empty());
            ASSERT_EQ(read.frames.size(), 1u);
            ASSERT_EQ(read.frames[0].kind, Id3v2FrameKind::Text);
            ASSERT_EQ(read.frames[0].values.size(), 1u);
            const Id3v2Decoded decoded = DecodeId3v2Text(read.frames[0].values[0]);
            EXPECT_EQ(decoded.utf8, c.text);
            EXPECT_EQ(decoded.exact, c.exact);
        }
    }
}

TEST(Id3v2Read, GivesTheFieldsOfEveryKindOfFrame) {
    const Bytes picture = Concat({{0}, BytesOf("image/png"), {0, 3}, BytesOf("cover"), {0}, Letters(50)});
    const Bytes tag = Tag(4, 0, Concat({
        Frame4("TPE1", Concat({{3}, BytesOf("One"), {0}, BytesOf("Two"), {0}})),
        Frame4("TXXX", Concat({{0}, BytesOf("MOOD"), {0}, BytesOf("calm")})),
        Frame4("COMM", Concat({{1}, BytesOf("eng"), Utf16(u"d", false, true), {0, 0}, Utf16(u"Nice", false, true), {0, 0}})),
        Frame4("USLT", Concat({{3}, BytesOf("jpn"), {0}, BytesOf("la la")})),
        Frame4("APIC", picture),
        Frame4("PRIV", Letters(7)),
        Bytes(20, 0),
    }));
    const Id3v2TagRead read = Read(tag);
    EXPECT_TRUE(read.faults.empty());
    ASSERT_EQ(read.frames.size(), 6u);
    const auto& f = read.frames;
    ASSERT_EQ(f[0].values.size(), 2u);
    EXPECT_EQ(Decoded(f[0].values[0]) + "|" + Decoded(f[0].values[1]), "One|Two");
    EXPECT_EQ(f[1].kind, Id3v2FrameKind::UserText);
    EXPECT_EQ(Decoded(f[1].description) + "=" + Decoded(f[1].values.at(0)), "MOOD=calm");
    EXPECT_EQ(f[2].kind, Id3v2FrameKind::Comment);
    EXPECT_EQ(f[2].language + Decoded(f[2].description) + Decoded(f[2].values.at(0)), "engdNice");
    EXPECT_EQ(f[3].kind, Id3v2FrameKind::Lyrics);
    EXPECT_EQ(f[3].language + Decoded(f[3].values.at(0)), "jpnla la");
    EXPECT_EQ(f[4].kind, Id3v2FrameKind::Picture);
    EXPECT_EQ(f[4].mime + Decoded(f[4].description), "image/pngcover");
    EXPECT_EQ(f[4].pictureType, 3);
    EXPECT_EQ(f[4].body.size() - f[4].pictureOffset, 50u);
    EXPECT_EQ(f[5].kind, Id3v2FrameKind::Other);
    EXPECT_EQ(f[5].body, Letters(7));
    // Each frame's stored bytes are where the reader says.
    std::size_t at = 10;
    for (const auto& frame : f) {
        EXPECT_EQ(frame.storedOffset, at);
        EXPECT_EQ(std::string(tag.begin() + static_cast<std::ptrdiff_t>(at), tag.begin() + static_cast<std::ptrdiff_t>(at + 4)), frame.id);
        at += frame.storedSize;
    }
    EXPECT_EQ(read.framesEnd, at);

    const Id3v2TagRead v2 = Read(Tag(2, 0, Concat({Frame2("PIC", Concat({{0}, BytesOf("JPG"), {4}, BytesOf("d"), {0}, Letters(9)})),
                                                   Frame2("COM", Concat({{0}, BytesOf("eng"), {0}, BytesOf("c")}))})));
    ASSERT_EQ(v2.frames.size(), 2u);
    EXPECT_EQ(v2.frames[0].kind, Id3v2FrameKind::Picture);
    EXPECT_EQ(v2.frames[0].mime, "JPG");
    EXPECT_EQ(v2.frames[0].pictureType, 4);
    EXPECT_EQ(v2.frames[0].body.size() - v2.frames[0].pictureOffset, 9u);
    EXPECT_EQ(v2.frames[1].kind, Id3v2FrameKind::Comment);
}

TEST(Id3v2Read, UndoesEveryLayoutAndKeepsWhereEachFrameIsStored) {
    // Text whose FF bytes unsynchronisation changes.
    const Bytes text = Concat({{1}, {0xFF, 0xFE}, Utf16(u"ÿÿ", false, false)});
    const std::string expected = "ÿÿ";
    const Bytes inner3 = Concat({Frame3("TIT2", text), Frame3("TALB", {0, 'x'})});
    const Bytes compressed = Zlib(text);
    const Bytes v4 = Frame4("TIT2", text);
    const Bytes crc3 = Concat({Plain(10), {0x80, 0}, Plain(0), Plain(0x12345678)});
    const struct {
        const char* name;
        Bytes tag;
        std::optional<std::uint32_t> crc;
    } cases[] = {
        {"2.2 unsynchronised", Tag(2, 0x80, Unsynchronised(Concat({Frame2("TT2", text), Frame2("TAL", {0, 'x'})}))), {}},
        {"2.3 unsynchronised", Tag(3, 0x80, Unsynchronised(inner3)), {}},
        {"2.3 with an extended header and its CRC", Tag(3, 0x40, Concat({crc3, inner3})), 0x12345678},
        {"2.3 compressed", Tag(3, 0, Concat({Frame3("TIT2", Concat({Plain(static_cast<std::uint32_t>(text.size())), compressed}), 0x80),
                                             Frame3("TALB", {0, 'x'})})), {}},
        {"2.3 compressed, of a group", Tag(3, 0, Concat({Frame3("TIT2", Concat({Plain(static_cast<std::uint32_t>(text.size())), {9}, compressed}), 0xA0),
                                                         Frame3("TALB", {0, 'x'})})), {}},
        {"2.4 frame unsynchronised with its data length",
         Tag(4, 0, Concat({Frame4("TIT2", Concat({Syncsafe(static_cast<std::uint32_t>(text.size())), Unsynchronised(text)}), 0x03),
                           Frame4("TALB", {0, 'x'})})), {}},
        {"2.4 compressed with its data length",
         Tag(4, 0, Concat({Frame4("TIT2", Concat({Syncsafe(static_cast<std::uint32_t>(text.size())), compressed}), 0x09),
                           Frame4("TALB", {0, 'x'})})), {}},
        {"2.4 with an extended header, its CRC and restrictions",
         Tag(4, 0x40, Concat({Syncsafe(14), {1, 0x30, 5, 0x0F, 0x7F, 0x00, 0x01, 0x7F, 1, 0}, v4, Frame4("TALB", {0, 'x'})})),
         0xFFE000FFu},   // 35 bits, seven in each byte
        {"2.4 with a footer", [&] {
             const Bytes body = Concat({v4, Frame4("TALB", {0, 'x'})});
             return Concat({Tag(4, 0x10, body), BytesOf("3DI"), {4, 0, 0x10}, Syncsafe(static_cast<std::uint32_t>(body.size()))});
         }(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Id3v2TagRead read = Read(c.tag);
        EXPECT_TRUE(read.faults.empty()) << (read.faults.empty() ? "" : read.faults[0]);
        ASSERT_EQ(read.frames.size(), 2u);
        ASSERT_EQ(read.frames[0].values.size(), 1u);
        EXPECT_EQ(Decoded(read.frames[0].values[0]), expected);
        EXPECT_EQ(Decoded(read.frames[1].values.at(0)), "x");
        EXPECT_EQ(read.frames[1].storedOffset, read.frames[0].storedOffset + read.frames[0].storedSize);
        EXPECT_EQ(read.framesEnd, read.frames[1].storedOffset + read.frames[1].storedSize);
        EXPECT_EQ(read.framesEnd, read.storedSize - (read.footer ? 10 : 0));
        EXPECT_EQ(read.crc, c.crc);
    }
}

TEST(Id3v2Read, ReadsWhatADamagedTagHoldsAndNamesTheFault) {
    const Bytes good = Frame3("TIT2", {0, 'a'});
    const struct {
        const char* name;
        Bytes tag;
        std::size_t frames;
        const char* fault;
    } cases[] = {
        {"a frame past the end", Tag(3, 0, Concat({good, Frame("TALB", Plain(900), 0, {0, 'b'})})), 1, "frame TALB runs past the tag's end"},
        {"bytes that are no frame", Tag(3, 0, Concat({good, BytesOf("tal?\1\2\3\4\5\6")})), 1, "the bytes at 22 are no frame header"},
        {"a frame that does not inflate", Tag(3, 0, Concat({Frame3("TIT2", Concat({Plain(4), Letters(8)}), 0x80), good})), 2,
         "frame TIT2 is compressed but does not inflate"},
        {"a cut tag", [&] { Bytes t = Tag(3, 0, Concat({good, good})); t.resize(t.size() - 3); return t; }(), 1,
         "the tag announces 34 bytes; 31 are there"},
        {"an extended header too long", Tag(3, 0x40, Concat({Plain(400), Bytes(6, 0), good})), 0,
         "the extended header has a size that does not fit the tag"},
        {"a text encoding of none", Tag(4, 0, Frame4("TIT2", {7, 'a'})), 1, "frame TIT2 declares text encoding 7, which no version defines"},
        {"a comment without its description's end", Tag(4, 0, Frame4("COMM", Concat({{0}, BytesOf("engabc")}))), 1,
         "frame COMM: its description has no terminator"},
        {"a compressed 2.2 tag", Tag(2, 0x40, Frame2("TT2", {0, 'a'})), 0, "the 2.2 tag is compressed as a whole, by a scheme no version defines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Id3v2TagRead read = Read(c.tag);
        EXPECT_EQ(read.frames.size(), c.frames);
        ASSERT_FALSE(read.faults.empty());
        EXPECT_EQ(read.faults[0], c.fault);
    }
}

TEST(Id3v2Read, ACompressedFrameThatClaimsTooMuchInflatesOnlyWhatItHolds) {
    // A bomb: a few bytes that claim four gigabytes.
    const Bytes tag = Tag(4, 0, Frame4("TIT2", Concat({Syncsafe(0x0FFFFFFF), Zlib(Concat({{0}, Bytes(3000, 'a')}))}), 0x09));
    const Id3v2TagRead read = Read(tag);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].body.size(), 3001u);
    ASSERT_EQ(read.faults.size(), 1u);
    EXPECT_EQ(read.faults[0], "frame TIT2 inflates to 3001 bytes, not the 268435455 it announces");
}

TEST(Id3v2Read, EveryCutOfATagReadsAPrefixOfItsFrames) {
    const Bytes tag = Tag(4, 0, Concat({Frame4("TIT2", {3, 'a', 'b'}), Frame4("COMM", Concat({{0}, BytesOf("eng"), {0}, BytesOf("c")})),
                                        Frame4("APIC", Concat({{0}, BytesOf("image/png"), {0, 3, 0}, Letters(20)}))}));
    const std::size_t whole = Read(tag).frames.size();
    ASSERT_EQ(whole, 3u);
    for (std::size_t size = 10; size <= tag.size(); ++size) {
        const Bytes cut(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(size));
        const Id3v2TagRead read = Read(cut);
        EXPECT_LE(read.frames.size(), whole);
        EXPECT_EQ(read.faults.empty(), size == tag.size());
    }
}

}   // namespace
}   // namespace vorlix::format
