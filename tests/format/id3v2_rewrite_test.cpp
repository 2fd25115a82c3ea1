// A tag written again with one frame replaced, in every version and
// layout: the new frame reads back as meant, every other frame keeps its
// stored bytes, the extended header's CRC is right, the tag keeps its size
// where the frame fits.
#include <gtest/gtest.h>

#include "format/id3v2_tag.h"
#include "id3v2_bytes.h"

namespace vorlix::format {
namespace {

using namespace testing;

std::vector<Bytes> StoredFrames(const Bytes& tag, const Id3v2TagRead& read) {
    std::vector<Bytes> frames;
    for (const auto& f : read.frames) {
        frames.emplace_back(tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset),
                            tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset + f.storedSize));
    }
    return frames;
}

const Bytes kSjisTitle = Concat({{0}, BytesOf("\x83\x5e\x83\x43\x83\x67\x83\x8b")});   // タイトル declared Latin-1
// A private frame with FF bytes that unsynchronisation changes.
const Bytes kPrivate = Concat({BytesOf("owner"), {0, 0xFF, 0xE0, 0xFF, 0x00, 0xFF}});
const Bytes kPicture = Concat({{0}, BytesOf("image/png"), {0, 3}, BytesOf("d"), {0}, Letters(30), {0xFF}});

struct Layout {
    const char* name;
    Bytes tag;
};

std::vector<Layout> Layouts(std::size_t padding) {
    const Bytes pad(padding, 0);
    const auto v3 = [&](const Bytes& title) {
        return Concat({Frame3("PRIV", kPrivate), title, Frame3("APIC", kPicture)});
    };
    const auto v4 = [&](const Bytes& title, std::uint8_t format = 0) {
        return Concat({Frame4("PRIV", kPrivate, format), title, Frame4("APIC", kPicture, format)});
    };
    const Bytes title3 = Frame3("TIT2", kSjisTitle);
    const Bytes title4 = Frame4("TIT2", kSjisTitle);
    const Bytes v4Body = Concat({v4(title4), pad});
    return {
        {"2.2", Tag(2, 0, Concat({Frame2("PRV", kPrivate), Frame2("TT2", kSjisTitle), Frame2("PIC", Concat({{0}, BytesOf("PNG"), {3, 0}, Letters(9)})), pad}))},
        {"2.2 unsynchronised", Tag(2, 0x80, Unsynchronised(Concat({Frame2("PRV", kPrivate), Frame2("TT2", kSjisTitle), pad})))},
        {"2.3", Tag(3, 0, Concat({v3(title3), pad}))},
        {"2.3 unsynchronised", Tag(3, 0x80, Concat({Unsynchronised(v3(title3)), pad}))},
        {"2.3 with a CRC", Tag(3, 0x40, Concat({Plain(10), {0x80, 0}, Plain(static_cast<std::uint32_t>(padding)), Plain(Crc(v3(title3))), v3(title3), pad}))},
        {"2.3, the title compressed and of a group",
         Tag(3, 0, Concat({v3(Frame3("TIT2", Concat({Plain(static_cast<std::uint32_t>(kSjisTitle.size())), {5}, Zlib(kSjisTitle)}), 0xA0)), pad}))},
        {"2.4", Tag(4, 0, v4Body)},
        {"2.4 unsynchronised", Tag(4, 0x80, Concat({v4(Frame4("TIT2", kSjisTitle, 0x02), 0x02), pad}))},
        {"2.4 with a CRC",
         [&] {
             Bytes ext{0, 0, 0, 12, 1, 0x20, 5, 0, 0, 0, 0, 0};
             const std::uint32_t crc = Crc(v4Body);
             for (int i = 0; i < 5; ++i) ext[7 + i] = static_cast<std::uint8_t>((std::uint64_t{crc} >> (7 * (4 - i))) & 0x7F);
             return Tag(4, 0x40, Concat({ext, v4Body}));
         }()},
        {"2.4 compressed with its data length",
         Tag(4, 0, Concat({v4(Frame4("TIT2", Concat({Syncsafe(static_cast<std::uint32_t>(kSjisTitle.size())), Zlib(kSjisTitle)}), 0x09)), pad}))},
        {"2.4 with a footer",
         Concat({Tag(4, 0x10, v4Body), BytesOf("3DI"), {4, 0, 0x10}, Syncsafe(static_cast<std::uint32_t>(v4Body.size()))})},
    };
}

std::size_t TitleIndex(const Id3v2TagRead& read) {
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
        if (read.frames[i].id == "TIT2" || read.frames[i].id == "TT2") return i;
    }
    ADD_FAILURE() << "no title";
    return 0;
}

TEST(Id3v2Rewrite, ReplacesOneFrameAndKeepsEveryOtherByte) {
    for (const std::size_t padding : {std::size_t{200}, std::size_t{0}}) {
        for (const Layout& layout : Layouts(padding)) {
            SCOPED_TRACE(std::string(layout.name) + (padding ? ", with padding" : ", without padding"));
            const auto before = ReadId3v2Tag(layout.tag);
            ASSERT_TRUE(before && before->faults.empty()) << (before && !before->faults.empty() ? before->faults[0] : "");
            const std::size_t title = TitleIndex(*before);
            const Id3v2Replacement replacement{title, RenderUnicodeFrameBody(before->frames[title], before->version, "", {"タイトル"})};
            const Bytes after = RewriteId3v2Tag(layout.tag, *before, std::span(&replacement, 1));
            // The size a dry run tells without the stored bytes, where the layout lets it.
            const std::string name = layout.name;
            const bool sizeNeedsBytes = (name.find("unsynchronised") != std::string::npos && before->version < 4) || name == "2.3 with a CRC";
            const auto size = RewrittenId3v2Size(*before, std::span(&replacement, 1));
            EXPECT_EQ(size.has_value(), !sizeNeedsBytes);
            if (size) {
                EXPECT_EQ(*size, after.size());
            }
            const auto read = ReadId3v2Tag(after);
            ASSERT_TRUE(read && read->faults.empty()) << (read && !read->faults.empty() ? read->faults[0] : "");
            ASSERT_EQ(read->frames.size(), before->frames.size());
            EXPECT_EQ(read->version, before->version);
            EXPECT_EQ(read->flags, before->flags);
            EXPECT_EQ(read->footer, before->footer);
            const auto& frame = read->frames[title];
            ASSERT_EQ(frame.values.size(), 1u);
            EXPECT_EQ(DecodeId3v2Text(frame.values[0]).utf8, "タイトル");
            EXPECT_EQ(frame.values[0].encoding, before->version == 4 ? Id3v2Encoding::Utf8 : Id3v2Encoding::Utf16);
            EXPECT_FALSE(frame.compressed);
            EXPECT_EQ(frame.group, before->frames[title].group);
            const std::vector<Bytes> was = StoredFrames(layout.tag, *before), now = StoredFrames(after, *read);
            for (std::size_t i = 0; i < was.size(); ++i) {
                if (i != title) {
                    EXPECT_EQ(now[i], was[i]) << "frame " << i;
                }
            }
            // Sixteen bytes of UTF-16 or twelve of UTF-8 where eight were:
            // they fit in 200 bytes of padding, and the tag keeps its size.
            // Without padding it grows, by 1024 bytes of padding beyond the
            // frames, unless the frame was compressed to more than it needs now.
            const std::size_t footer = read->footer ? 10 : 0;
            if (padding || after.size() == layout.tag.size()) {
                EXPECT_EQ(after.size(), layout.tag.size());
                EXPECT_TRUE(padding || before->frames[title].compressed);
            } else {
                EXPECT_EQ(after.size(), read->framesEnd + 1024 + footer);
            }
            if (before->crc) {
                ASSERT_TRUE(read->crc.has_value());
                const std::size_t framesAt = 10 + read->extendedSize;
                // 2.3 takes the frames alone, 2.4 the frames and the padding.
                const std::size_t end = before->version == 3 ? read->framesEnd : after.size();
                EXPECT_EQ(*read->crc, Crc(Bytes(after.begin() + static_cast<std::ptrdiff_t>(framesAt),
                                                after.begin() + static_cast<std::ptrdiff_t>(end))));
            }
        }
    }
}

TEST(Id3v2Rewrite, RendersEveryTextBearingKindInUnicode) {
    const Bytes tag = Tag(3, 0, Concat({
        Frame3("TXXX", Concat({{0}, BytesOf("d"), {0}, BytesOf("v")})),
        Frame3("COMM", Concat({{0}, BytesOf("jpn"), BytesOf("c"), {0}, BytesOf("t")})),
        Frame3("APIC", kPicture),
        Frame3("TPE1", Concat({{0}, BytesOf("a"), {0}, BytesOf("b")})),
    }));
    const auto read = ReadId3v2Tag(tag);
    ASSERT_TRUE(read);
    for (const std::uint8_t version : {3, 4}) {
        SCOPED_TRACE(version);
        // Each body in a tag of its own of the version it was rendered for.
        for (std::size_t i = 0; i < read->frames.size(); ++i) {
            const Bytes body = RenderUnicodeFrameBody(read->frames[i], version, "説明", {"値", "二"});
            const char* id = read->frames[i].id.c_str();
            const Bytes probe = Tag(version, 0, version == 3 ? Frame3(id, body) : Frame4(id, body));
            const auto back = ReadId3v2Tag(probe);
            ASSERT_TRUE(back && back->frames.size() == 1);
            const auto& f = back->frames[0];
            EXPECT_EQ(f.kind, read->frames[i].kind);
            if (f.kind != Id3v2FrameKind::Text) {
                EXPECT_EQ(DecodeId3v2Text(f.description).utf8, "説明");
            }
            if (f.kind == Id3v2FrameKind::Picture) {
                EXPECT_EQ(f.mime, "image/png");
                EXPECT_EQ(Bytes(f.body.begin() + static_cast<std::ptrdiff_t>(f.pictureOffset), f.body.end()),
                          Bytes(read->frames[i].body.begin() + static_cast<std::ptrdiff_t>(read->frames[i].pictureOffset), read->frames[i].body.end()));
                continue;
            }
            if (f.kind == Id3v2FrameKind::Comment) {
                EXPECT_EQ(f.language, "jpn");
                EXPECT_EQ(DecodeId3v2Text(f.values.at(0)).utf8, "値");
                continue;
            }
            ASSERT_EQ(f.values.size(), 2u);
            EXPECT_EQ(DecodeId3v2Text(f.values[1]).utf8, "二");
        }
    }
}

}   // namespace
}   // namespace vorlix::format
