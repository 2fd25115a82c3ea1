/*
 * Checks the 128-byte ID3v1 record in both directions: parsed from bytes, filled from texts,
 * written to the end of a file and read back. The tests share one record in the fixture, and its
 * present field carries state between the steps: a parse or read sets it by what was found, and a
 * write goes by it to choose between overwriting the last 128 bytes and appending new ones. Tests
 * therefore set it after filling the fields and before writing. Cases that must fail start from a
 * known tag, so that a field changed by mistake is noticed.
 */
#include "id3/id3v1_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

// SetUp runs once for each test, not for each row of a case table, so tests that loop reset the
// record or load the known tag again inside the loop.
class Id3v1TagTest : public ::testing::Test {
protected:
    void SetUp() override { id3v1Tag = Id3v1Tag{}; }
    Id3v1Tag id3v1Tag;

    // A record that holds a known tag, for the cases that must keep it.
    void LoadKnownTag() {
        // A failed assertion here leaves only this helper, not the test that called it; the test
        // goes on with the record as it is.
        const Bytes tag = MakeTag("Old title", "Old artist", "Old album", "1999", Comment("old"), 9);
        ASSERT_TRUE(id3v1Tag.Parse(tag));
        // Set after parsing, because the zero-padded comment gives track 0. A track of 3 makes a
        // lost or cleared value visible.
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
        EXPECT_EQ(IsId3v1Tag(tag), c.expected);
        id3v1Tag = Id3v1Tag{};
        EXPECT_EQ(id3v1Tag.Parse(tag), c.expected);
        EXPECT_EQ(id3v1Tag.present, c.expected);
        // The marker is taken from the block even when it is the wrong one, while the title stays
        // empty, so the marker field alone does not prove that a tag was parsed.
        EXPECT_STREQ(id3v1Tag.magic, c.marker);
        EXPECT_STREQ(id3v1Tag.title, c.expected ? "t" : "");
    }
    // Blocks shorter than the three marker bytes are no tags, whatever they hold.
    EXPECT_FALSE(IsId3v1Tag(BytesOf("TA")));
    EXPECT_FALSE(IsId3v1Tag({}));
}

TEST_F(Id3v1TagTest, ParseTakesEveryFieldAndFullWidthTexts) {
    // Texts of 30 characters fill their fields in the block with no zero behind them, so the
    // record has to supply the terminating zero itself. The comment's byte 28 is then '2', not
    // zero, and its last byte '3' must not be taken for a track.
    const Bytes tag = MakeTag(k30, "Artist", k30, "2024", Comment(k30), 17);
    EXPECT_TRUE(id3v1Tag.Parse(tag));
    EXPECT_STREQ(id3v1Tag.title, k30.c_str());
    EXPECT_STREQ(id3v1Tag.artist, "Artist");
    EXPECT_STREQ(id3v1Tag.album, k30.c_str());
    EXPECT_STREQ(id3v1Tag.year, "2024");
    EXPECT_STREQ(id3v1Tag.comment, k30.c_str());
    EXPECT_EQ(id3v1Tag.genre[0], 17);
    // The genre byte is followed by a zero in the record; the number itself is in element 0.
    EXPECT_EQ(id3v1Tag.genre[1], 0);
    EXPECT_EQ(id3v1Tag.track, 0);
    EXPECT_STREQ(id3v1Tag.magic, "TAG");
}

TEST_F(Id3v1TagTest, TrackFollowsCommentBytes28And29) {
    // Byte 29 is a track only when byte 28 is zero. In the last row byte 28 is 'x' and byte 29 is
    // zero, so there is no track and the comment simply ends one character early, at 29.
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
        id3v1Tag = Id3v1Tag{};
        ASSERT_TRUE(id3v1Tag.Parse(MakeTag("t", "a", "b", "2000", comment, 0)));
        EXPECT_EQ(id3v1Tag.track, c.track);
        EXPECT_EQ(std::strlen(id3v1Tag.comment), c.commentLength);
        // The comment holds bytes 28 and 29 as read, whatever the track.
        EXPECT_EQ(static_cast<std::uint8_t>(id3v1Tag.comment[28]), c.byte28);
        EXPECT_EQ(static_cast<std::uint8_t>(id3v1Tag.comment[29]), c.byte29);
    }
}

TEST_F(Id3v1TagTest, ZeroFirstByteEmptiesTextsButKeepsTheirTails) {
    // 1 + 6 + 121 = 128 bytes, the full size of a tag, so it is the zero first byte that decides
    // here and not the length. The empty block must give the same result.
    const Bytes zeroFirst = Concat({Bytes(1, 0), BytesOf("AGjunk"), Bytes(121, 'z')});
    const Bytes emptyBlock;
    for (const Bytes* block : {&zeroFirst, &emptyBlock}) {
        SCOPED_TRACE(block->size());
        LoadKnownTag();
        EXPECT_FALSE(id3v1Tag.Parse(*block));
        EXPECT_EQ(id3v1Tag.present, 0);
        for (const char* text :
             {id3v1Tag.magic, id3v1Tag.title, id3v1Tag.artist, id3v1Tag.album, id3v1Tag.year, id3v1Tag.comment}) {
            EXPECT_EQ(text[0], '\0');
        }
        // Genre and track are cleared as well, unlike after a block with a wrong but non-zero
        // marker, which leaves the old fields in place.
        EXPECT_EQ(id3v1Tag.genre[0], 0);
        EXPECT_EQ(id3v1Tag.track, 0);
        // Only the first byte is cleared.
        EXPECT_STREQ(id3v1Tag.title + 1, "ld title");
        EXPECT_STREQ(id3v1Tag.year + 1, "999");
    }
}

TEST_F(Id3v1TagTest, BlockThatIsNotATagKeepsTheFields) {
    LoadKnownTag();
    const Bytes notATag = MakeTag("New", "New", "New", "2020", Comment("new"), 1, "ID3");
    EXPECT_FALSE(id3v1Tag.Parse(notATag));
    EXPECT_EQ(id3v1Tag.present, 0);
    // Only the marker and present follow the rejected block; the texts, genre and track stay those
    // of the tag before it.
    EXPECT_STREQ(id3v1Tag.magic, "ID3");
    ExpectKnownTagKept();

    // A block that begins with the marker but is shorter than a tag is not one either.
    LoadKnownTag();
    // The marker is right here, so this case fails on the length alone.
    EXPECT_FALSE(id3v1Tag.Parse(BytesOf("TAGshort")));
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
    // Sizes follow from 1000 bytes of audio and 128 for each tag: 1128 with one tag, 1256 when a
    // second is added. The last two rows have the same content and differ only in present, which
    // shows that the write goes by that field and does not look for a tag in the file.
    const struct {
        const char* name;
        Bytes content;
        std::int32_t present;
        std::size_t expectedSize;
    } cases[] = {
        {"no tag: appended", audio, 0, 1128},
        {"tag present: overwritten", Concat({audio, oldTag}), 1, 1128},
        {"present cleared: appended after the old tag", Concat({audio, oldTag}), 0, 1256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("song.mp3");
        WriteFileBytes(path, c.content);
        id3v1Tag = Id3v1Tag{};
        id3v1Tag.SetFields("New title", "New artist", "New album", "2025", "hello", 17, 0);
        std::strcpy(id3v1Tag.magic, "xyz");   // the marker comes from the constant
        // Has to come last before the write, so that the value of the case is the one the write
        // sees.
        id3v1Tag.present = c.present;
        id3v1Tag.Write(path.c_str());
        EXPECT_EQ(id3v1Tag.present, 1);
        const Bytes after = ReadFileBytes(path);
        ASSERT_EQ(after.size(), c.expectedSize);
        // The part that must not change: 1000 bytes of audio in the first two cases, but 1128 in
        // the third, where the old tag is in front of the new one.
        const std::size_t kept = c.expectedSize - 128;
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(kept), c.content.begin()));
        const Bytes expected = MakeTag("New title", "New artist", "New album", "2025", Comment("hello"), 17);
        EXPECT_EQ(Bytes(after.end() - 128, after.end()), expected);
    }
}

TEST_F(Id3v1TagTest, TrackReplacesCommentBytes28And29OnlyWhenSet) {
    TempDir dir;
    // The comment starts at byte 97 of the tag, so its bytes 28 and 29 are tag bytes 125 and 126.
    // Without a track they keep the '2' and '3' of k30; with track 5 they become 0 and 5.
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
        id3v1Tag.Write(path.c_str());
        const Bytes after = ReadFileBytes(path);
        // The ten bytes in front put the tag at offset 10 and make the file 10 + 128 = 138 bytes
        // long.
        ASSERT_EQ(after.size(), 138u);
        EXPECT_EQ(after[10 + 125], c.byte125);
        EXPECT_EQ(after[10 + 126], c.byte126);
        EXPECT_EQ(after[10 + 124], '1');   // the comment before byte 28 is untouched

        // Read back: a 30-character comment without a track, or 28 characters and the track.
        ASSERT_TRUE(ReadId3v1Tag(path.c_str(), id3v1Tag));
        EXPECT_EQ(id3v1Tag.track, c.track);
        // With a track, the zero in byte 28 ends the comment, so two of its 30 characters are lost
        // by writing and reading back.
        EXPECT_EQ(std::strlen(id3v1Tag.comment), c.track == 0 ? 30u : 28u);
    }
}

TEST_F(Id3v1TagTest, ReadAndWriteBackGivesTheSameBytes) {
    TempDir dir;
    const std::string path = dir.File("round.mp3");
    // Bytes after each text's first zero are kept; the track case and a full comment as well.
    Bytes withJunk = MakeTag("Title", "Artist", "Album", "19", Comment("note"), 254);
    // Each place is behind the first zero of its text: the title "Title" ends at byte 7, so 9, 20
    // and 32 are out of sight for anyone who reads it as a string. Bytes 125 and 126 stay zero, so
    // no track appears.
    for (std::size_t i : {9u, 20u, 32u, 40u, 62u, 92u, 96u, 110u})
        withJunk[i] = static_cast<std::uint8_t>('A' + i % 26);
    Bytes withTrack = MakeTag(k30, k30, k30, "2001", Comment("twenty-eight characters long"), 80);
    withTrack[125] = 0;
    withTrack[126] = 9;
    // Four empty texts next to a comment that uses all 30 bytes; its last two characters must come
    // back as text and not as a track.
    Bytes fullComment = MakeTag("", "", "", "", Comment(k30), 0);
    for (const Bytes* tag : {&withJunk, &withTrack, &fullComment}) {
        const Bytes file = Concat({PatternBytes(300), *tag});
        WriteFileBytes(path, file);
        id3v1Tag = Id3v1Tag{};
        ASSERT_TRUE(ReadId3v1Tag(path.c_str(), id3v1Tag));
        // Overwrites the tag, because the read has set present. Had it stayed 0, the file would
        // grow by 128 bytes and the comparison would fail.
        id3v1Tag.Write(path.c_str());
        EXPECT_EQ(ReadFileBytes(path), file);
    }
}

TEST_F(Id3v1TagTest, ReadOfFewerThan128BytesFindsNoTagAndKeepsTheFields) {
    TempDir dir;
    const std::string shortFile = dir.File("short.mp3");
    WriteFileBytes(shortFile, MakeTag("x", "y", "z", "2000", Comment("c"), 1));   // a tag's bytes...
    Bytes bytes = ReadFileBytes(shortFile);
    // Leaves 127 bytes that still begin with a valid marker, so a read that checked only the
    // marker would find a tag.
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
        // Loading the known tag also sets present to 1, so the check for 0 below shows that the
        // failed read cleared it.
        LoadKnownTag();
        const TagRead read = ReadId3v1Tag(c.path.c_str(), id3v1Tag);
        EXPECT_FALSE(read.found);
        EXPECT_EQ(read.error.IsMissing(), c.missing);
        // A file that is too short is not an error: it was read and has no tag. Callers have to
        // look at found, not just at the error, to know whether there is a tag.
        EXPECT_EQ(static_cast<bool>(read.error), c.missing);
        EXPECT_FALSE(read.Unreadable());
        EXPECT_EQ(id3v1Tag.present, 0);
        ExpectKnownTagKept();
    }
    // A file of exactly one tag is read.
    const std::string exact = dir.File("exact.mp3");
    // The other side of the limit: 128 bytes with nothing in front are enough, where 127 were not.
    WriteFileBytes(exact, MakeTag("x", "y", "z", "2000", Comment("c"), 1));
    EXPECT_TRUE(ReadId3v1Tag(exact.c_str(), id3v1Tag));
    EXPECT_STREQ(id3v1Tag.title, "x");
}

// A name that is not a regular file, or a file that cannot hold the tag,
// reads as no tag or as unreadable, and a write changes nothing there.
TEST_F(Id3v1TagTest, ReadOfWhatIsNotAReadableFileSaysSoAndKeepsTheFields) {
    TempDir dir;
    const std::string folder = dir.File("album.mp3");
    // The folder has the name of a song, so the name gives no hint and the error must come from
    // what is really there.
    std::filesystem::create_directory(folder);
    LoadKnownTag();
    const TagRead read = ReadId3v1Tag(folder.c_str(), id3v1Tag);
    EXPECT_FALSE(read.found);
    // Unlike a missing file, a folder counts as unreadable, though found is false for both.
    EXPECT_TRUE(read.Unreadable());
    EXPECT_EQ(read.error, FileError{FileError::kFolder});
    EXPECT_EQ(id3v1Tag.present, 0);
    ExpectKnownTagKept();
}

TEST_F(Id3v1TagTest, WriteThatCannotSucceedChangesNoFileButSetsPresent) {
    TempDir dir;
    // present 1 and a file shorter than a tag: the seek back fails, nothing is written.
    const std::string shortFile = dir.File("short.mp3");
    // A hundred bytes: there is no position 128 bytes before the end to overwrite.
    const Bytes shortBytes = PatternBytes(100);
    WriteFileBytes(shortFile, shortBytes);
    id3v1Tag.SetFields("t", "a", "b", "2000", "c", 1, 1);
    // Claims a tag that the file does not have, to send the write down the overwriting path.
    id3v1Tag.present = 1;
    EXPECT_FALSE(id3v1Tag.Write(shortFile.c_str()).Done());
    EXPECT_EQ(ReadFileBytes(shortFile), shortBytes);

    // A missing file, one in a missing folder, a folder: none is created or
    // changed, and present is set all the same.
    const std::string folder = dir.File("album.mp3");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {dir.File("new.mp3"), dir.File("no-such-folder/x.mp3"), folder}) {
        SCOPED_TRACE(path);
        // Reset for each path, since the write before has left it at 1 and the check below would
        // then prove nothing.
        id3v1Tag.present = 0;
        const TagWritten written = id3v1Tag.Write(path.c_str());
        EXPECT_FALSE(written.Done());
        EXPECT_EQ(written.error, path == folder ? FileError{FileError::kFolder} : ErrorForKind(FileKind::Missing));
        EXPECT_EQ(id3v1Tag.present, 1);
        // True for the folder alone: a write does not create a file that was not there, nor the
        // folder above it.
        EXPECT_EQ(std::filesystem::exists(path), path == folder);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}   // namespace
}   // namespace vorlix
