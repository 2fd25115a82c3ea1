// Where vorlix-cli's outputs land and when it replaces a file: every writing
// command against a name that exists, --force, -d, --name, --dry-run and -.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frames/frame_bytes.h"
#include "support/cli_run.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

using Listing = std::map<std::string, Bytes>;

// Every file under folder (its subfolders' files by relative path), hidden ones included.
Listing ListingOf(const std::filesystem::path& folder) {
    Listing listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            listing[std::filesystem::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
        }
    }
    return listing;
}

class CliPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir.File("song.mp3"), CbrFrames(60));
        WriteFileBytes(dir.File("other.mp3"), CbrFrames(30, 9));
        before = ListingOf(dir.path());
    }
    CliRun Cmd(const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); }
    // What the run added to the folder.
    Listing Made() {
        Listing made;
        for (auto& [name, bytes] : ListingOf(dir.path())) {
            if (before.count(name) == 0) made[name] = bytes;
        }
        return made;
    }
    void Clear() {
        for (const auto& [name, bytes] : Made()) std::filesystem::remove(dir.path() / name);
        std::filesystem::remove_all(dir.path() / "out");
    }

    TempDir dir;
    Listing before;
};

struct Writer {
    const char* command;            // with {} where the placement options go
    std::vector<const char*> made;  // what a run in a clean folder makes
    bool one = false;               // one output: takes -o -
};

const Writer kWriters[] = {
    {"split --size 9000 {} song.mp3", {"song-0001.mp3", "song-0002.mp3", "song-0003.mp3"}},
    {"split --sync --size 9000 {} song.mp3 other.mp3", {"song-0001.mp3", "song-0002.mp3", "song-0003.mp3", "other-0004.mp3", "other-0005.mp3"}},
    {"split --frames --size 9000 {} song.mp3", {"song-0001.mp3", "song-0002.mp3", "song-0003.mp3"}},
    {"extract --start 100 --size 5000 {} song.mp3", {"song-0001.mp3"}, true},
    {"extract --frames --start 100 --size 5000 {} song.mp3", {"song-0001.mp3"}, true},
    {"cut --whole 60 --from 10 --to 20 {} song.mp3", {"song-10.mp3"}, true},
    {"cut --frames --from 0.1 --to 0.5 {} song.mp3", {"song-0001.mp3"}, true},
    {"join -o joined.mp3 {} song.mp3 other.mp3", {"joined.mp3"}},
    {"join --frames -o joined.mp3 {} song.mp3 other.mp3", {"joined.mp3"}},
};

std::string With(const char* command, const std::string& options) {
    std::string text = command;
    return text.replace(text.find("{}"), 2, options);
}

TEST_F(CliPlacement, NoWriterReplacesAFileUnlessAsked) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.command);
        const CliRun clean = Cmd(With(writer.command, ""));
        ASSERT_EQ(clean.status, 0) << clean.err;
        const Listing made = Made();
        ASSERT_EQ(made.size(), writer.made.size()) << clean.out;
        for (const char* name : writer.made) EXPECT_EQ(made.count(name), 1u) << name;

        // Every made name but the last holds another file: each is named, and nothing changes.
        Clear();
        for (std::size_t i = 0; i + 1 < writer.made.size() || i == 0; ++i) {
            WriteFileBytes(dir.File(writer.made[i]), BytesOf("earlier"));
        }
        const Listing planted = ListingOf(dir.path());
        const CliRun refused = Cmd(With(writer.command, ""));
        EXPECT_EQ(refused.status, 1);
        for (std::size_t i = 0; i + 1 < writer.made.size() || i == 0; ++i) {
            EXPECT_NE(refused.err.find(std::string(writer.made[i]) + ": exists"), std::string::npos) << refused.err;
        }
        EXPECT_EQ(ListingOf(dir.path()), planted) << "nothing written, no temporary left";

        // A dry run says what it would replace and leaves everything as it was.
        const CliRun dry = Cmd(With(writer.command, "--force --dry-run"));
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_NE(dry.out.find(std::string("would replace ") + writer.made[0]), std::string::npos) << dry.out;
        EXPECT_EQ(ListingOf(dir.path()), planted);

        // --force replaces them: the same files as a clean run.
        const CliRun forced = Cmd(With(writer.command, "-f"));
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(Made(), made);
        Clear();

        // A dry run in a clean folder makes nothing.
        const CliRun fresh = Cmd(With(writer.command, "--dry-run"));
        EXPECT_EQ(fresh.status, 0) << fresh.err;
        EXPECT_NE(fresh.out.find(std::string("would create ") + writer.made.back()), std::string::npos) << fresh.out;
        EXPECT_TRUE(Made().empty());

        if (!writer.one) continue;
        // -o - gives standard output the very bytes of the piece.
        const CliRun piped = Cmd(With(writer.command, "-o -"));
        EXPECT_EQ(piped.status, 0) << piped.err;
        const Bytes& piece = made.begin()->second;
        EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), piece);
        EXPECT_TRUE(Made().empty()) << "no file, no temporary";
        // And -o a name gives it that name.
        EXPECT_EQ(Cmd(With(writer.command, "-o piece.mp3")).status, 0);
        EXPECT_EQ(Made(), (Listing{{"piece.mp3", piece}}));
        Clear();
    }
}

TEST_F(CliPlacement, PiecesGoToTheFolderAndTheNamesAsked) {
    struct Case {
        const char* command;
        const char* options;
        std::vector<std::string> made;
    };
    const std::string out = "out/";
    const Case cases[] = {
        {"split --size 9000 {} song.mp3", "-d out", {out + "song-0001.mp3", out + "song-0002.mp3", out + "song-0003.mp3"}},
        {"split --size 20000 {} song.mp3", "-d out --name '{stem} {n:2}'", {out + "song 01.mp3", out + "song 02.mp3"}},
        {"split --size 20000 {} song.mp3", "--name 'p{n:1}.{ext}x'", {"p1.mp3x", "p2.mp3x"}},
        {"split --frames --size 9000 {} song.mp3", "--output-dir out/deeper --name '{n:1} {start}'",
         {out + "deeper/1 00-00-00.000.mp3", out + "deeper/2 00-00-00.522.mp3", out + "deeper/3 00-00-01.045.mp3"}},
        {"extract --frames --start 0 --size 5000 {} song.mp3", "--name 'a:b {end}'", {"a_b 00-00-00.261.mp3"}},
        {"cut --whole 60 --from 10 --to 20 {} song.mp3", "-d out", {out + "song-10.mp3"}},
        {"split --exact --cue album.cue {} song.mp3", "", {"01 One_ Start.mp3", "02 Two.mp3"}},
        {"split --exact --cue album.cue {} song.mp3", "-d out --name '{track} - {performer} - {title} ({album})'",
         {out + "01 - Band - One_ Start (Record).mp3", out + "02 - Band - Two (Record).mp3"}},
    };
    WriteFileBytes(dir.File("album.cue"), BytesOf("PERFORMER \"Band\"\nTITLE \"Record\"\nFILE \"song.mp3\" MP3\n"
                                                  "  TRACK 01 AUDIO\n    TITLE \"One: Start\"\n    INDEX 01 00:00:00\n"
                                                  "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:40\n"));
    before = ListingOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(With(c.command, c.options));
        const CliRun run = Cmd(With(c.command, c.options));
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> made;
        for (const auto& [name, bytes] : Made()) made.push_back(name);
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.made) << run.out;
        Clear();
    }
}

TEST_F(CliPlacement, ATemplateThatCannotNameEveryPieceApartIsAUsageError) {
    const char* const cases[] = {
        "split --size 9000 --name x song.mp3",               // every piece one name
        "split --size 9000 --name '{stem}' song.mp3 other.mp3",
        "split --size 9000 --name '{n}{start}' song.mp3",    // the byte mode has no times
        "split --frames --size 9000 --name '{title}{n}' song.mp3",   // no CUE sheet
        "split --frames --size 9000 --name 'a/{n}' song.mp3",        // a folder goes with -d
        "split --frames --size 9000 --name '{nope}' song.mp3",
        "split --frames --size 9000 --name '{n' song.mp3",
        "cut --frames --from 0 --to 1 -o x.mp3 -d out song.mp3",
        "split --size 9000 -",                                // standard input has no offsets
        "join -o x.mp3 song.mp3 -",
        "join -o song.mp3 other.mp3 song.mp3",                // the output is an input
        "join --force -o song.mp3 other.mp3 song.mp3",
        "split --exact --cue album.cue --name '{album}' song.mp3",   // every track one name
        // Pieces whose starts lie within one millisecond: two of one name.
        "split --exact --every 0.0004 --name 'x{start}.{ext}' other.mp3",
        // A piece would take an input's name: the window program skips it,
        // the command line refuses the run (without --force the name exists).
        "split --force --size 9000 song.mp3 song-0002.mp3",
        "--json extract --start 0 --size 100 -o - song.mp3",  // the audio and the document on one stream
    };
    WriteFileBytes(dir.File("song-0002.mp3"), CbrFrames(3));
    WriteFileBytes(dir.File("album.cue"), BytesOf("TITLE \"Record\"\nFILE \"song.mp3\" MP3\n  TRACK 01 AUDIO\n"
                                                  "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n"));
    before = ListingOf(dir.path());
    for (const char* arguments : cases) {
        const CliRun run = Cmd(arguments);
        EXPECT_EQ(run.status, 2) << arguments << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << arguments;
        EXPECT_TRUE(Made().empty()) << arguments;
        EXPECT_EQ(ListingOf(dir.path()), before) << arguments;
    }
}

TEST_F(CliPlacement, ForceNamesThePiecesOfAnEarlierRunPastTheLastOne) {
    // An earlier run of more pieces, then one of two: the byte and the frame
    // modes number their pieces alike.
    const struct {
        const char* earlier;
        const char* again;
        int last;   // the earlier run's last piece
    } kRuns[] = {
        {"split --size 9000 song.mp3", "split -f --size 20000 song.mp3", 3},
        {"split --frames --every 0.4 song.mp3", "split -f --frames --every 1 song.mp3", 4},
    };
    for (const auto& c : kRuns) {
        SCOPED_TRACE(c.again);
        Clear();
        ASSERT_EQ(Cmd(c.earlier).status, 0);
        const CliRun run = Cmd(c.again);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("song-0002.mp3: left"), std::string::npos) << "this run's own piece: " << run.err;
        for (int n = 3; n <= c.last; ++n) {
            const std::string stale = "song-000" + std::to_string(n) + ".mp3: left from an earlier run";
            EXPECT_NE(run.err.find(stale), std::string::npos) << run.err;
        }
        const std::string free = "song-000" + std::to_string(c.last + 1) + ".mp3";
        EXPECT_EQ(run.err.find(free), std::string::npos) << "no file has that name: " << run.err;
    }
    // One piece under a name of its own: every number maps to that name,
    // which is this run's output, not a piece of an earlier run.
    ASSERT_EQ(Cmd("cut --frames --from 0 --to 0.1 -o one.mp3 song.mp3").status, 0);
    const CliRun named = Cmd("cut -f --frames --from 0 --to 0.1 -o one.mp3 song.mp3");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err.find("left from an earlier run"), std::string::npos) << named.err;
#ifndef _WIN32
    // A link as /dev/stdout is, to an open file of a process, is not renamed
    // over: that would put a file where the system's link was.
    std::filesystem::create_symlink("/proc/self/fd/1", dir.File("stdout.mp3"));
    const CliRun overLink = Cmd("cut -f --frames --from 0 --to 0.2 -o stdout.mp3 song.mp3");
    EXPECT_EQ(overLink.status, 1);
    EXPECT_NE(overLink.err.find("stdout.mp3: leads to an open file of a process"), std::string::npos) << overLink.err;
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("stdout.mp3")), "/proc/self/fd/1");
#endif
}

TEST_F(CliPlacement, RenameLooksAtEveryNewNameFirst) {
    WriteFileBytes(dir.File("live-0001.mp3"), BytesOf("taken"));
    before = ListingOf(dir.path());
    const CliRun refused = Cmd("rename --to live.mp3 song.mp3 other.mp3");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("live-0001.mp3: exists"), std::string::npos) << refused.err;
    EXPECT_EQ(ListingOf(dir.path()), before) << "song.mp3 kept its name too";
    const CliRun dry = Cmd("rename --dry-run --to a.mp3 song.mp3 other.mp3 live-0001.mp3");
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("would rename other.mp3 to a-0001.mp3"), std::string::npos) << dry.out;
    EXPECT_EQ(ListingOf(dir.path()), before);
    // A name an earlier file of the list holds is free by its turn.
    EXPECT_EQ(Cmd("rename --to live.mp3 live-0001.mp3 song.mp3").status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("live-0000.mp3")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("live-0001.mp3")));
}

}   // namespace
}   // namespace vorlix::testing
