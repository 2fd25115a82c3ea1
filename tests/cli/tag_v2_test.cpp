// tag --v2 and lyrics --to-uslt on tags built byte by byte in every version
// and layout: mutagen, an independent reader, reads the fields set; every
// other frame keeps its stored bytes and every byte outside the tag stays
// as it was; a tag that keeps its size is written in place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "base/rewrite_lock.h"
#include "cli/mutagen_read.h"
#include "format/id3v2_bytes.h"
#include "format/id3v2_tag.h"
#include "support/cli_run.h"
#include "support/commands.h"
#include "support/test_files.h"
#include "text/cp932_text.h"

namespace vorlix::testing {
namespace {

using namespace format::testing;

enum class Layout { None, Plain, Unsynchronised, Crc, Footer };

struct SetCase {
    const char* name;
    std::uint8_t version;   // of the tag there is, or of the new one
    Layout layout;
    std::size_t padding;    // room enough for the fields set: written in place
};

// Frames the setters must leave as they are (a comment with a description,
// a picture, a private frame), and some they replace: a Latin-1 title, two
// artists, a comment without a description.
Bytes Frames(std::uint8_t v) {
    const auto id = [v](const char* v2, const char* v3) { return v == 2 ? v2 : v3; };
    const Bytes picture = v == 2 ? Concat({{0}, BytesOf("PNG"), {3, 0}, PatternBytes(300, 5)})
                                 : Concat({{0}, BytesOf("image/png"), {0, 3, 0}, PatternBytes(300, 5)});
    return Concat({
        FrameOf(v, id("TT2", "TIT2"), Concat({{0}, BytesOf("Old title")})),
        FrameOf(v, id("COM", "COMM"), Concat({{0}, BytesOf("eng"), BytesOf("iTunNORM"), {0}, BytesOf(" 0000 0001")})),
        FrameOf(v, id("TP1", "TPE1"), Concat({{0}, BytesOf("First")})),
        FrameOf(v, id("PIC", "APIC"), picture),
        FrameOf(v, id("COM", "COMM"), Concat({{0}, BytesOf("eng"), {0}, BytesOf("old comment")})),
        FrameOf(v, id("XYZ", "PRIV"), Concat({BytesOf("vorlix.test"), {0, 0xFF, 0xE0, 0x00, 0xFF}})),
        FrameOf(v, id("TP1", "TPE1"), Concat({{0}, BytesOf("Second")})),
    });
}

Bytes TagOf(const SetCase& c) {
    const std::uint8_t v = c.version;
    const Bytes frames = Frames(v), padding(c.padding, 0);
    switch (c.layout) {
    case Layout::None:
        return {};
    case Layout::Plain:
        return Tag(v, 0, Concat({frames, padding}));
    case Layout::Unsynchronised:
        return v == 4 ? Tag(4, 0x80, Concat({frames, padding})) : Tag(v, 0x80, Concat({Unsynchronised(frames), padding}));
    case Layout::Crc:
        return Tag(3, 0x40, Concat({Plain(10), {0x80, 0}, Plain(static_cast<std::uint32_t>(c.padding)), Plain(Crc(frames)), frames, padding}));
    case Layout::Footer: {
        const Bytes body = Concat({frames, padding});
        return Concat({Tag(4, 0x10, body), BytesOf("3DI"), {4, 0, 0x10}, Syncsafe(static_cast<std::uint32_t>(body.size()))});
    }
    }
    return {};
}

Bytes Id3v1() {
    Bytes block = Concat({BytesOf("TAG"), BytesOf(Utf8ToCp932("夜の歌").bytes)});
    block.resize(128, 0);
    return block;
}

constexpr std::size_t kAudio = 4000;

Bytes FileOf(const SetCase& c) {
    const Bytes audio = PatternBytes(kAudio, 3);
    if (c.layout == Layout::Footer) return Concat({audio, TagOf(c), Id3v1()});
    return Concat({TagOf(c), audio, Id3v1()});
}

constexpr SetCase kCases[] = {
    {"none.mp3", 4, Layout::None, 0},
    {"none-v23.mp3", 3, Layout::None, 0},
    {"v22.mp3", 2, Layout::Plain, 0},
    {"v22-unsync-room.mp3", 2, Layout::Unsynchronised, 600},
    {"v23.mp3", 3, Layout::Plain, 0},
    {"v23-room.mp3", 3, Layout::Plain, 600},
    {"v23-unsync.mp3", 3, Layout::Unsynchronised, 0},
    {"v23-crc-room.mp3", 3, Layout::Crc, 600},
    {"v24.mp3", 4, Layout::Plain, 0},
    {"v24-room.mp3", 4, Layout::Plain, 600},
    {"v24-unsync.mp3", 4, Layout::Unsynchronised, 0},
    {"v24-appended-room.mp3", 4, Layout::Footer, 600},
};

// The fields set, and how mutagen reads them back (by the IDs of 2.3 for 2.2
// and 2.3 tags, which it reads with their 2.3 names; the 2.4 IDs for 2.4).
constexpr char kSetArguments[] = "--title 夜の歌 --artist 'Ünïcödé Artist' --album 'Best 𝄞' --year 2003-04-05 "
                                 "--comment コメント --track 3/12 --genre J-Pop";
std::map<std::string, std::string> Expected(std::uint8_t version) {
    return {{"TIT2", "夜の歌"},
            {"TPE1", "Ünïcödé Artist"},
            {"TALB", "Best 𝄞"},
            {version == 4 ? "TDRC" : "TYER", version == 4 ? "2003-04-05" : "2003"},
            {"COMM:und:", "コメント"},
            {"COMM:eng:iTunNORM", " 0000 0001"},
            {"TRCK", "3/12"},
            {"TCON", "J-Pop"}};
}

// mutagen's reading of every file in the folder, without its conversion to
// 2.4 and without the ID3v1 tag's fields it would take in: the texts by
// frame ID (comments and lyrics by language and description too), the
// version, and how many of each other frame.
constexpr char kMutagenTexts[] = R"(    texts['version'] = '2.%d' % tag.version[1]
    for frame in tag.values():
        if frame.FrameID in ('COMM', 'USLT'):
            texts['%s:%s:%s' % (frame.FrameID, frame.lang, frame.desc)] = frame.text if frame.FrameID == 'USLT' else frame.text[0]
        elif frame.FrameID.startswith('T'):
            texts[frame.FrameID] = '/'.join(frame.text) if frame.FrameID == 'TPE1' else str(frame)
        else:
            texts[frame.FrameID] = texts.get(frame.FrameID, 0) + 1
)";

nlohmann::json Mutagen(const TempDir& dir) { return MutagenRead(dir.path(), ", translate=False, load_v1=False", kMutagenTexts); }

// The stored bytes of the frames a setter leaves alone: everything but the
// text frames and the comments without a description.
std::vector<Bytes> KeptFrames(const Bytes& tag) {
    std::vector<Bytes> frames;
    const auto read = format::ReadId3v2Tag(tag);
    if (!read) return frames;
    for (const auto& f : read->frames) {
        const bool comment = f.kind == format::Id3v2FrameKind::Comment;
        if (f.kind == format::Id3v2FrameKind::Text || (comment && format::DecodeId3v2Text(f.description).utf8.empty())) continue;
        frames.emplace_back(tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset),
                            tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset + f.storedSize));
    }
    return frames;
}

// The texts of a tag by our own reader, for the appended tag mutagen does not read.
std::map<std::string, std::string> OwnTexts(const Bytes& tag) {
    std::map<std::string, std::string> texts;
    const auto read = format::ReadId3v2Tag(tag);
    if (!read) return texts;
    for (const auto& f : read->frames) {
        if (f.values.empty()) continue;
        std::string key = f.id;
        if (f.kind == format::Id3v2FrameKind::Comment) key += ":" + f.language + ":" + format::DecodeId3v2Text(f.description).utf8;
        texts[key] = format::DecodeId3v2Text(f.values[0]).utf8;
    }
    return texts;
}

TEST(TagV2, SetsEveryFieldInEveryVersionAndLayoutAndKeepsEveryOtherByte) {
    TempDir dir;
    for (const SetCase& c : kCases) WriteFileBytes(dir.File(c.name), FileOf(c));
    const auto run = [&](const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); };

    // A dry run writes nothing, and says what it would set.
    const CliRun dry = run(std::string("--json tag --v2 --dry-run ") + kSetArguments + " -r .");
    ASSERT_EQ(dry.status, 0) << dry.err;
    for (const SetCase& c : kCases) EXPECT_EQ(ReadFileBytes(dir.File(c.name)), FileOf(c)) << c.name;
    EXPECT_EQ(nlohmann::json::parse(dry.out)["files"][0]["set"].size(), 7u) << dry.out;
    EXPECT_FALSE(std::filesystem::exists(dir.File(".vorlix-lock-none.mp3")));

    // Files without a tag get 2.4, or 2.3 when asked.
    ASSERT_EQ(run(std::string("tag --v2 ") + kSetArguments + " none.mp3").status, 0);
    ASSERT_EQ(run(std::string("tag --v2 --v2-version 2.3 ") + kSetArguments + " none-v23.mp3").status, 0);
    const CliRun set = run(std::string("--json tag --v2 -j 3 ") + kSetArguments + " -r .");
    ASSERT_EQ(set.status, 0) << set.err;
    std::map<std::string, nlohmann::json> reports;
    const nlohmann::json document = nlohmann::json::parse(set.out);
    for (const nlohmann::json& file : document["files"]) reports[file.value("file", "")] = file;
    const nlohmann::json read = Mutagen(dir);

    for (const SetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes before = FileOf(c), after = ReadFileBytes(dir.File(c.name));
        const Bytes oldTag = TagOf(c);
        ASSERT_EQ(reports.count("./" + std::string(c.name)), 1u);
        const nlohmann::json& report = reports.at("./" + std::string(c.name));
        EXPECT_EQ(report["version"], "2." + std::to_string(c.version)) << report;
        // The files set alone before are set again to the same: nothing changes.
        EXPECT_EQ(report["written"], c.layout != Layout::None) << report;
        if (c.padding > 0) {
            EXPECT_EQ(after.size(), before.size()) << "the fields fit the padding: written in place";
        }
        std::map<std::string, std::string> expected = Expected(c.version);
        if (c.layout == Layout::None) expected.erase("COMM:eng:iTunNORM");
        if (c.layout == Layout::Footer) {
            // The audio and the ID3v1 tag around the appended tag are as they were.
            ASSERT_GE(after.size(), kAudio + 128);
            EXPECT_EQ(Bytes(after.begin(), after.begin() + kAudio), Bytes(before.begin(), before.begin() + kAudio));
            EXPECT_EQ(Bytes(after.end() - 128, after.end()), Id3v1());
            const Bytes newTag(after.begin() + kAudio, after.end() - 128);
            EXPECT_EQ(KeptFrames(newTag), KeptFrames(oldTag));
            std::map<std::string, std::string> own = OwnTexts(newTag);
            for (const auto& [id, text] : expected) EXPECT_EQ(own[id], text) << id;
            EXPECT_EQ(own.size(), expected.size());
            continue;
        }
        const std::size_t tagSize = after.size() - (before.size() - oldTag.size());
        EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(tagSize), after.end()),
                  Bytes(before.begin() + static_cast<std::ptrdiff_t>(oldTag.size()), before.end()));
        EXPECT_EQ(KeptFrames(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(tagSize))), KeptFrames(oldTag));
        const nlohmann::json& texts = read[c.name];
        ASSERT_FALSE(texts.contains("error")) << texts;
        EXPECT_EQ(texts["version"], "2." + std::to_string(c.version));
        for (const auto& [id, text] : expected) EXPECT_EQ(texts.value(id, std::string("(none)")), text) << id;
        // One artist for two frames, the comment in place of the old one,
        // and the picture and the private frame still there.
        EXPECT_FALSE(texts.contains("COMM:eng:")) << texts;
        if (c.layout != Layout::None) {
            EXPECT_EQ(texts.value("APIC", 0), 1) << texts;
            EXPECT_EQ(texts.value("PRIV", 0), c.version == 2 ? 0 : 1) << texts;   // mutagen knows no 2.2 private frame
        }
    }
    // Set again, nothing changes.
    const CliRun again = run(std::string("tag --v2 ") + kSetArguments + " -r .");
    EXPECT_NE(again.out.find(std::to_string(std::size(kCases)) + " files: 0 changed, 0 failed"), std::string::npos) << again.out;
}

TEST(TagV2, TakesFramesOutAndRefusesWhatTheVersionCannotHold) {
    TempDir dir;
    const auto run = [&](const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); };
    const SetCase v23{"a.mp3", 3, Layout::Plain, 100};
    WriteFileBytes(dir.File("a.mp3"), FileOf(v23));

    // An empty text, and track 0, take the frames out; in place, as they fit.
    const CliRun removed = run("--json tag --v2 --artist '' --title '' --track 0 --comment '' a.mp3");
    ASSERT_EQ(removed.status, 0) << removed.err;
    const nlohmann::json report = nlohmann::json::parse(removed.out);
    EXPECT_EQ(report["removed"], (nlohmann::json{"TIT2", "TPE1", "COMM"})) << report;   // no TRCK to take out
    EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")).size(), FileOf(v23).size());
    const nlohmann::json texts = Mutagen(dir)["a.mp3"];
    EXPECT_EQ(texts, (nlohmann::json{{"version", "2.3"}, {"COMM:eng:iTunNORM", " 0000 0001"}, {"APIC", 1}, {"PRIV", 1}}));

    // 2.3 holds a year of four digits; a genre number is the genre file's name.
    const Bytes kept = ReadFileBytes(dir.File("a.mp3"));
    const struct {
        const char* arguments;
        int status;
    } refused[] = {
        {"tag --v2 --year 'May 2003' a.mp3", 1},
        {"tag --v2 --year 20031 a.mp3", 1},
        {"tag --v2 --track 3/x a.mp3", 2},
        {"tag --v2 --track -1 a.mp3", 2},
        {"tag --v2 --v2-version 2.2 --title x a.mp3", 2},
        {"tag --v2 a.mp3", 2},
        {"tag --v2 --fix-encoding a.mp3", 2},
        {"tag --v2 --title x -", 2},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.arguments);
        const CliRun refusal = run(r.arguments);
        EXPECT_EQ(refusal.status, r.status) << refusal.out;
        EXPECT_FALSE(refusal.err.empty());
        EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), kept);
    }
    ASSERT_EQ(run("tag --v2 --genre 17 --year 1999 a.mp3").status, 0);
    const nlohmann::json genre = Mutagen(dir)["a.mp3"];
    EXPECT_EQ(genre.value("TCON", ""), "Rock");
    EXPECT_EQ(genre.value("TYER", ""), "1999");
}

// A tag that needs more room is written into a new file: a write of it
// that does not land (short under a file-size limit, SIGXFSZ ignored) is
// told as the file's failure, the file left as it was and no new file kept.
TEST(TagV2, ANewFileThatCannotBeWrittenFailsTheFileAndKeepsIt) {
    TempDir dir;
    const SetCase c{"a.mp3", 3, Layout::Plain, 0};
    const Bytes original = FileOf(c);
    WriteFileBytes(dir.File("a.mp3"), original);
    const auto limited = [&](const std::string& arguments) {
        return RunCliIn(dir.path(), "sh", "-c \"trap '' XFSZ; exec prlimit --fsize=" + std::to_string(original.size() / 2) +
                                              " '" + VORLIX_CLI_PATH + "' " + arguments + "\"");
    };
    const std::string title = std::string(600, 'x');
    const CliRun text = limited("tag --v2 --title " + title + " a.mp3");
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_EQ(text.err, "vorlix-cli: a.mp3: the new file cannot be written: File too large\n");
    const CliRun json = limited("--json tag --v2 --title " + title + " a.mp3");
    EXPECT_EQ(json.status, 1);
    const nlohmann::json error = nlohmann::json::parse(json.out)["error"];
    EXPECT_EQ(error, (nlohmann::json{{"file", "a.mp3"}, {"reason", "the new file cannot be written: File too large"}}));
    EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), original);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.mp3"});
}

// A lock file that cannot be made (its name taken by a folder) refuses every
// writing command before it reads, in the command's words with the system's
// reason; a dry run, which only reads, goes on without the lock.
TEST(TagV2, ALockThatCannotBeMadeRefusesEachWriterAndNoReader) {
    TempDir dir;
    const Bytes original = FileOf(SetCase{"a.mp3", 3, Layout::Plain, 0});
    WriteFileBytes(dir.File("a.mp3"), original);
    std::filesystem::create_directory(LockNameFor(dir.File("a.mp3").c_str()));
    const std::string refusal = "cannot be locked for writing: Is a directory; nothing was changed";
    for (const char* writer : {"tag --v2 --title T a.mp3", "tag --fix-encoding a.mp3", "tag --title T a.mp3",
                               "lyrics --set LYR words a.mp3"}) {
        SCOPED_TRACE(writer);
        const CliRun text = RunCliIn(dir.path(), VORLIX_CLI_PATH, writer);
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.err, "vorlix-cli: a.mp3: " + refusal + "\n");
        const CliRun json = RunCliIn(dir.path(), VORLIX_CLI_PATH, std::string("--json ") + writer);
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(nlohmann::json::parse(json.out)["error"], (nlohmann::json{{"file", "a.mp3"}, {"reason", refusal}}));
        EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), original);
    }
    const CliRun reader = RunCliIn(dir.path(), VORLIX_CLI_PATH, "tag --fix-encoding --dry-run a.mp3");
    EXPECT_EQ(reader.status, 0) << reader.err;
    EXPECT_EQ(reader.err, "");
}

TEST(LyricsToUslt, CopiesTheLyrics3LyricsIntoAUsltFrame) {
    TempDir dir;
    const auto run = [&](const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); };
    const SetCase v24{"a.mp3", 4, Layout::Plain, 0};
    WriteFileBytes(dir.File("a.mp3"), Concat({TagOf(v24), PatternBytes(kAudio, 3)}));
    WriteFileBytes(dir.File("none.mp3"), PatternBytes(kAudio, 3));
    WriteFileBytes(dir.File("plain.mp3"), PatternBytes(kAudio, 3));
    // Lyrics in code page 932, lines ended by CR LF as Lyrics3 ends them.
    WriteFileBytes(dir.File("words.txt"), BytesOf("[00:01]夜の歌\r\n[00:05]二行目"));
    ASSERT_EQ(run("lyrics a.mp3 --set-file LYR words.txt").status, 0);
    ASSERT_EQ(run("lyrics none.mp3 --set LYR 'la la'").status, 0);
    const Bytes withLyrics = ReadFileBytes(dir.File("a.mp3"));

    ASSERT_EQ(run("lyrics --to-uslt --dry-run a.mp3").status, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), withLyrics);
    const CliRun copied = run("--json lyrics --to-uslt --v2-version 2.3 a.mp3 none.mp3 plain.mp3");
    ASSERT_EQ(copied.status, 0) << copied.err;
    const nlohmann::json files = nlohmann::json::parse(copied.out)["files"];
    ASSERT_EQ(files.size(), 3u) << files;
    EXPECT_EQ(files[0]["set"], (nlohmann::json{{{"id", "USLT"}, {"text", "[00:01]夜の歌\n[00:05]二行目"}}}));
    EXPECT_EQ(files[2]["written"], false);   // no lyrics to copy

    const nlohmann::json read = Mutagen(dir);
    EXPECT_EQ(read["a.mp3"].value("USLT:und:", ""), "[00:01]夜の歌\n[00:05]二行目");
    EXPECT_EQ(read["a.mp3"]["version"], "2.4");   // the tag keeps its version
    EXPECT_EQ(read["none.mp3"].value("USLT:und:", ""), "la la");
    EXPECT_EQ(read["none.mp3"]["version"], "2.3");
    EXPECT_TRUE(read["plain.mp3"].contains("error"));   // still no tag
    // The Lyrics3 tag is still there, and the audio before it.
    const Bytes after = ReadFileBytes(dir.File("a.mp3"));
    EXPECT_EQ(Bytes(after.end() - static_cast<std::ptrdiff_t>(withLyrics.size() - TagOf(v24).size()), after.end()),
              Bytes(withLyrics.begin() + static_cast<std::ptrdiff_t>(TagOf(v24).size()), withLyrics.end()));
    EXPECT_EQ(run("lyrics --to-uslt --set LYR x a.mp3").status, 2);
}

}   // namespace
}   // namespace vorlix::testing
