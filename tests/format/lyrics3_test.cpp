// The Lyrics3 tag by both rules on the same bytes: the tag layout's, by
// which the frame scanner and info place the audio's end, and the lyrics
// reader's, by which the window program reads and removes the tag. On the
// tags that writers make both agree; the table shows where they part.
#include <gtest/gtest.h>

#include <optional>

#include "format/id3.h"
#include "format/lyrics3.h"
#include "format_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Concat;
using testing::Letters;

struct Expected {
    Lyrics3Version version;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t contentSize;
};

std::optional<Expected> Find(const Bytes& file, Lyrics3Rule rule) {
    MemorySource source(file);
    const bool id3v1 = file.size() >= kId3v1Size && IsId3v1Marker(std::span(file).last(kId3v1Size));
    const std::uint64_t end = file.size() - (id3v1 ? kId3v1Size : 0);
    const Lyrics3Search search = FindLyrics3(source, 0, end, id3v1, rule);
    EXPECT_FALSE(search.error.has_value());
    if (!search.place) return std::nullopt;
    const Lyrics3Place& p = *search.place;
    EXPECT_EQ(p.contentOffset, p.offset + 11) << "content follows LYRICSBEGIN";
    return Expected{p.version, p.offset, p.size, p.contentSize};
}

void ExpectPlace(const std::optional<Expected>& got, const std::optional<Expected>& want, const char* rule) {
    SCOPED_TRACE(rule);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->version, want->version);
    EXPECT_EQ(got->offset, want->offset);
    EXPECT_EQ(got->size, want->size);
    EXPECT_EQ(got->contentSize, want->contentSize);
}

constexpr auto kOne = Lyrics3Version::One;
constexpr auto kTwo = Lyrics3Version::Two;

TEST(Lyrics3Rules, ReadTheSameBytesAsTheirRulesSay) {
    const Bytes audio = Letters(6000);
    const Bytes v2 = testing::Lyrics3v2({{"IND", "11"}, {"LYR", "abc"}});   // 47 bytes, area 21
    const Bytes id3v1 = testing::Id3v1Block();
    // A version-2 tag whose size points at bytes that are not "LYRICSBEGIN".
    Bytes v2Misplaced = v2;
    v2Misplaced[0] = 'X';
    // "LYRICSBEGIN" in the audio shortly before a version-1 tag.
    const Bytes strayBegin = Concat({Letters(5000), BytesOf("LYRICSBEGIN"), Letters(30)});
    const struct {
        const char* name;
        Bytes file;
        std::optional<Expected> layout;
        std::optional<Expected> reader;
    } cases[] = {
        {"v2 before ID3v1", Concat({audio, v2, id3v1}), Expected{kTwo, 6000, 47, 21}, Expected{kTwo, 6000, 47, 21}},
        {"v2 alone", Concat({audio, v2}), Expected{kTwo, 6000, 47, 21}, Expected{kTwo, 6000, 47, 21}},
        {"v1 of 5000 bytes before ID3v1", Concat({audio, testing::Lyrics3v1(5000), id3v1}),
         Expected{kOne, 6000, 5020, 5000}, Expected{kOne, 6000, 5020, 5000}},
        {"v1 of 5089 bytes, the reader's longest", Concat({audio, testing::Lyrics3v1(5089), id3v1}),
         Expected{kOne, 6000, 5109, 5089}, Expected{kOne, 6000, 5109, 5089}},
        {"v1 of 5090 bytes: past the reader's window", Concat({audio, testing::Lyrics3v1(5090), id3v1}),
         Expected{kOne, 6000, 5110, 5090}, std::nullopt},
        {"v1 of 5101 bytes: past the format's longest", Concat({audio, testing::Lyrics3v1(5101), id3v1}),
         std::nullopt, std::nullopt},
        {"v1 without ID3v1", Concat({audio, testing::Lyrics3v1(100)}), std::nullopt,
         Expected{kOne, 6000, 120, 100}},
        {"v1 behind a stray LYRICSBEGIN", Concat({strayBegin, testing::Lyrics3v1(20), id3v1}),
         Expected{kOne, 5041, 40, 20}, Expected{kOne, 5000, 81, 61}},
        {"v2 whose LYRICSBEGIN is missing", Concat({audio, v2Misplaced, id3v1}), std::nullopt,
         Expected{kTwo, 6000, 47, 21}},
        {"v2 in a file shorter than an ID3v1 tag", v2, Expected{kTwo, 0, 47, 21}, std::nullopt},
        {"v2 of size 000011", Concat({audio, BytesOf("LYRICSBEGIN000011LYRICS200")}), Expected{kTwo, 6000, 26, 0},
         Expected{kTwo, 6000, 26, 0}},
        {"v2 size not a number", Concat({audio, BytesOf("LYRICSBEGIN00 011LYRICS200")}), std::nullopt,
         std::nullopt},
        {"v2 larger than the file", Concat({Letters(200), BytesOf("LYRICSBEGIN000500LYRICS200")}), std::nullopt,
         std::nullopt},
        {"markers in lower case", Concat({audio, BytesOf("lyricsbeginhellolyricsend"), id3v1}), std::nullopt,
         std::nullopt},
        {"no tag", Concat({audio, id3v1}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPlace(Find(c.file, Lyrics3Rule::Layout), c.layout, "layout");
        ExpectPlace(Find(c.file, Lyrics3Rule::Reader), c.reader, "reader");
    }
}

TEST(Lyrics3Rules, TheReaderTakesTheFirstEndMarkerBeforeANul) {
    // Its window runs on into the ID3v1 tag: a NUL ends the search, so
    // the end marker in front of the tag is the one that counts.
    const Bytes window = Concat({BytesOf("xxLYRICSBEGINoneLYRICS200twoLYRICSEND"), Bytes{0}, BytesOf("LYRICSEND")});
    const auto text = Lyrics3v1TextIn(window);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->offset, 13u);
    EXPECT_EQ(text->length, 15u) << "oneLYRICS200two: LYRICSEND first, LYRICS200 only without it";
    EXPECT_FALSE(Lyrics3v1TextIn(Concat({BytesOf("LYRICSBEGINab"), Bytes{0}, BytesOf("LYRICSEND")})).has_value());
    EXPECT_FALSE(Lyrics3v1TextIn(BytesOf("LYRICSENDLYRICSBEGIN")).has_value());
}

TEST(Lyrics3Size, IsSixDigits) {
    EXPECT_EQ(Lyrics3v2Size(BytesOf("000080")), 80u);
    EXPECT_EQ(Lyrics3v2Size(BytesOf("999999")), 999999u);
    EXPECT_FALSE(Lyrics3v2Size(BytesOf("+00080")).has_value());
    EXPECT_FALSE(Lyrics3v2Size(BytesOf(" 00080")).has_value());
    EXPECT_FALSE(Lyrics3v2Size(BytesOf("00080")).has_value());
}

TEST(Lyrics3Search, AFailedReadIsNoAbsentTag) {
    const Bytes file = Concat({Letters(300), testing::Lyrics3v2({{"LYR", "abc"}})});
    // A source whose every read fails.
    struct Failing final : ByteSource {
        std::uint64_t size;
        explicit Failing(std::uint64_t s) : size(s) {}
        std::uint64_t Size() const override { return size; }
        ReadResult ReadAt(std::uint64_t, std::span<std::uint8_t>) override { return {0, FileError{EIO}}; }
    } failing(file.size());
    for (const Lyrics3Rule rule : {Lyrics3Rule::Layout, Lyrics3Rule::Reader}) {
        const Lyrics3Search search = FindLyrics3(failing, 0, file.size(), false, rule);
        EXPECT_FALSE(search.place.has_value());
        ASSERT_TRUE(search.error.has_value());
        EXPECT_EQ(search.error->cause, FileError{EIO});
    }
}

}   // namespace
}   // namespace vorlix::format
