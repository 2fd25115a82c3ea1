// The tag as an independent Lyrics3 reader (php-getid3) sees it: what vorlix
// writes is read back field for field, and the endings the other tests build
// by the format are read alike by both.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "lyrics3/lyrics3_tag.h"
#include "lyrics3_fixtures.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// Undoes PHP's bin2hex, two digits to a byte, so "6c61" gives "la". A single digit left at the end
// is ignored.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What the peer found: "version", "start" and "end" (tag offsets), and "field:ID" for each field.
std::map<std::string, std::string> PeerRead(const std::string& path) {
    // The script prints one key=value line per item. Field data goes out as hex because lyrics may
    // hold line breaks, which would split a line in the reading loop below. A file without a
    // Lyrics3 tag exits with status 0 and prints nothing.
    static const char kScript[] =
        "require 'getid3/getid3.php';"
        "$g = new getID3; $i = $g->analyze($argv[1]);"
        "if (!isset($i['lyrics3'])) exit(0);"
        "$l = $i['lyrics3'];"
        "echo 'version=', $l['raw']['lyrics3version'], \"\\n\";"
        "echo 'start=', $l['tag_offset_start'], \"\\n\";"
        "echo 'end=', $l['tag_offset_end'], \"\\n\";"
        "foreach ($l['raw'] as $k => $v) {"
        "  if ($k === 'lyrics3version' || $k === 'lyrics3tagsize' || $k === 'unparsed') continue;"
        "  echo 'field:', $k, '=', bin2hex($v), \"\\n\";"
        "}";
    // Stays empty both when the command fails and when the peer finds no tag, so callers check for
    // an empty map before they use at(), which throws on an absent key.
    std::map<std::string, std::string> found;
    std::string output;
    if (RunCommand("php -r " + ShellQuote(kScript) + " " + ShellQuote(path) + " 2>/dev/null", output) != 0)
        return found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The first '=' splits the line.
        const auto at = line.find('=');
        if (at == std::string::npos) continue;
        const std::string key = line.substr(0, at);
        const std::string value = line.substr(at + 1);
        // rfind with position 0 can match only at the start, which makes it a prefix test. Only
        // field values were sent as hex; the version and the offsets are plain numbers.
        found[key] = key.rfind("field:", 0) == 0 ? FromHex(value) : value;
    }
    return found;
}

// Pairs a fresh model with a temporary folder, and skips its tests where the peer is not
// installed.
class Lyrics3Peer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so PeerRead is not called
        // without the peer.
        if (!HavePhpGetId3()) GTEST_SKIP() << "php-getid3 is not installed";
        lyrics3Tag.Reset();
    }
    void TearDown() override { lyrics3Tag.Reset(); }

    void Store(const char* id, const std::string& text) {
        lyrics3Tag.StoreField(id, text.data(), static_cast<std::uint32_t>(text.size()));
    }

    TempDir dir;
    Lyrics3Tag lyrics3Tag;
};

TEST_F(Lyrics3Peer, ReadsWhatVorlixWritesFieldForField) {
    const Bytes audio = PatternBytes(2000);
    const std::string path = dir.File("song.mp3");
    WriteFileBytes(path, audio);
    Store("LYR", "[00:01]first line\r\n[00:05]second line");
    Store("ETT", "A Title");
    Store("AUT", "Someone");
    Store("IND", "10");
    Store("XYZ", "an added field");
    lyrics3Tag.Write(path.c_str());
    // Taken before the ID3v1 tag is added, so it marks where the Lyrics3 tag alone ends.
    const std::size_t tagEnd = ReadFileBytes(path).size();
    WriteFileBytes(path, Concat({ReadFileBytes(path), Id3v1TagBytes("title")}));

    const auto peer = PeerRead(path);
    ASSERT_FALSE(peer.empty()) << "the peer found no Lyrics3 tag";
    EXPECT_EQ(peer.at("version"), "2");
    EXPECT_EQ(peer.at("start"), std::to_string(audio.size()));
    // The peer's end offset names the tag's last byte, not the one after it, hence the minus one.
    EXPECT_EQ(peer.at("end"), std::to_string(tagEnd - 1));
    std::size_t peerFields = 0;
    for (const auto& [key, value] : peer) peerFields += key.rfind("field:", 0) == 0 ? 1 : 0;
    // Equal counts show that the peer has no field beyond the model's; the loop below then shows
    // that none of the model's is absent. Empty built-in fields count too, as they are written
    // with size 00000.
    EXPECT_EQ(peerFields, lyrics3Tag.count);
    for (std::uint32_t i = 0; i < lyrics3Tag.count; ++i) {
        const Lyrics3Field& field = lyrics3Tag.Slot(i);
        const std::string key = std::string("field:") + field.id;
        ASSERT_TRUE(peer.count(key)) << key;
        EXPECT_EQ(peer.at(key), std::string(field.data.get(), field.size)) << key;
    }
}

TEST_F(Lyrics3Peer, BothReadTheFixtureTagsAlike) {
    // The peer looks for a version-1 tag only in files longer than its search window.
    const Bytes audio = PatternBytes(8000);
    const FieldList fields = {{"IND", "11"}, {"LYR", "la la\r\nla"}, {"EAR", "artist"}, {"NEW", "x"}};
    const struct {
        const char* name;
        Bytes tag;
        int version;
    } cases[] = {
        {"v2.mp3", Version2Tag(fields), 2},
        {"v1.mp3", Version1Tag("plain lyrics\r\nline two"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the version-1 case would start with the fields merged from the version-2
        // case.
        lyrics3Tag.Reset();
        const std::string path = dir.File(c.name);
        WriteFileBytes(path, Concat({audio, c.tag, Id3v1TagBytes("t")}));

        const auto peer = PeerRead(path);
        ASSERT_FALSE(peer.empty()) << "the peer found no Lyrics3 tag";
        EXPECT_EQ(peer.at("version"), std::to_string(c.version));
        EXPECT_EQ(peer.at("start"), std::to_string(audio.size()));

        ASSERT_TRUE(lyrics3Tag.Merge(ReadLyrics3Tag(path.c_str())));
        EXPECT_EQ(static_cast<int>(lyrics3Tag.version), c.version);
        // Goes through the peer's fields and not the model's, because the model also holds
        // built-in fields that the tag lacks, such as ETT here.
        for (const auto& [key, value] : peer) {
            if (key.rfind("field:", 0) != 0) continue;
            // Six characters are the length of "field:"; what remains is the ID.
            const Lyrics3Field* field = lyrics3Tag.FindField(key.substr(6).c_str());
            ASSERT_NE(field, nullptr) << key;
            EXPECT_EQ(std::string(field->data.get(), field->size), value) << key;
        }
        // The span the peer gives the tag is the span a removal would strip.
        const std::int64_t tagLength = c.version == 1 ? lyrics3Tag.lyricsLength + 20 : lyrics3Tag.fieldAreaSize + 26;
        // Version 1 adds 20 bytes of markers to the lyrics (11 + 9), version 2 adds 26 to the
        // field area (11 + 6 + 9). The version-2 fixture has fields of 10, 17, 14 and 9 bytes, an
        // area of 50, so its tag is 76 bytes long and ends at offset 8075.
        EXPECT_EQ(std::to_string(audio.size() + tagLength - 1), peer.at("end"));
    }
}

}   // namespace
}   // namespace vorlix
