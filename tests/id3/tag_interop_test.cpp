// The tag as other ID3v1 programs see it: tags that vorlix writes are read by
// exiftool and php-getid3, and tags that lame writes are read by vorlix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "id3/id3v1_tag.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::HaveCommand;
using testing::HavePhpGetId3;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::WriteFileText;

// "Key: value" / "key=value" lines into a map.
std::map<std::string, std::string> ParseLines(const std::string& text, const std::string& separator) {
    // Cuts each line at the first separator, so a value may contain the separator itself: "Title:
    // A: B" gives the key Title and the value "A: B". Lines without one are skipped, and of two
    // lines with the same key the later one stays.
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(separator);
        if (at != std::string::npos) fields[line.substr(0, at)] = line.substr(at + separator.size());
    }
    return fields;
}

// Two lower-case digits for each byte, the form that PHP's bin2hex gives, so both sides can be
// compared as strings. The loop variable is unsigned because a byte such as 93 could otherwise be
// negative and index outside the digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A short MP3 of silence, with no tag, made by lame; empty when that fails.
std::string MakeSilentMp3(const TempDir& dir, const std::string& name, const std::string& lameTagOptions = "") {
    const std::string raw = dir.File("silence.raw");
    // 44100 zero bytes are 22050 samples of 16 bits, half a second of mono sound at 44.1 kHz.
    WriteFileBytes(raw, Bytes(44100, 0));
    const std::string mp3 = dir.File(name);
    // The tag options go into the shell command as they are, so the caller quotes any value with
    // spaces; only the two paths are quoted here.
    const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 -m m " + lameTagOptions + " " + ShellQuote(raw) +
                                " " + ShellQuote(mp3) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return mp3;
}

// Serves both ways: as the input for tags that vorlix writes, and as the expected result for tags
// that lame writes. Genre and track are plain numbers from 0 to 255, and track 0 means that there
// is none.
struct TagFields {
    const char* name;
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string comment;
    int genre;
    int track;
};

// Exactly 30 characters, the full width of a title, artist, album or comment.
const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
// Code page 932 bytes: 日本語タイトル, アーティスト and コメント.
const std::string kJapaneseTitle = "\x93\xfa\x96\x7b\x8c\xea\x83\x5e\x83\x43\x83\x67\x83\x8b";
const std::string kJapaneseArtist = "\x83\x41\x81\x5b\x83\x65\x83\x42\x83\x58\x83\x67";
const std::string kJapaneseComment = "\x83\x52\x83\x81\x83\x93\x83\x67";

// The rows cover the limits: full fields, where no zero ends the text, bytes above 7F, the highest
// track, and empty texts. The comment in the last row has exactly 28 characters, the most that
// fits beside a track.
const TagFields kWrittenTags[] = {
    {"plain texts with a track", "Song title", "Some artist", "An album", "2026", "A comment", 17, 7},
    {"every text at full width, no track", k30, k30, k30, "1999", k30, 0, 0},
    {"code page 932 texts, track 255", kJapaneseTitle, kJapaneseArtist, "Album", "2000", kJapaneseComment, 191, 255},
    {"empty texts, comment cut by the track", "", "", "", "", "twenty-eight characters long", 147, 1},
};

// What is stored for the comment: with a track, at most 28 characters.
std::string StoredComment(const TagFields& tag) { return tag.track != 0 ? tag.comment.substr(0, 28) : tag.comment; }

// Makes one untagged MP3 per test and gives each case its own tagged copy. Another program then
// reads that copy, so an error shared by vorlix's writer and reader cannot hide.
class TagWrittenByVorlix : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need not check for
        // lame themselves. The failed assertion below has the same effect.
        if (!HaveCommand("lame")) GTEST_SKIP() << "lame is not installed";
        audio_ = MakeSilentMp3(dir_, "plain.mp3");
        ASSERT_FALSE(audio_.empty());
    }

    // A copy of the silent MP3 with the tag appended by vorlix.
    std::string Write(const TagFields& tag) {
        // A new name for each call leaves the untagged original as it is for the next case.
        const std::string path = dir_.File(std::string("tagged-") + std::to_string(counter_++) + ".mp3");
        WriteFileBytes(path, ReadFileBytes(audio_));
        // A new record does not claim a tag in the file, so the write appends; the size check
        // below expects exactly 128 bytes more.
        Id3v1Tag id3v1Tag;
        id3v1Tag.SetFields(tag.title.c_str(), tag.artist.c_str(), tag.album.c_str(), tag.year.c_str(),
                           tag.comment.c_str(), static_cast<std::uint8_t>(tag.genre),
                           static_cast<std::uint8_t>(tag.track));
        EXPECT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
        EXPECT_EQ(ReadFileBytes(path).size(), ReadFileBytes(audio_).size() + 128);
        return path;
    }

    TempDir dir_;
    std::string audio_;
    // Number for the next copy's file name.
    int counter_ = 0;
};

TEST_F(TagWrittenByVorlix, ReadBackByExifTool) {
    if (!HaveCommand("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    for (const TagFields& tag : kWrittenTags) {
        SCOPED_TRACE(tag.name);
        const std::string path = Write(tag);
        // Latin in, Latin out: the text bytes come through unchanged.
        std::string output;
        // With -S the lines carry short tag names, which are the keys looked up below, and with -n
        // the genre is printed as its number and not as a name. Error output is dropped so that it
        // cannot mix with the fields.
        const int status = RunCommand(
            "exiftool -charset Latin -charset id3=Latin -S -n -ID3v1:all " + ShellQuote(path) + " 2>/dev/null", output);
        ASSERT_EQ(status, 0) << output;
        // Not const, because looking up a key with [] inserts an empty value when it is absent. A
        // text field that is not printed thus compares equal to an expected empty one.
        auto fields = ParseLines(output, ": ");
        EXPECT_EQ(fields["Title"], tag.title);
        EXPECT_EQ(fields["Artist"], tag.artist);
        EXPECT_EQ(fields["Album"], tag.album);
        EXPECT_EQ(fields["Year"], tag.year);
        EXPECT_EQ(fields["Comment"], StoredComment(tag));
        EXPECT_EQ(fields["Genre"], std::to_string(tag.genre));
        if (tag.track != 0) {
            EXPECT_EQ(fields["Track"], std::to_string(tag.track));
        } else {
            // Asks for the key itself, since an empty value from [] would not show whether a Track
            // line was printed.
            EXPECT_EQ(fields.count("Track"), 0u) << fields["Track"];
        }
    }
}

TEST_F(TagWrittenByVorlix, ReadBackByGetId3) {
    if (!HavePhpGetId3()) {
        GTEST_SKIP() << "php-getid3 is not installed";
    }
    // The script prints one key=value line per field and takes the path of the MP3 as its
    // argument.
    const std::string script = dir_.File("read.php");
    // Texts as hexadecimal bytes, so that no character set conversion comes between.
    WriteFileText(script,
                  "<?php\n"
                  "require_once('/usr/share/php/getid3/getid3.php');\n"
                  "$g = new getID3; $g->encoding = 'ISO-8859-1'; $g->encoding_id3v1 = 'ISO-8859-1';\n"
                  "$i = $g->analyze($argv[1]); $t = $i['id3v1'];\n"
                  "foreach (array('title', 'artist', 'album', 'year', 'comment') as $k)"
                  " echo $k, '=', bin2hex($t[$k]), \"\\n\";\n"
                  "echo 'track=', isset($t['track_number']) ? $t['track_number'] : 0, \"\\n\";\n"
                  "echo 'genre=', getid3_id3v1::LookupGenreID($t['genre']), \"\\n\";\n");
    for (const TagFields& tag : kWrittenTags) {
        SCOPED_TRACE(tag.name);
        const std::string path = Write(tag);
        std::string output;
        const int status = RunCommand("php " + ShellQuote(script) + " " + ShellQuote(path) + " 2>/dev/null", output);
        ASSERT_EQ(status, 0) << output;
        auto fields = ParseLines(output, "=");
        // Compared as hexadecimal digits on both sides; these contain no "=" or line feed, so
        // splitting the output cannot damage a text.
        EXPECT_EQ(fields["title"], Hex(tag.title));
        EXPECT_EQ(fields["artist"], Hex(tag.artist));
        EXPECT_EQ(fields["album"], Hex(tag.album));
        EXPECT_EQ(fields["year"], Hex(tag.year));
        EXPECT_EQ(fields["comment"], Hex(StoredComment(tag)));
        // No separate case for a missing track is needed here: the script prints 0 then, which is
        // also what the table holds.
        EXPECT_EQ(fields["track"], std::to_string(tag.track));
        EXPECT_EQ(fields["genre"], std::to_string(tag.genre));
    }
}

TEST(TagWrittenByLame, ReadByVorlixAndWrittenBackUnchanged) {
    if (!HaveCommand("lame")) GTEST_SKIP() << "lame is not installed";
    // The name inside each expected record stays empty, as the row has its own. The second row
    // gives neither genre nor track: 255 is expected for the genre, and the 30-character comment
    // leaves no room for a track. That comment can go unquoted because it holds only letters and
    // digits.
    const struct {
        const char* name;
        std::string options;
        TagFields expected;
    } cases[] = {
        {"ID3v1.1 with a track",
         "--tt 'Lame title' --ta 'Lame artist' --tl 'Lame album' --ty 2024 --tc 'Lame comment' --tn 3 --tg 12",
         {"", "Lame title", "Lame artist", "Lame album", "2024", "Lame comment", 12, 3}},
        {"ID3v1.0 with a 30-character comment", "--tt T --tc " + k30, {"", "T", "", "", "", k30, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // With --id3v1-only, lame adds no ID3v2 tag.
        const std::string path = MakeSilentMp3(dir, "lame.mp3", "--id3v1-only " + c.options);
        ASSERT_FALSE(path.empty());
        // Kept from before the write, as the write goes to the same file.
        const Bytes written = ReadFileBytes(path);
        const Id3v1Read read = ReadId3v1Tag(path.c_str());
        ASSERT_TRUE(read);
        // Refers into the read result, which therefore has to stay alive to the end of the case.
        const Id3v1Tag& id3v1Tag = read.tag;
        EXPECT_STREQ(id3v1Tag.title, c.expected.title.c_str());
        EXPECT_STREQ(id3v1Tag.artist, c.expected.artist.c_str());
        EXPECT_STREQ(id3v1Tag.album, c.expected.album.c_str());
        EXPECT_STREQ(id3v1Tag.year, c.expected.year.c_str());
        EXPECT_STREQ(id3v1Tag.comment, c.expected.comment.c_str());
        EXPECT_EQ(id3v1Tag.genre[0], c.expected.genre);
        EXPECT_EQ(id3v1Tag.track, c.expected.track);

        EXPECT_TRUE(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
        // Equal bytes prove two things: the tag was overwritten where it stood, not appended a
        // second time, and every byte that lame put into it came through the record unchanged.
        EXPECT_EQ(ReadFileBytes(path), written);
    }
}

}   // namespace
}   // namespace vorlix
