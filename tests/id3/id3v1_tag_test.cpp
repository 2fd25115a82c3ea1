#include "id3/id3v1_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_files.h"
#include "tag_bytes.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Comment;
using testing::Concat;
using testing::MakeTag;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const std::string k30(testing::k30Characters);

// The 128 bytes of a block built by the test.
Id3v1Block BlockOf(const Bytes& bytes) {
    Id3v1Block block{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

Bytes Rendered(const Id3v1Tag& tag) {
    const Id3v1Block block = tag.Render();
    return Bytes(block.begin(), block.end());
}

// The record a run keeps, and the reads it merges in, as the session does.
class Id3v1TagTest : public ::testing::Test {
protected:
    void SetUp() override { id3v1Tag = Id3v1Tag{}; }
    Id3v1Tag id3v1Tag;
    TempDir dir_;

    // Reads a file made of these bytes alone and merges what it gave into
    // the record; gives whether the file ends in a tag.
    bool Take(const Bytes& bytes) {
        const std::string path = dir_.File("read.mp3");
        WriteFileBytes(path, bytes);
        return TakeFile(path);
    }
    bool TakeFile(const std::string& path) {
        const Id3v1Read read = ReadId3v1Tag(path.c_str());
        MergeId3v1Read(id3v1Tag, read);
        return read.found;
    }

    // A record that holds a known tag, for the cases that must keep it.
    void LoadKnownTag() {
        const Bytes tag = MakeTag("Old title", "Old artist", "Old album", "1999", Comment("old"), 9);
        ASSERT_TRUE(Take(tag));
        id3v1Tag.track = 3;
    }

    // The marker and present are left out on purpose: a parse that finds no tag still changes
    // both.
    void ExpectKnownTagKept() const {
        EXPECT_STREQ(id3v1Tag.title, "Old title");
        EXPECT_STREQ(id3v1Tag.artist, "Old artist");
        EXPECT_STREQ(id3v1Tag.album, "Old album");
        EXPECT_STREQ(id3v1Tag.year, "1999");
        EXPECT_STREQ(id3v1Tag.comment, "old");
        EXPECT_EQ(id3v1Tag.genre[0], 9);
        EXPECT_EQ(id3v1Tag.track, 3);
    }
};

TEST_F(Id3v1TagTest, MarkerMustBeUpperCaseTagExactly) {
    const struct {
        const char* marker;
        int expected;
    } cases[] = {{"TAG", 1}, {"tag", 0}, {"TAg", 0}, {"TAH", 0}, {"XTA", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        const Bytes tag = MakeTag("t", "a", "b", "2000", Comment("c"), 1, c.marker);
        EXPECT_EQ(format::IsId3v1Marker(tag), c.expected);
        EXPECT_EQ(Id3v1Tag::Parse(BlockOf(tag)).has_value(), c.expected);
        id3v1Tag = Id3v1Tag{};
        EXPECT_EQ(Take(tag), c.expected);
        EXPECT_STREQ(id3v1Tag.magic, c.marker);
        EXPECT_STREQ(id3v1Tag.title, c.expected ? "t" : "");
    }
    EXPECT_FALSE(format::IsId3v1Marker(BytesOf("TA")));
    EXPECT_FALSE(format::IsId3v1Marker({}));
}

TEST_F(Id3v1TagTest, ParseTakesEveryFieldAndFullWidthTexts) {
    const Bytes tag = MakeTag(k30, "Artist", k30, "2024", Comment(k30), 17);
    const std::optional<Id3v1Tag> parsed = Id3v1Tag::Parse(BlockOf(tag));
    ASSERT_TRUE(parsed);
    id3v1Tag = *parsed;
    EXPECT_STREQ(id3v1Tag.title, k30.c_str());
    EXPECT_STREQ(id3v1Tag.artist, "Artist");
    EXPECT_STREQ(id3v1Tag.album, k30.c_str());
    EXPECT_STREQ(id3v1Tag.year, "2024");
    EXPECT_STREQ(id3v1Tag.comment, k30.c_str());
    EXPECT_EQ(id3v1Tag.genre[0], 17);
    EXPECT_EQ(id3v1Tag.genre[1], 0);
    EXPECT_EQ(id3v1Tag.track, 0);
    EXPECT_STREQ(id3v1Tag.magic, "TAG");
}

TEST_F(Id3v1TagTest, TrackFollowsCommentBytes28And29) {
    const struct {
        const char* name;
        std::string_view text;   // the comment, zero-padded, before bytes 28 and 29 are set
        std::uint8_t byte28;
        std::uint8_t byte29;
        std::uint8_t track;
        std::size_t commentLength;
    } cases[] = {
        {"zero then 7: track 7", "0123456789", 0, 7, 7, 10},
        {"both zero: no track", "0123456789", 0, 0, 0, 10},
        {"zero then 255", "0123456789", 0, 255, 255, 10},
        {"byte 28 in use: 30-character comment", k30, 'x', 'y', 0, 30},
        {"byte 28 in use, byte 29 zero", k30, 'x', 0, 0, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes comment = Comment(c.text);
        comment[28] = c.byte28;
        comment[29] = c.byte29;
        const std::optional<Id3v1Tag> parsed = Id3v1Tag::Parse(BlockOf(MakeTag("t", "a", "b", "2000", comment, 0)));
        ASSERT_TRUE(parsed);
        id3v1Tag = *parsed;
        EXPECT_EQ(id3v1Tag.track, c.track);
        EXPECT_EQ(std::strlen(id3v1Tag.comment), c.commentLength);
        // The comment holds bytes 28 and 29 as read, whatever the track.
        EXPECT_EQ(static_cast<std::uint8_t>(id3v1Tag.comment[28]), c.byte28);
        EXPECT_EQ(static_cast<std::uint8_t>(id3v1Tag.comment[29]), c.byte29);
    }
}

TEST_F(Id3v1TagTest, StartsEmpty) {
    for (const char* text :
         {id3v1Tag.magic, id3v1Tag.title, id3v1Tag.artist, id3v1Tag.album, id3v1Tag.year, id3v1Tag.comment}) {
        EXPECT_EQ(text[0], '\0');
    }
    EXPECT_EQ(id3v1Tag.genre[0], 0);
    EXPECT_EQ(id3v1Tag.track, 0);
}

TEST_F(Id3v1TagTest, ZeroFirstByteEmptiesTextsButKeepsTheirTails) {
    const Bytes zeroFirst = Concat({Bytes(1, 0), BytesOf("AGjunk"), Bytes(121, 'z')});
    LoadKnownTag();
    EXPECT_FALSE(Id3v1Tag::Parse(BlockOf(zeroFirst)));
    EXPECT_FALSE(Take(zeroFirst));
    for (const char* text :
         {id3v1Tag.magic, id3v1Tag.title, id3v1Tag.artist, id3v1Tag.album, id3v1Tag.year, id3v1Tag.comment}) {
        EXPECT_EQ(text[0], '\0');
    }
    EXPECT_EQ(id3v1Tag.genre[0], 0);
    EXPECT_EQ(id3v1Tag.track, 0);
    // Only the first byte is cleared.
    EXPECT_STREQ(id3v1Tag.title + 1, "ld title");
    EXPECT_STREQ(id3v1Tag.year + 1, "999");
}

TEST_F(Id3v1TagTest, BlockThatIsNotATagKeepsTheFields) {
    LoadKnownTag();
    const Bytes notATag = MakeTag("New", "New", "New", "2020", Comment("new"), 1, "ID3");
    EXPECT_FALSE(Take(notATag));
    EXPECT_STREQ(id3v1Tag.magic, "ID3");
    ExpectKnownTagKept();

    // A file that begins with the marker but is shorter than a tag has none either.
    LoadKnownTag();
    EXPECT_FALSE(Take(BytesOf("TAGshort")));
    EXPECT_STREQ(id3v1Tag.magic, "TAG");
    ExpectKnownTagKept();
}

TEST_F(Id3v1TagTest, SetFieldsCutsAndZeroFills) {
    LoadKnownTag();
    // Forty characters whose first 30 are k30, so the cut title can be compared with k30 itself.
    const std::string long40 = k30 + "0123456789";
    id3v1Tag.SetFields(long40.c_str(), "A", "", "20245", k30.c_str(), 200, 12);
    EXPECT_STREQ(id3v1Tag.title, k30.c_str());
    EXPECT_STREQ(id3v1Tag.artist, "A");
    EXPECT_STREQ(id3v1Tag.album, "");
    // The fifth digit is dropped, as the year field has four places.
    EXPECT_STREQ(id3v1Tag.year, "2024");
    EXPECT_STREQ(id3v1Tag.comment, k30.c_str());   // not merged with the track
    EXPECT_EQ(id3v1Tag.genre[0], 200);
    EXPECT_EQ(id3v1Tag.track, 12);
    // Nothing of the old texts survives behind the new ones.
    for (std::size_t i = 1; i < sizeof id3v1Tag.artist; ++i) EXPECT_EQ(id3v1Tag.artist[i], '\0') << i;
    // Starts at 0 because the new album is empty; the artist loop starts at 1, behind its "A".
    for (std::size_t i = 0; i < sizeof id3v1Tag.album; ++i) EXPECT_EQ(id3v1Tag.album[i], '\0') << i;
}

TEST_F(Id3v1TagTest, WriteAppendsOrOverwritesAndLeavesTheRestAlone) {
    TempDir dir;
    const Bytes audio = PatternBytes(1000);
    const Bytes oldTag = MakeTag("Old", "Old", "Old", "1990", Comment("old"), 2);
    const Bytes lowerCase = MakeTag("Old", "Old", "Old", "1990", Comment("old"), 2, "tag");
    const struct {
        const char* name;
        Bytes content;
        std::size_t expectedSize;
    } cases[] = {
        {"no tag: appended", audio, 1128},
        {"tag present: overwritten", Concat({audio, oldTag}), 1128},
        {"no tag but its look-alike: appended after it", Concat({audio, lowerCase}), 1256},
        {"shorter than a tag: appended", PatternBytes(100), 228},
        {"empty: appended", {}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, c.content);
        id3v1Tag = Id3v1Tag{};
        id3v1Tag.SetFields("New title", "New artist", "New album", "2025", "hello", 17, 0);
        std::strcpy(id3v1Tag.magic, "xyz");   // the marker comes from the constant
        EXPECT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
        const Bytes after = ReadFileBytes(path);
        ASSERT_EQ(after.size(), c.expectedSize);
        const std::size_t kept = c.expectedSize - 128;
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(kept), c.content.begin()));
        const Bytes expected = MakeTag("New title", "New artist", "New album", "2025", Comment("hello"), 17);
        EXPECT_EQ(Bytes(after.end() - 128, after.end()), expected);
        EXPECT_EQ(Rendered(id3v1Tag), expected);
    }
}

// Where a write goes is the file's own ending at the moment of the write,
// not what a read of it gave before.
TEST_F(Id3v1TagTest, WriteGoesByTheFileAsItIsNow) {
    const std::string path = dir_.File("song.mp3");
    const Bytes audio = PatternBytes(500);
    WriteFileBytes(path, audio);
    EXPECT_FALSE(TakeFile(path));
    // Tagged by another program after the read: the write replaces that tag.
    const Bytes other = MakeTag("Other", "Other", "Other", "2001", Comment("other"), 3);
    WriteFileBytes(path, Concat({audio, other}));
    id3v1Tag.SetFields("Mine", "", "", "", "", 4, 0);
    ASSERT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, MakeTag("Mine", "", "", "", Comment(""), 4)}));
    // Its tag stripped after a read that found one: the write appends.
    EXPECT_TRUE(TakeFile(path));
    WriteFileBytes(path, audio);
    ASSERT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, MakeTag("Mine", "", "", "", Comment(""), 4)}));
}

TEST_F(Id3v1TagTest, TrackReplacesCommentBytes28And29OnlyWhenSet) {
    TempDir dir;
    const struct {
        std::uint8_t track;
        std::uint8_t byte125;
        std::uint8_t byte126;
    } cases[] = {{0, '2', '3'}, {5, 0, 5}, {255, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        const std::string path = dir.File("t.mp3");
        WriteFileBytes(path, PatternBytes(10));
        id3v1Tag = Id3v1Tag{};
        id3v1Tag.SetFields("t", "a", "b", "2000", k30.c_str(), 0, c.track);
        EXPECT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
        const Bytes after = ReadFileBytes(path);
        ASSERT_EQ(after.size(), 138u);
        EXPECT_EQ(after[10 + 125], c.byte125);
        EXPECT_EQ(after[10 + 126], c.byte126);
        EXPECT_EQ(after[10 + 124], '1');   // the comment before byte 28 is untouched

        // Read back: a 30-character comment without a track, or 28 characters and the track.
        ASSERT_TRUE(TakeFile(path));
        EXPECT_EQ(id3v1Tag.track, c.track);
        EXPECT_EQ(std::strlen(id3v1Tag.comment), c.track == 0 ? 30u : 28u);
    }
}

TEST_F(Id3v1TagTest, ReadAndWriteBackGivesTheSameBytes) {
    TempDir dir;
    const std::string path = dir.File("round.mp3");
    // Bytes after each text's first zero are kept; the track case and a full comment as well.
    Bytes withJunk = MakeTag("Title", "Artist", "Album", "19", Comment("note"), 254);
    for (std::size_t i : {9u, 20u, 32u, 40u, 62u, 92u, 96u, 110u})
        withJunk[i] = static_cast<std::uint8_t>('A' + i % 26);
    Bytes withTrack = MakeTag(k30, k30, k30, "2001", Comment("twenty-eight characters long"), 80);
    withTrack[125] = 0;
    withTrack[126] = 9;
    Bytes fullComment = MakeTag("", "", "", "", Comment(k30), 0);
    for (const Bytes* tag : {&withJunk, &withTrack, &fullComment}) {
        const Bytes file = Concat({PatternBytes(300), *tag});
        WriteFileBytes(path, file);
        const Id3v1Read read = ReadId3v1Tag(path.c_str());
        ASSERT_TRUE(read);
        EXPECT_EQ(Rendered(read.tag), *tag);
        ASSERT_TRUE(WriteId3v1Tag(path.c_str(), read.tag).Done());
        EXPECT_EQ(ReadFileBytes(path), file);
    }
}

TEST_F(Id3v1TagTest, ReadOfFewerThan128BytesFindsNoTagAndKeepsTheFields) {
    TempDir dir;
    const std::string shortFile = dir.File("short.mp3");
    WriteFileBytes(shortFile, MakeTag("x", "y", "z", "2000", Comment("c"), 1));   // a tag's bytes...
    Bytes bytes = ReadFileBytes(shortFile);
    bytes.pop_back();   // ...one short
    WriteFileBytes(shortFile, bytes);
    const std::string empty = dir.File("empty.mp3");
    WriteFileBytes(empty, {});
    const struct {
        std::string path;
        bool missing;   // the error names a missing file; the others are read and have no tag
    } cases[] = {{shortFile, false}, {empty, false}, {dir.File("missing.mp3"), true}, {std::string(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LoadKnownTag();
        const Id3v1Read read = ReadId3v1Tag(c.path.c_str());
        MergeId3v1Read(id3v1Tag, read);
        EXPECT_FALSE(read.found);
        EXPECT_FALSE(read.block);
        EXPECT_EQ(read.Cause().IsMissing(), c.missing);
        EXPECT_EQ(read.failure.has_value(), c.missing);
        if (read.failure) {
            EXPECT_EQ(read.failure->step, FailureStep::Open);
            EXPECT_EQ(read.failure->file, c.path);
        }
        EXPECT_FALSE(read.Unreadable());
        ExpectKnownTagKept();
    }
    // A file of exactly one tag is read.
    const std::string exact = dir.File("exact.mp3");
    WriteFileBytes(exact, MakeTag("x", "y", "z", "2000", Comment("c"), 1));
    EXPECT_TRUE(TakeFile(exact));
    EXPECT_STREQ(id3v1Tag.title, "x");
}

// A name that is not a regular file, or a file that cannot hold the tag,
// reads as no tag or as unreadable, and a write changes nothing there.
TEST_F(Id3v1TagTest, ReadOfWhatIsNotAReadableFileSaysSoAndKeepsTheFields) {
    TempDir dir;
    const std::string folder = dir.File("album.mp3");
    std::filesystem::create_directory(folder);
    LoadKnownTag();
    const Id3v1Read read = ReadId3v1Tag(folder.c_str());
    MergeId3v1Read(id3v1Tag, read);
    EXPECT_FALSE(read.found);
    EXPECT_TRUE(read.Unreadable());
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->cause, FileError{FileError::kFolder});
    EXPECT_EQ(read.failure->step, FailureStep::Open);
    EXPECT_EQ(read.failure->file, folder);
    ExpectKnownTagKept();
}

TEST_F(Id3v1TagTest, WriteThatCannotSucceedChangesNoFile) {
    TempDir dir;
    // A missing file, one in a missing folder, a folder: none is created or changed.
    id3v1Tag.SetFields("t", "a", "b", "2000", "c", 1, 1);
    const std::string folder = dir.File("album.mp3");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {dir.File("new.mp3"), dir.File("no-such-folder/x.mp3"), folder}) {
        SCOPED_TRACE(path);
        const InPlaceResult written = WriteId3v1Tag(path.c_str(), id3v1Tag);
        EXPECT_FALSE(written.Done());
        EXPECT_EQ(written.Cause(), path == folder ? FileError{FileError::kFolder} : ErrorForKind(FileKind::Missing));
        ASSERT_TRUE(written.failure);
        EXPECT_EQ(written.failure->step, FailureStep::Open);
        EXPECT_EQ(written.failure->file, path);
        EXPECT_EQ(std::filesystem::exists(path), path == folder);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}   // namespace
}   // namespace vorlix
