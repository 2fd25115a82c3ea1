#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lyrics3/lyrics3_tag.h"
#include "lyrics3_fixtures.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

class Lyrics3Reader : public ::testing::Test {
protected:
    void SetUp() override { lyrics3Tag.Reset(); }
    void TearDown() override { lyrics3Tag.Reset(); }

    std::string Make(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    std::string Data(const char* id) const {
        const Lyrics3Field* field = lyrics3Tag.FindField(id);
        return field != nullptr ? std::string(field->data.get(), field->size) : std::string("<none>");
    }
    void Store(const char* id, const std::string& text) {
        lyrics3Tag.StoreField(id, text.data(), static_cast<std::uint32_t>(text.size()), &appended_);
    }
    // Reads the file and merges what it found into the model, as the session
    // does, keeping the IDs the model appended: the dialog shows a box for each.
    Lyrics3Merged Read(const char* path) {
        Lyrics3Merged merged = lyrics3Tag.Merge(ReadLyrics3Tag(path));
        appended_.insert(appended_.end(), merged.appendedIds.begin(), merged.appendedIds.end());
        return merged;
    }

    TempDir dir;
    std::vector<std::string>& Appended() { return appended_; }

    Lyrics3Tag lyrics3Tag;
    std::vector<std::string> appended_;
};

const char kWorkedExample[] =
    "LYRICSBEGININD0000211LYR00003abcEAR00000EAL00000ETT00000AUT00000INF00000IMG00000000080LYRICS200";

TEST_F(Lyrics3Reader, WritesTheWorkedExampleAndReadsItBack) {
    // Audio in front: a file shorter than an ID3v1 tag has no tag for the reader.
    const Bytes audio = PatternBytes(200);
    const std::string path = Make("song.mp3", audio);
    Store("LYR", "abc");
    lyrics3Tag.Write(path.c_str());
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, BytesOf(kWorkedExample)}));
    EXPECT_EQ(sizeof kWorkedExample - 1, 95u);
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 69);
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 0);   // writing does not change it

    lyrics3Tag.Reset();
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::Two);
    EXPECT_FALSE(lyrics3Tag.hasId3v1);
    EXPECT_EQ(Data("LYR"), "abc");
    EXPECT_EQ(Data("IND"), "11");
    EXPECT_EQ(lyrics3Tag.count, 8u);
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 69);
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 69);
    EXPECT_EQ(lyrics3Tag.lyricsLength, 3u);
    EXPECT_TRUE(Appended().empty());
}

TEST_F(Lyrics3Reader, WriterAppendsAndWritesShortIdsWithNulBytes) {
    const Bytes audio = PatternBytes(300);
    const std::string path = Make("song.mp3", audio);
    Store("AB", "x");
    lyrics3Tag.Write(path.c_str());
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 300u + 66 + 9 + 26);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), file.begin()));
    const std::string tag = TextOf(file).substr(300);
    EXPECT_EQ(tag.substr(11 + 66, 9), std::string("AB\0"
                                                  "00001x",
                                                  9));
    EXPECT_EQ(tag.substr(tag.size() - 15), "000086LYRICS200");
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 75);
}

TEST_F(Lyrics3Reader, Version2TagBeforeAnId3v1Tag) {
    const Bytes tag = Version2Tag({{"IND", "2"}, {"LYR", "words"}, {"ETT", "title"}});
    const std::string path = Make("song.mp3", Concat({PatternBytes(500), tag, Id3v1TagBytes("t")}));
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(TextOf(file).substr(file.size() - 137, 9), "LYRICS200");
    ASSERT_EQ(TextOf(file).substr(file.size() - 143, 6), "000046");

    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_TRUE(lyrics3Tag.hasId3v1);
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::Two);
    EXPECT_EQ(Data("IND"), "2");
    EXPECT_EQ(Data("LYR"), "words");
    EXPECT_EQ(Data("ETT"), "title");
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 35);
    EXPECT_EQ(lyrics3Tag.lyricsLength, 5u);
}

TEST_F(Lyrics3Reader, FieldsTheTagLacksKeepWhatTheyHeldAndCount) {
    Store("EAR", "old artist");
    Store("XYZ", "kept");
    Appended().clear();
    const std::string path =
        Make("song.mp3", Concat({PatternBytes(200), Version2Tag({{"IND", "2"}, {"LYR", "words"}})}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(Data("EAR"), "old artist");
    EXPECT_EQ(Data("XYZ"), "kept");
    // IND 9, LYR 13, EAR 18, five empty built-ins 40, XYZ 12.
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 92);
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 22);
}

TEST_F(Lyrics3Reader, EmptyFieldAreaParsesNothing) {
    Store("LYR", "before");
    const std::string path = Make("song.mp3", Concat({PatternBytes(200), BytesOf("LYRICSBEGIN000011LYRICS200")}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::Two);
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 0);
    EXPECT_EQ(Data("LYR"), "before");
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 10 + 14 + 6 * 8);
}

TEST_F(Lyrics3Reader, FieldSizeCharacters) {
    struct Case {
        const char* sizeText;
        std::uint32_t size;
        std::string earData;   // what EAR holds: the declared bytes, or the rest of the area and NULs
    };
    const std::string after = "dataLYR00002ab";
    const Case cases[] = {
        {"00012", 12, "dataLYR00002"},
        {"00004", 4, "data"},
        {" 0004", 4, "data"},
        {"-0001", 99999, after + std::string(99999 - after.size(), '\0')},
        {"99999", 99999, after + std::string(99999 - after.size(), '\0')},
        {"abcde", 99999, after + std::string(99999 - after.size(), '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeText);
        lyrics3Tag.Reset();
        const std::string area = std::string("EAR") + c.sizeText + after;
        char tagSize[8];
        std::snprintf(tagSize, sizeof tagSize, "%06zu", area.size() + 11);
        const std::string path =
            Make("song.mp3", Concat({PatternBytes(100), BytesOf("LYRICSBEGIN" + area + tagSize + "LYRICS200")}));
        EXPECT_TRUE(Read(path.c_str()));
        const Lyrics3Field& ear = lyrics3Tag.Slot(2);
        EXPECT_EQ(ear.size, c.size);
        EXPECT_EQ(std::string(ear.data.get(), ear.size), c.earData);
        // LYR is parsed only when EAR's declared size stops before it.
        EXPECT_EQ(Data("LYR"), c.size == 4 ? "ab" : "");
        EXPECT_EQ(lyrics3Tag.count, 8u);
    }
}

TEST_F(Lyrics3Reader, NewIdInATagIsAppendedWithTheRestOfTheAreaAsCaption) {
    const std::string path =
        Make("song.mp3", Concat({PatternBytes(200), Version2Tag({{"IND", "2"}, {"NEW", "abc"}, {"LYR", "x"}})}));
    EXPECT_TRUE(Read(path.c_str()));
    ASSERT_EQ(Appended().size(), 1u);
    EXPECT_EQ(Appended()[0], "NEW00003abcLYR00001x");
    EXPECT_EQ(lyrics3Tag.count, 9u);
    EXPECT_EQ(Data("NEW"), "abc");
    EXPECT_EQ(Data("LYR"), "x");
}

TEST_F(Lyrics3Reader, BrokenFieldHeadsEndTheParse) {
    // The last field head does not fit: three bytes of a head after LYR.
    const std::string area = "LYR00002abEAR";
    const std::string path =
        Make("song.mp3", Concat({PatternBytes(100), BytesOf("LYRICSBEGIN" + area + "000024LYRICS200")}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(Data("LYR"), "ab");
    EXPECT_EQ(Data("EAR"), "");
    EXPECT_TRUE(Appended().empty());
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 13);
}

TEST_F(Lyrics3Reader, UnusableVersion2SizesMeanNoTag) {
    const char* sizes[] = {"00a080", "-00080", "000010", "000000", "999999", "000200"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        lyrics3Tag.Reset();
        Store("LYR", "from before");
        lyrics3Tag.fieldAreaSize = 7;
        // 150 bytes in front: a size of 200 would reach before the start of the file.
        const std::string path =
            Make("song.mp3", Concat({PatternBytes(150), BytesOf(std::string("LYRICSBEGIN") + size + "LYRICS200")}));
        EXPECT_FALSE(Read(path.c_str()));
        EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::None);
        EXPECT_EQ(Data("LYR"), "");
        EXPECT_EQ(lyrics3Tag.lyricsLength, 0u);
        EXPECT_EQ(lyrics3Tag.fieldsTotal, 0);
    }
}

TEST_F(Lyrics3Reader, SizeReachingExactlyTheStartOfTheFileIsUsable) {
    // The whole file is the tag, start marker included.
    const std::string path = Make("song.mp3", Concat({Version2Tag({{"LYR", std::string(120, 'w')}})}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(lyrics3Tag.Slot(1).size, 120u);
    // One byte less in front and the size points before the start.
    Bytes cut = ReadFileBytes(path);
    cut.erase(cut.begin());
    const std::string shorter = Make("cut.mp3", cut);
    EXPECT_FALSE(Read(shorter.c_str()));
}

TEST_F(Lyrics3Reader, Version1Lyrics) {
    Store("EAR", "artist");
    lyrics3Tag.fieldsTotal = 77;
    const std::string path = Make("song.mp3", Concat({PatternBytes(300), Version1Tag("hello")}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::One);
    EXPECT_FALSE(lyrics3Tag.hasId3v1);
    EXPECT_EQ(Data("LYR"), "hello");
    EXPECT_EQ(lyrics3Tag.Slot(1).data[5], '\0');
    EXPECT_EQ(lyrics3Tag.lyricsLength, 5u);
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 77);
    EXPECT_EQ(Data("EAR"), "artist");
}

TEST_F(Lyrics3Reader, Version1SearchWindow) {
    struct Case {
        std::size_t audio;
        std::size_t lyrics;
        bool id3v1;
        bool found;
    };
    const Case cases[] = {
        {5000 - 20 - 100, 100, false, true},   // 5000-byte file: the seek fails, the whole file is searched
        {100, 5089, false, true},              // the longest lyrics the window holds
        {100, 5089, true, true},               // the window grows by the ID3v1 tag
        {100, 5090, false, false},             // the start marker lies before the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.audio << " " << c.lyrics << " " << c.id3v1);
        lyrics3Tag.Reset();
        const std::string lyrics(c.lyrics, 'l');
        Bytes file = Concat({PatternBytes(c.audio), Version1Tag(lyrics)});
        if (c.id3v1) file = Concat({file, Id3v1TagBytes("t")});
        const std::string path = Make("song.mp3", file);
        EXPECT_EQ(Read(path.c_str()).found, c.found);
        EXPECT_EQ(lyrics3Tag.version, c.found ? format::Lyrics3Version::One : format::Lyrics3Version::None);
        EXPECT_EQ(lyrics3Tag.lyricsLength, c.found ? c.lyrics : 0u);
        EXPECT_EQ(lyrics3Tag.hasId3v1, c.id3v1);
    }
}

TEST_F(Lyrics3Reader, Version1EndMarkerWithoutAMatchingTagIsNoTag) {
    const std::string cases[] = {
        "audio bytes then LYRICSEND",                             // no start marker
        "LYRICSBEGINab" + std::string(1, '\0') + "cdLYRICSEND",   // a NUL inside the lyrics
    };
    for (const std::string& ending : cases) {
        lyrics3Tag.Reset();
        Store("LYR", "stale lyrics");
        const std::string path = Make("song.mp3", Concat({PatternBytes(200), BytesOf(ending)}));
        EXPECT_FALSE(Read(path.c_str()));
        EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::None);
        EXPECT_EQ(lyrics3Tag.lyricsLength, 0u);
        EXPECT_EQ(Data("LYR"), "");
    }
}

TEST_F(Lyrics3Reader, Version1TakesTheFirstEndMarkerAfterTheStart) {
    // A version-2.00 end marker counts only where no "LYRICSEND" follows the start.
    const std::string path =
        Make("song.mp3", Concat({PatternBytes(200), BytesOf("LYRICSBEGINoneLYRICS200twoLYRICSEND")}));
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(Data("LYR"), "oneLYRICS200two");
}

TEST_F(Lyrics3Reader, FilesWithoutATag) {
    const Bytes audio = PatternBytes(400);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"plain", audio},
        {"lower-case v2", Concat({audio, BytesOf("lyricsbeginIND0000211000021lyrics200")})},
        {"lower-case v1", Concat({audio, BytesOf("lyricsbeginhellolyricsend")})},
        {"id3v1 only", Concat({audio, Id3v1TagBytes("t")})},
        // Shorter than an ID3v1 tag: the seek before the start leaves the stream failed.
        {"short with a tag", Version2Tag({{"LYR", "abc"}})},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lyrics3Tag.Reset();
        Store("LYR", "other file");
        Store("EAL", "album");
        lyrics3Tag.fieldsTotal = 55;
        lyrics3Tag.lyricsLength = 10;
        const std::string path = Make("song.mp3", c.bytes);
        EXPECT_FALSE(Read(path.c_str()));
        EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::None);
        EXPECT_EQ(Data("LYR"), "");
        EXPECT_EQ(lyrics3Tag.Slot(1).data[0], '\0');
        EXPECT_EQ(lyrics3Tag.lyricsLength, 0u);
        EXPECT_EQ(Data("EAL"), "album");
        EXPECT_EQ(lyrics3Tag.fieldsTotal, 55);
    }
    EXPECT_FALSE(Read(dir.File("missing.mp3").c_str()));
    EXPECT_FALSE(lyrics3Tag.hasId3v1);
}

// The read alone gives what the file holds, whatever a model held before:
// where the tags begin, and the tag's bytes as they are there.
TEST_F(Lyrics3Reader, TheReadGivesTheTagAsTheFileHoldsIt) {
    const Bytes audio = PatternBytes(700);
    const Bytes v2 = Version2Tag({{"LYR", "words"}, {"NEW", "x"}});
    const struct {
        const char* name;
        Bytes file;
        format::Lyrics3Version version;
        bool id3v1;
        std::string lyrics;
        std::string area;
    } cases[] = {
        {"none", audio, format::Lyrics3Version::None, false, "", ""},
        {"ID3v1 only", Concat({audio, Id3v1TagBytes("t")}), format::Lyrics3Version::None, true, "", ""},
        {"version 1", Concat({audio, Version1Tag("hello")}), format::Lyrics3Version::One, false, "hello", ""},
        {"version 1, ID3v1", Concat({audio, Version1Tag("hello"), Id3v1TagBytes("t")}), format::Lyrics3Version::One,
         true, "hello", ""},
        {"version 2", Concat({audio, v2}), format::Lyrics3Version::Two, false, "", "LYR00005wordsNEW00001x"},
        {"version 2, ID3v1", Concat({audio, v2, Id3v1TagBytes("t")}), format::Lyrics3Version::Two, true, "",
         "LYR00005wordsNEW00001x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("song.mp3", c.file);
        const Lyrics3Read read = ReadLyrics3Tag(path.c_str());
        EXPECT_EQ(read.found, c.version != format::Lyrics3Version::None);
        EXPECT_FALSE(read.failure);
        EXPECT_EQ(read.version, c.version);
        EXPECT_EQ(read.hasId3v1, c.id3v1);
        EXPECT_EQ(read.lyrics, c.lyrics);
        EXPECT_EQ(read.area, c.area);
        EXPECT_EQ(read.tagsOffset, static_cast<std::int64_t>(audio.size()));
    }
    EXPECT_EQ(ReadLyrics3Tag(dir.File("missing.mp3").c_str()).tagsOffset, -1);
}

// Merging one read into a model twice appends its new fields once: only the
// first merge tells of them.
TEST_F(Lyrics3Reader, OnlyTheMergeThatAppendsAFieldTellsOfIt) {
    const std::string path =
        Make("song.mp3", Concat({PatternBytes(200), Version2Tag({{"NEW", "abc"}, {"LYR", "x"}, {"TWO", ""}})}));
    const Lyrics3Read read = ReadLyrics3Tag(path.c_str());
    const Lyrics3Merged first = lyrics3Tag.Merge(read);
    EXPECT_EQ(first.appendedIds, (std::vector<std::string>{"NEW00003abcLYR00001xTWO00000", "TWO00000"}));
    const Lyrics3Merged second = lyrics3Tag.Merge(read);
    EXPECT_TRUE(second.found);
    EXPECT_TRUE(second.appendedIds.empty());
    EXPECT_EQ(lyrics3Tag.count, 10u);
    EXPECT_EQ(lyrics3Tag.tagsOffset, 200);
}

TEST_F(Lyrics3Reader, TwoWrittenTagsReadAsTheLastOne) {
    const std::string path = Make("song.mp3", PatternBytes(1000));
    Store("LYR", "first");
    lyrics3Tag.Write(path.c_str());
    Store("LYR", "second take");
    lyrics3Tag.Write(path.c_str());
    EXPECT_EQ(ReadFileBytes(path).size(), 1000u + (66 + 5 + 26) + (66 + 11 + 26));
    lyrics3Tag.Reset();
    EXPECT_TRUE(Read(path.c_str()));
    EXPECT_EQ(Data("LYR"), "second take");
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 66 + 11);
}

TEST_F(Lyrics3Reader, ModelTooLargeForASixDigitSizeIsNotWritten) {
    // Fill the field area to the largest six-digit size with LYR empty; a
    // version-1 read then puts lyrics into LYR directly and pushes it over.
    const std::string full(99999, 'x');
    for (int i = 0; i < 9; ++i) {
        char id[4];
        std::snprintf(id, sizeof id, "F%02d", i);
        lyrics3Tag.StoreField(id, full.data(), 99999);
    }
    const std::uint32_t rest = static_cast<std::uint32_t>(Lyrics3Tag::kMaxFieldArea - lyrics3Tag.FieldArea() - 8);
    lyrics3Tag.StoreField("G00", full.data(), rest);
    ASSERT_EQ(lyrics3Tag.FieldArea(), Lyrics3Tag::kMaxFieldArea);

    const std::string fits = Make("fits.mp3", PatternBytes(10));
    lyrics3Tag.Write(fits.c_str());
    const Bytes written = ReadFileBytes(fits);
    ASSERT_EQ(written.size(), 10u + Lyrics3Tag::kMaxFieldArea + 26);
    EXPECT_EQ(TextOf(written).substr(written.size() - 15), "999999LYRICS200");

    const std::string v1 = Make("v1.mp3", Concat({PatternBytes(200), Version1Tag("hello")}));
    ASSERT_TRUE(Read(v1.c_str()));
    ASSERT_EQ(lyrics3Tag.FieldArea(), Lyrics3Tag::kMaxFieldArea + 5);
    const Bytes before = ReadFileBytes(v1);
    lyrics3Tag.Write(v1.c_str());
    EXPECT_EQ(ReadFileBytes(v1), before);
}

}   // namespace
}   // namespace vorlix
