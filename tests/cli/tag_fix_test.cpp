// tag --fix-encoding on a library of tags built byte by byte: real names
// in each encoding, in every ID3v2 version and layout. mutagen, an
// independent reader, reads the texts back as meant; every other frame
// keeps its stored bytes and every byte outside the tag stays as it was; a
// European or UTF-16 tag is not touched at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "cli/mutagen_read.h"
#include "format/id3v2_bytes.h"
#include "format/id3v2_tag.h"
#include "frames/folder_listing.h"
#include "support/cli_run.h"
#include "support/commands.h"
#include "support/test_files.h"
#include "text/cp932_text.h"
#include "text/legacy_names.h"

namespace vorlix::testing {
namespace {

using namespace format::testing;

Bytes Sjis(std::string_view utf8) { return BytesOf(Utf8ToCp932(utf8).bytes); }
Bytes Latin1(std::string_view utf8) {
    Bytes out;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextUtf8Character(utf8, at).value_or(U'?');
        out.push_back(c == 0x2019 ? 0x92 : c == 0x2026 ? 0x85 : c == 0x2013 ? 0x96 : c == 0x201C ? 0x93 : c == 0x201D ? 0x94 : static_cast<std::uint8_t>(c));
    }
    return out;
}

enum class Kind { Japanese, European, Utf8Declared };
enum class Layout { Plain, Unsynchronised, Crc, Compressed, Footer };

struct FileCase {
    std::string name;
    std::uint8_t version;
    Layout layout;
    Kind kind;
    std::map<std::string, std::string> texts;   // by the 2.4 ID, as mutagen gives them: what they mean
};

// The frames of one tag: a title, an artist, an album, a comment, a picture
// with a description, a private frame and an unknown one, in the version's IDs.
Bytes Frames(const FileCase& c, bool compressTitle) {
    const std::uint8_t v = c.version;
    const auto encode = [&](const std::string& text) {
        return c.kind == Kind::Japanese ? Sjis(text) : c.kind == Kind::European ? Latin1(text) : BytesOf(text);
    };
    const auto id = [v](const char* v2, const char* v3) { return v == 2 ? v2 : v3; };
    Bytes title = Concat({{0}, encode(c.texts.at("TIT2"))});
    Bytes titleFrame;
    if (compressTitle) {
        titleFrame = v == 3 ? Frame3("TIT2", Concat({Plain(static_cast<std::uint32_t>(title.size())), Zlib(title)}), 0x80)
                            : Frame4("TIT2", Concat({Syncsafe(static_cast<std::uint32_t>(title.size())), Zlib(title)}), 0x09);
    } else {
        titleFrame = FrameOf(v, id("TT2", "TIT2"), title);
    }
    const Bytes picture = v == 2 ? Concat({{0}, BytesOf("PNG"), {3}, encode(c.texts.at("APIC")), {0}, PatternBytes(300, 5)})
                                 : Concat({{0}, BytesOf("image/png"), {0, 3}, encode(c.texts.at("APIC")), {0}, PatternBytes(300, 5)});
    return Concat({
        FrameOf(v, id("TP1", "TPE1"), Concat({{0}, encode(c.texts.at("TPE1"))})),
        titleFrame,
        FrameOf(v, id("TAL", "TALB"), Concat({{1}, Utf16(u"Best", false, true)})),   // UTF-16: never touched
        FrameOf(v, id("COM", "COMM"), Concat({{0}, BytesOf("jpn"), {0}, encode(c.texts.at("COMM"))})),
        FrameOf(v, id("PIC", "APIC"), picture),
        FrameOf(v, id("XYZ", "PRIV"), Concat({BytesOf("vorlix.test"), {0, 0xFF, 0xE0, 0x00, 0xFF}})),
        FrameOf(v, id("ZZZ", "XABC"), PatternBytes(50, 9)),
    });
}

Bytes TagOf(const FileCase& c) {
    const Bytes frames = Frames(c, c.layout == Layout::Compressed);
    const Bytes padding(64, 0);
    switch (c.layout) {
    case Layout::Plain:
    case Layout::Compressed:
        return Tag(c.version, 0, Concat({frames, padding}));
    case Layout::Unsynchronised:
        return c.version == 4 ? Tag(4, 0x80, Concat({frames, padding}))   // frames without FF E0 need no flag of their own
                              : Tag(c.version, 0x80, Concat({Unsynchronised(frames), padding}));
    case Layout::Crc:
        if (c.version == 3) return Tag(3, 0x40, Concat({Plain(10), {0x80, 0}, Plain(64), Plain(Crc(frames)), frames, padding}));
        {
            Bytes ext{0, 0, 0, 12, 1, 0x20, 5, 0, 0, 0, 0, 0};
            const std::uint64_t crc = Crc(Concat({frames, padding}));
            for (int i = 0; i < 5; ++i) ext[7 + i] = static_cast<std::uint8_t>(crc >> (7 * (4 - i)) & 0x7F);
            return Tag(4, 0x40, Concat({ext, frames, padding}));
        }
    case Layout::Footer: {
        const Bytes body = Concat({frames, padding});
        return Concat({Tag(4, 0x10, body), BytesOf("3DI"), {4, 0, 0x10}, Syncsafe(static_cast<std::uint32_t>(body.size()))});
    }
    }
    return {};
}

Bytes Id3v1() {
    Bytes block = Concat({BytesOf("TAG"), Sjis("夜の歌")});
    block.resize(128, 0);
    return block;
}

// Audio, and the tag where the layout puts it: at the start, or appended before the ID3v1 tag.
Bytes FileOf(const FileCase& c) {
    const Bytes audio = PatternBytes(4000, 3);
    if (c.layout == Layout::Footer) return Concat({audio, TagOf(c), Id3v1()});
    return Concat({TagOf(c), audio, Id3v1()});
}

std::vector<FileCase> Library() {
    std::vector<FileCase> cases;
    const struct {
        std::uint8_t version;
        Layout layout;
        const char* name;
    } layouts[] = {
        {2, Layout::Plain, "v22"},         {2, Layout::Unsynchronised, "v22-unsync"}, {3, Layout::Plain, "v23"},
        {3, Layout::Unsynchronised, "v23-unsync"}, {3, Layout::Crc, "v23-crc"},     {3, Layout::Compressed, "v23-zlib"},
        {4, Layout::Plain, "v24"},         {4, Layout::Unsynchronised, "v24-unsync"}, {4, Layout::Crc, "v24-crc"},
        {4, Layout::Compressed, "v24-zlib"}, {4, Layout::Footer, "v24-appended"},
    };
    std::size_t n = 0;
    for (const auto& l : layouts) {
        for (const Kind kind : {Kind::Japanese, Kind::European, Kind::Utf8Declared}) {
            FileCase c{std::string(l.name) + "-" + std::to_string(static_cast<int>(kind)) + ".mp3", l.version, l.layout, kind, {}};
            const auto pick = [&](std::size_t k) -> std::string {
                if (kind == Kind::European) return std::string(kEuropeanNames[(n * 4 + k) % std::size(kEuropeanNames)]);
                std::size_t at = (n * 4 + k) % std::size(kJapaneseNames);
                while (kJapaneseNames[at].hard) at = (at + 1) % std::size(kJapaneseNames);
                return std::string(kJapaneseNames[at].utf8);
            };
            c.texts = {{"TIT2", pick(0)}, {"TPE1", pick(1)}, {"COMM", pick(2)}, {"APIC", pick(3)}};
            cases.push_back(c);
            ++n;
        }
    }
    return cases;
}

// mutagen's reading of every file in the folder: the texts of its frames by
// the 2.4 ID (COMM and APIC by their text and description).
constexpr char kMutagenTexts[] = R"(    for frame in tag.values():
        if frame.FrameID in ('TIT2', 'TPE1', 'TALB'):
            texts[frame.FrameID] = str(frame)
        elif frame.FrameID == 'COMM':
            texts['COMM'] = frame.text[0]
        elif frame.FrameID == 'APIC':
            texts['APIC'] = frame.desc
)";

std::vector<Bytes> OtherFrames(const Bytes& tag) {
    std::vector<Bytes> frames;
    const auto read = format::ReadId3v2Tag(tag);
    if (!read) return frames;
    for (const auto& f : read->frames) {
        if (f.values.empty() && f.kind != format::Id3v2FrameKind::Picture) {
            frames.emplace_back(tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset),
                                tag.begin() + static_cast<std::ptrdiff_t>(f.storedOffset + f.storedSize));
        }
    }
    return frames;
}

TEST(TagFixEncoding, RewritesMisdeclaredTextsAndNothingElseInEveryVersionAndLayout) {
    TempDir dir;
    const std::vector<FileCase> library = Library();
    for (const FileCase& c : library) WriteFileBytes(dir.File(c.name), FileOf(c));

    // A dry run writes nothing and says what it would do.
    const CliRun dry = RunCliIn(dir.path(), VORLIX_CLI_PATH, "--json tag --fix-encoding --dry-run -r .");
    ASSERT_EQ(dry.status, 0) << dry.err;
    for (const FileCase& c : library) EXPECT_EQ(ReadFileBytes(dir.File(c.name)), FileOf(c)) << c.name;
    // The reports by file, in the order -r lists them (by name).
    const auto byName = [](const std::string& out) {
        std::map<std::string, nlohmann::json> files;
        const nlohmann::json document = nlohmann::json::parse(out);
        for (const nlohmann::json& file : document["files"]) files[file.value("file", "")] = file;
        return files;
    };
    const std::map<std::string, nlohmann::json> planned = byName(dry.out);
    ASSERT_EQ(planned.size(), library.size());

    const CliRun run = RunCliIn(dir.path(), VORLIX_CLI_PATH, "--json tag --fix-encoding -r . -j 3");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, nlohmann::json> report = byName(run.out);

    const nlohmann::json read = MutagenRead(dir.path(), "", kMutagenTexts);
    ASSERT_FALSE(read.empty());

    for (const FileCase& c : library) {
        SCOPED_TRACE(c.name);
        const Bytes before = FileOf(c), after = ReadFileBytes(dir.File(c.name));
        ASSERT_EQ(report.count("./" + c.name), 1u);
        const nlohmann::json& file = report.at("./" + c.name);
        if (c.kind == Kind::European) {
            EXPECT_EQ(after, before) << "a European tag is not touched";
            EXPECT_EQ(file["written"], false);
            EXPECT_TRUE(file["fixed"].empty()) << file;
        } else {
            EXPECT_EQ(file["written"], true) << file;
            EXPECT_EQ(file["fixed"].size(), 4u) << file;   // title, artist, comment, picture
            EXPECT_EQ(planned.at("./" + c.name)["fixed"], file["fixed"]);
        }
        EXPECT_TRUE(file["undecided"].empty()) << file;
        // Outside the tag every byte is as it was: the audio and the ID3v1 tag.
        const Bytes oldTag = TagOf(c);
        const std::size_t grown = after.size() - before.size();
        if (c.layout == Layout::Footer) {
            EXPECT_EQ(Bytes(after.begin(), after.begin() + 4000), Bytes(before.begin(), before.begin() + 4000));
            EXPECT_EQ(Bytes(after.end() - 128, after.end()), Id3v1());
            const Bytes newTag(after.begin() + 4000, after.end() - 128);
            EXPECT_EQ(OtherFrames(newTag), OtherFrames(oldTag));
        } else {
            const std::size_t tagSize = oldTag.size() + grown;
            EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(tagSize), after.end()),
                      Bytes(before.begin() + static_cast<std::ptrdiff_t>(oldTag.size()), before.end()));
            EXPECT_EQ(OtherFrames(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(tagSize))), OtherFrames(oldTag));
            // mutagen reads the texts as meant (it reads tags at the start
            // only, and Latin-1 without CP1252: the European tags, left
            // byte for byte as they were, are not asked).
            if (c.kind == Kind::European) continue;
            const nlohmann::json& texts = read[c.name];
            ASSERT_FALSE(texts.contains("error")) << texts;
            for (const auto& [id, meant] : c.texts) EXPECT_EQ(texts.value(id, std::string("(none)")), meant) << id;
            EXPECT_EQ(texts.value("TALB", ""), "Best");
        }
    }
    // A second run finds nothing more to fix.
    const CliRun again = RunCliIn(dir.path(), VORLIX_CLI_PATH, "tag --fix-encoding -r .");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find(std::to_string(library.size()) + " files: 0 changed, 0 undecided, 0 failed"), std::string::npos) << again.out;
}

TEST(TagFixEncoding, KeepsTheFilesPermissionsAndNamesAnUndecidedText) {
    TempDir dir;
    // 愛 beside a Latin letter alone is undecided; the tag has nothing else.
    const Bytes file = Concat({Tag(3, 0, Frame3("TIT2", Concat({{0}, Sjis("Love愛")}))), PatternBytes(2000)});
    WriteFileBytes(dir.File("u.mp3"), file);
    const CliRun run = RunCliIn(dir.path(), VORLIX_CLI_PATH, "--json tag --fix-encoding u.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["written"], false);
    ASSERT_EQ(report["undecided"].size(), 1u);
    EXPECT_EQ(report["undecided"][0]["id"], "TIT2");
    EXPECT_EQ(ReadFileBytes(dir.File("u.mp3")), file);

    // Told it is code page 932, it is fixed; the file keeps its mode.
    std::filesystem::permissions(dir.File("u.mp3"), std::filesystem::perms(0640));
    ASSERT_EQ(RunCliIn(dir.path(), VORLIX_CLI_PATH, "tag --fix-encoding --assume cp932 u.mp3").status, 0);
    EXPECT_EQ(std::filesystem::status(dir.File("u.mp3")).permissions(), std::filesystem::perms(0640));
    const auto read = format::ReadId3v2Tag(ReadFileBytes(dir.File("u.mp3")));
    ASSERT_TRUE(read && read->frames.size() == 1);
    EXPECT_EQ(format::DecodeId3v2Text(read->frames[0].values.at(0)).utf8, "Love愛");
}

// Ctrl-C in a run over a library, four files at a time: the files being
// written are finished and no other is begun, so that each file is either
// as it was or as a whole run makes it, and nothing of the run (lock file,
// journal, intent record, temporary) is left beside them. strace raises the
// signal as a call of one of the workers returns: at any point a Ctrl-C
// could come. Half the files have room in their tag (written in place,
// journaled), half have none (a new file takes the name).
TEST(TagWrites, AnInterruptOfManyFilesLeavesEachOldOrNewAndNothingBesideThem) {
    std::string probe;
    if (RunCommand("strace -f -qq -o /dev/null true 2>/dev/null", probe) != 0) GTEST_SKIP() << "strace cannot trace here";
    TempDir dir;
    const Bytes title = Frame3("TIT2", Concat({{0}, Sjis("タイトル")}));
    Listing old;
    for (int i = 0; i < 8; ++i) {
        const Bytes padding(i % 2 == 0 ? 200 : 0, 0);
        old["f" + std::to_string(i) + ".mp3"] = Concat({Tag(3, 0, Concat({title, padding})), PatternBytes(3000)});
    }
    const auto fresh = [&] {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        for (const auto& [name, bytes] : old) WriteFileBytes(dir.File(name), bytes);
    };
    // strace counts the calls of each worker apart. Every file's work
    // writes, flushes and removes (its journal or its temporary, its lock
    // file), and one worker at least has two files: the second call of these
    // comes in every run, wherever the files go. A new file is renamed.
    struct Point {
        const char* call;
        int when;
        int signal;
    };
    const Point points[] = {
        {"write", 1, SIGINT},  {"write", 2, SIGTERM}, {"fsync", 1, SIGINT}, {"fsync", 2, SIGHUP},
        {"unlink", 1, SIGINT}, {"unlink", 2, SIGINT}, {"rename", 1, SIGINT},
    };
    for (const char* command : {"tag --fix-encoding -j 4 .", "tag --v2 --artist Someone -j 4 ."}) {
        std::string arguments = command;
        arguments.replace(arguments.size() - 1, 1, "-r .");
        fresh();
        ASSERT_EQ(RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments).status, 0) << arguments;
        const Listing whole = ListingOf(dir.path());
        ASSERT_EQ(whole.size(), old.size()) << Names(whole);
        for (const Point& point : points) {
            SCOPED_TRACE(::testing::Message() << arguments << ": signal " << point.signal << " at " << point.call
                                              << " " << point.when);
            fresh();
            const CliRun run = RunCliIn(dir.path(), "strace",
                                        std::string("-f -qq -o /dev/null -e inject=") + point.call + ":signal=" +
                                            std::to_string(point.signal) + ":when=" + std::to_string(point.when) +
                                            " " + ShellQuote(VORLIX_CLI_PATH) + " " + arguments);
            EXPECT_EQ(run.status, 128 + point.signal) << "the signal's usual end: " << run.err;
            const Listing after = ListingOf(dir.path());
            EXPECT_EQ(after.size(), old.size()) << "nothing of the run is left: " << Names(after);
            for (const auto& [name, bytes] : after) {
                ASSERT_EQ(old.count(name), 1u) << name;
                EXPECT_TRUE(bytes == old.at(name) || bytes == whole.at(name)) << name << " is neither old nor new";
            }
            // The next run finishes the library.
            EXPECT_EQ(RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments).status, 0);
            EXPECT_EQ(ListingOf(dir.path()), whole);
        }
    }
}

}   // namespace
}   // namespace vorlix::testing
