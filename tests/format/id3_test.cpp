// The ID3v2 header by both rules on the same bytes: the standard one that
// the tag layout and the frame scanner use, and the header display's broader
// one; and the ID3v1 marker.
#include <gtest/gtest.h>

#include "format/id3.h"
#include "format_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;

Bytes Header(const char* marker, std::uint8_t version, std::uint8_t revision, std::uint8_t flags,
             std::initializer_list<std::uint8_t> size = {0, 0, 0x02, 0x01}) {
    Bytes bytes(marker, marker + 3);
    bytes.insert(bytes.end(), {version, revision, flags});
    bytes.insert(bytes.end(), size);
    return bytes;
}

TEST(Id3v2Rules, ReadTheSameHeadersAsTheirRulesSay) {
    // The syncsafe size 00 00 02 01 is 257 bytes of body.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t standard;        // tag size by the standard rule, 0: no tag
        std::uint64_t headerDisplay;   // by the header display's
    } cases[] = {
        {"version 3", Header("ID3", 3, 0, 0), 267, 267},
        {"version 4 with a footer", Header("ID3", 4, 0, 0x10), 277, 277},
        {"version 2", Header("ID3", 2, 0, 0), 267, 267},
        {"version 3, footer flag set", Header("ID3", 3, 0, 0x10), 267, 277},
        {"version 5", Header("ID3", 5, 0, 0), 0, 267},
        {"version 0", Header("ID3", 0, 0, 0), 0, 267},
        {"version 0xFF", Header("ID3", 0xFF, 0, 0), 0, 0},
        {"revision 0xFF", Header("ID3", 3, 0xFF, 0), 0, 0},
        {"a size byte with its top bit", Header("ID3", 3, 0, 0, {0, 0, 0x82, 0x01}), 0, 0},
        {"the largest size", Header("ID3", 4, 0, 0, {0x7F, 0x7F, 0x7F, 0x7F}), 10 + 0x0FFFFFFF, 10 + 0x0FFFFFFF},
        {"lower-case marker", Header("id3", 3, 0, 0), 0, 0},
        {"a footer's marker", Header("3DI", 4, 0, 0x10), 0, 0},
        {"nine bytes", [] { Bytes b = Header("ID3", 3, 0, 0); b.resize(9); return b; }(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Id3v2TagSize(c.bytes, Id3v2Rule::Standard), c.standard);
        EXPECT_EQ(Id3v2TagSize(c.bytes, Id3v2Rule::HeaderDisplay), c.headerDisplay);
    }
}

TEST(Id3v2Rules, AgreeOnTheTagsEncodersWrite) {
    // Versions 3 and 4 (with and without footer) with any size: both rules give the same tag.
    for (const std::uint8_t version : {3, 4}) {
        for (const std::uint8_t flags : {0x00, 0x40, 0x80}) {
            const Bytes head = Header("ID3", version, 0, static_cast<std::uint8_t>(flags | (version == 4 ? 0x10 : 0)),
                                      {0x00, 0x01, 0x7F, 0x23});
            SCOPED_TRACE(::testing::Message() << "version " << int{version} << " flags " << int{flags});
            EXPECT_NE(Id3v2TagSize(head), 0u);
            EXPECT_EQ(Id3v2TagSize(head), Id3v2TagSize(head, Id3v2Rule::HeaderDisplay));
        }
    }
}

TEST(Id3v2Header, GivesItsFields) {
    const auto header = ReadId3v2Header(Header("ID3", 4, 1, 0x90, {0, 0, 1, 0}));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->version, 4);
    EXPECT_EQ(header->revision, 1);
    EXPECT_EQ(header->flags, 0x90);
    EXPECT_EQ(header->bodySize, 128u);
    EXPECT_TRUE(header->footer);
    EXPECT_EQ(header->TagSize(), 148u);
}

TEST(Id3v2Footer, IsReadAtATagsEndOnly) {
    const auto footer = ReadId3v2Footer(Header("3DI", 4, 0, 0x10));
    ASSERT_TRUE(footer.has_value());
    EXPECT_EQ(footer->TagSize(), 277u);
    EXPECT_FALSE(ReadId3v2Footer(Header("ID3", 4, 0, 0x10)).has_value());
    EXPECT_FALSE(ReadId3v2Footer(Header("3DI", 5, 0, 0x10)).has_value());
}

TEST(Id3v1Marker, IsThreeUpperCaseBytes) {
    EXPECT_TRUE(IsId3v1Marker(testing::BytesOf("TAG")));
    EXPECT_TRUE(IsId3v1Marker(testing::Id3v1Block()));
    EXPECT_FALSE(IsId3v1Marker(testing::BytesOf("tag")));
    EXPECT_FALSE(IsId3v1Marker(testing::BytesOf("TAg")));
    EXPECT_FALSE(IsId3v1Marker(testing::BytesOf("TA")));
}

}   // namespace
}   // namespace vorlix::format
