// Files of known layouts, built from the encoder's own files and tags made
// by hand to their formats' tables: ID3v2.3, ID3v2.4 with a footer, Lyrics3
// v1 with 5000 bytes of text, Lyrics3 v2 with and without ID3v1, APEv2 with
// ID3v1, two encodings end to end. header, info, lyrics and tag of the
// command line must each find what was built.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "support/cli_run.h"

namespace vorlix::testing {
namespace {

// One tag or information frame as it was built, in file order.
struct Built {
    std::string kind;   // as info names it
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Layout {
    std::string name;
    Bytes bytes;
    std::vector<Built> places;
    std::size_t headerAt = 0;      // the first frame's header: where the audio begins
    std::size_t audioFrames = 0;   // information frames not counted
    std::optional<Built> lyrics;   // the Lyrics3 tag, kind "1" or "2"
    std::string lyricsText;        // LYR as the tag holds it
    bool id3v1 = false;
};

void Append(Layout& layout, const std::string& kind, const Bytes& bytes) {
    layout.places.push_back({kind, layout.bytes.size(), bytes.size()});
    layout.bytes.insert(layout.bytes.end(), bytes.begin(), bytes.end());
}

// The encoder's file: its information frame, then its audio frames.
void AppendEncoding(Layout& layout, const CorpusFile& file) {
    const std::size_t info = file.frames.front();
    const char* tag = reinterpret_cast<const char*>(file.bytes.data() + info + 36);
    ASSERT_TRUE(std::memcmp(tag, "Info", 4) == 0 || std::memcmp(tag, "Xing", 4) == 0) << file.name;
    Append(layout, std::string(tag, 4), Bytes(file.bytes.begin() + info, file.bytes.begin() + file.frames[1]));
    layout.bytes.insert(layout.bytes.end(), file.bytes.begin() + file.frames[1], file.bytes.begin() + file.audioEnd);
    layout.audioFrames += file.frames.size() - 1;
}

std::uint8_t Syncsafe(std::size_t size, int shift) { return static_cast<std::uint8_t>(size >> shift & 0x7F); }

// ID3v2.4 with a footer: a TIT2 frame, header and footer with the footer flag.
Bytes Id3v24WithFooter() {
    const std::string title = "\x03" "Layout title";
    Bytes body = BytesOf("TIT2");
    body.insert(body.end(), {0, 0, 0, static_cast<std::uint8_t>(title.size()), 0, 0});
    body.insert(body.end(), title.begin(), title.end());
    const auto edge = [&](const char* marker) {
        Bytes b = BytesOf(marker);
        b.insert(b.end(), {4, 0, 0x10, Syncsafe(body.size(), 21), Syncsafe(body.size(), 14),
                           Syncsafe(body.size(), 7), Syncsafe(body.size(), 0)});
        return b;
    };
    return Concat({edge("ID3"), body, edge("3DI")});
}

void PutLittle32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// APEv2 with header and footer, two text items.
Bytes Ape2Tag() {
    Bytes items;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Title", "Layout title"}, {"Artist", "Me"}}) {
        Bytes item(8, 0);
        PutLittle32(item, 0, static_cast<std::uint32_t>(value.size()));
        items.insert(items.end(), item.begin(), item.end());
        items.insert(items.end(), key.begin(), key.end());
        items.push_back(0);
        items.insert(items.end(), value.begin(), value.end());
    }
    const auto edge = [&](bool header) {
        Bytes b = BytesOf("APETAGEX");
        b.resize(32, 0);
        PutLittle32(b, 8, 2000);
        PutLittle32(b, 12, static_cast<std::uint32_t>(items.size() + 32));
        PutLittle32(b, 16, 2);
        PutLittle32(b, 20, (1u << 31) | (header ? 1u << 29 : 0));
        return b;
    };
    return Concat({edge(true), items, edge(false)});
}

Bytes Lyrics3v1Of(const std::string& text) { return Concat({BytesOf("LYRICSBEGIN"), BytesOf(text), BytesOf("LYRICSEND")}); }

// 5000 bytes of lyrics in lines, none a NUL or a marker.
std::string LongLyrics() {
    std::string text;
    for (int line = 0; text.size() < 5000; ++line) text += "line " + std::to_string(line) + " of the song\r\n";
    text.resize(5000);
    return text;
}

class Layouts : public CorpusTest {
protected:
    std::vector<Layout> Build() const {
        const CorpusFile& cbr = File(kCbr);
        const CorpusFile& cover = File(kCover);
        const Bytes id3v1 = Bytes(File(kId3v1).bytes.end() - 128, File(kId3v1).bytes.end());
        std::vector<Layout> all;
        const auto start = [&all](const std::string& name) -> Layout& {
            all.push_back({});
            all.back().name = name;
            return all.back();
        };
        {
            Layout& l = start("ID3v2.3");
            EXPECT_EQ(cover.bytes[3], 3) << "the encoder writes version 3";
            Append(l, "ID3v2", Bytes(cover.bytes.begin(), cover.bytes.begin() + cover.audioStart));
            l.headerAt = l.bytes.size();
            AppendEncoding(l, cover);
        }
        {
            Layout& l = start("ID3v2.4 with a footer");
            Append(l, "ID3v2", Id3v24WithFooter());
            l.headerAt = l.bytes.size();
            AppendEncoding(l, cbr);
        }
        {
            Layout& l = start("Lyrics3 v1 of 5000 bytes, ID3v1");
            AppendEncoding(l, cbr);
            l.lyricsText = LongLyrics();
            Append(l, "Lyrics3 v1", Lyrics3v1Of(l.lyricsText));
            l.lyrics = Built{"1", l.places.back().offset, l.places.back().size};
            Append(l, "ID3v1", id3v1);
            l.id3v1 = true;
        }
        for (const bool withId3v1 : {true, false}) {
            Layout& l = start(withId3v1 ? "Lyrics3 v2, ID3v1" : "Lyrics3 v2 alone");
            AppendEncoding(l, cbr);
            Append(l, "Lyrics3 v2", Corpus::Lyrics200Tag());
            l.lyrics = Built{"2", l.places.back().offset, l.places.back().size};
            l.lyricsText = "Corpus lyrics, line one\r\nline two";
            if (withId3v1) Append(l, "ID3v1", id3v1);
            l.id3v1 = withId3v1;
        }
        {
            Layout& l = start("APEv2, ID3v1");
            AppendEncoding(l, cbr);
            Append(l, "APE", Ape2Tag());
            Append(l, "ID3v1", id3v1);
            l.id3v1 = true;
        }
        {
            Layout& l = start("two encodings end to end");
            AppendEncoding(l, cbr);
            AppendEncoding(l, File(kVbr));
        }
        return all;
    }

    nlohmann::json Run(const std::string& command, const std::string& path) {
        const CliRun run = RunCliIn(dir.path(), VORLIX_CLI_PATH, "--json " + command + " " + ShellQuote(path));
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }

    TempDir dir;
};

TEST_F(Layouts, HeaderInfoLyricsAndTagFindWhatWasBuilt) {
    for (const Layout& layout : Build()) {
        SCOPED_TRACE(layout.name);
        const std::string path = dir.File("layout.mp3");
        WriteFileBytes(path, layout.bytes);

        const auto header = Run("header", path);
        EXPECT_EQ(header["offset"], layout.headerAt) << "header: the first frame after the leading tag";
        EXPECT_EQ(header["usable"], true);

        const auto info = Run("info", path);
        EXPECT_EQ(info["frames"], layout.audioFrames) << "info: the information frames are no audio";
        ASSERT_EQ(info["tags"].size(), layout.places.size()) << info["tags"].dump();
        for (std::size_t i = 0; i < layout.places.size(); ++i) {
            SCOPED_TRACE(layout.places[i].kind);
            EXPECT_EQ(info["tags"][i]["kind"], layout.places[i].kind);
            EXPECT_EQ(info["tags"][i]["offset"], layout.places[i].offset);
            EXPECT_EQ(info["tags"][i]["size"], layout.places[i].size);
        }

        const auto lyrics = Run("lyrics", path);
        EXPECT_EQ(lyrics["id3v1"], layout.id3v1);
        if (layout.lyrics) {
            EXPECT_EQ(lyrics["version"], std::stoi(layout.lyrics->kind));
            EXPECT_EQ(lyrics["tag"]["offset"], layout.lyrics->offset);
            EXPECT_EQ(lyrics["tag"]["size"], layout.lyrics->size);
            EXPECT_EQ(lyrics["fields"][1]["id"], "LYR");
            EXPECT_EQ(lyrics["fields"][1]["data"], layout.lyricsText);
        } else {
            EXPECT_EQ(lyrics["version"], 0);
            EXPECT_TRUE(lyrics["tag"].is_null());
        }

        const auto tag = Run("tag", path);
        EXPECT_EQ(tag["present"], layout.id3v1);
        if (layout.id3v1) {
            EXPECT_EQ(tag["title"], "Corpus title");
        }
    }
}

TEST_F(Layouts, TheEncodersExtensionIsReadWithItsChecksums) {
    // The encoder writes its extension into the information frame: delay and
    // padding make up the four seconds the noise lasts, and both CRCs hold.
    const CorpusFile& cbr = File(kCbr);
    const auto info = Run("info", cbr.path);
    const auto& frame = info["tags"][0];
    ASSERT_EQ(frame["kind"], "Info");
    const auto& encoder = frame["encoder"];
    ASSERT_TRUE(encoder.is_object()) << frame.dump();
    EXPECT_EQ(encoder["name"].get<std::string>().rfind("LAME", 0), 0u);
    EXPECT_EQ(encoder["tag_crc_matches"], true);
    const std::size_t samples = (cbr.frames.size() - 1) * 1152;
    EXPECT_EQ(samples - encoder["delay"].get<std::size_t>() - encoder["padding"].get<std::size_t>(), 4u * 44100);
    EXPECT_EQ(encoder["music_length"], cbr.audioEnd - cbr.frames.front());
    // The music CRC: the same CRC-16 over the audio frames after the information frame.
    std::uint16_t crc = 0;
    for (std::size_t i = cbr.frames[1]; i < cbr.audioEnd; ++i) {
        crc ^= cbr.bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
    }
    EXPECT_EQ(encoder["music_crc"], crc);
}

}   // namespace
}   // namespace vorlix::testing
