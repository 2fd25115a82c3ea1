// vorlix-cli itself: exit statuses, JSON that parses, errors that name the
// file, and no output left behind after a failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "frames/frame_bytes.h"
#include "support/cli_run.h"
#include "support/commands.h"

namespace vorlix::testing {
namespace {

class Cli : public ::testing::Test {
protected:
    CliRun Cmd(const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); }
    std::size_t Files() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
    TempDir dir;
};

TEST_F(Cli, ExitStatusTellsSuccessFailureAndUsage) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(40));
    WriteFileBytes(dir.File("junk.mp3"), PatternBytes(3000));
    const std::pair<const char*, int> cases[] = {
        {"--help", 0},
        {"split --help", 0},
        {"--version", 0},
        {"info song.mp3", 0},
        {"info missing.mp3", 1},
        {"info junk.mp3", 1},
        {"", 2},
        {"frobnicate song.mp3", 2},
        {"info", 2},
        {"info --bogus song.mp3", 2},
        {"split song.mp3 --size 1000", 0},                      // the byte mode
        {"split song.mp3 --every 10", 2},                       // time rules are the frame mode's
        {"split --frames --sync --size 1000 song.mp3", 2},      // the sync check is the byte mode's
        {"cut --from 0:01 --to 0:02 song.mp3", 2},              // bytes need the whole time
        {"split --frames song.mp3", 2},                         // no rule
        {"split --frames --size 1000 --parts 2 song.mp3", 2},   // two rules
        {"split --frames --size 0 song.mp3", 2},
        {"cut --frames --from 00:70 --to 01:00 song.mp3", 2},   // 70 seconds after a colon
        {"cut --frames --from 00:10 --to 00:05 song.mp3", 2},   // ends before it starts
        {"cut --frames --from 10:00 --to 11:00 song.mp3", 1},   // past the end: no frame
        {"extract --frames --start 0 song.mp3", 2},             // no size
        {"join -o song.mp3 junk.mp3 song.mp3", 1},              // the output is an input
        {"join -o out.mp3 song.mp3 missing.mp3", 1},            // an input cannot be read
        {"compare song.mp3 junk.mp3", 1},                       // as cmp: they differ
        {"compare song.mp3 song.mp3", 0},
        {"header missing.mp3", 1},
        {"tag song.mp3 --genre 300", 1},   // no such genre number
        {"tag song.mp3 --genre no-such-genre", 1},
        {"lyrics song.mp3 --set LYR", 2},                         // an ID without a text
        {"split --size 1000 --extension abcdefgh song.mp3", 1},   // the extension holds 7 characters
    };
    for (const auto& [arguments, status] : cases) {
        const CliRun run = Cmd(arguments);
        EXPECT_EQ(run.status, status) << arguments << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3"))) << arguments << ": a failed join leaves no output";
        if (status == 2) {
            EXPECT_FALSE(run.err.empty()) << arguments << ": a usage error says what is wrong";
        }
    }
}

TEST_F(Cli, VersionIsTheProjectsVersion) {
    std::ifstream lists(std::string(VORLIX_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string text(std::istreambuf_iterator<char>(lists), {});
    // The version is what follows "project(vorlix VERSION " up to the next blank.
    const std::string marker = "project(vorlix VERSION ";
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + marker.size();
    const std::string version = text.substr(from, text.find_first_of(" )", from) - from);
    ASSERT_FALSE(version.empty());
    const CliRun run = Cmd("--version");
    EXPECT_NE(run.out.find(version), std::string::npos) << run.out;
}

TEST_F(Cli, ErrorsNameTheFileAndTheReason) {
    WriteFileBytes(dir.File("junk.mp3"), PatternBytes(3000));
    CliRun run = Cmd("info missing.mp3");
    EXPECT_NE(run.err.find("missing.mp3: cannot be opened"), std::string::npos) << run.err;
    run = Cmd("split --frames --parts 2 junk.mp3");
    EXPECT_NE(run.err.find("junk.mp3: holds no MPEG audio frames"), std::string::npos) << run.err;
    run = Cmd("--json info junk.mp3");
    EXPECT_EQ(run.status, 1);
    const auto error = nlohmann::json::parse(run.out);
    EXPECT_EQ(error["error"]["file"], "junk.mp3");
    EXPECT_EQ(error["error"]["reason"], "holds no MPEG audio frames");
}

TEST_F(Cli, JsonOutputParsesAndTellsTheScan) {
    WriteFileBytes(dir.File("song.mp3"), Concat({Id3v2Tag(Bytes(90, 0)), VbrFrames(30), Id3v1Tag()}));
    CliRun run = Cmd("info --json song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["frames"], 30);
    EXPECT_EQ(info["version"], "MPEG-1");
    EXPECT_EQ(info["layer"], "III");
    EXPECT_EQ(info["bitrate"]["kind"], "VBR");
    EXPECT_EQ(info["bitrate"]["min"], 64);
    EXPECT_EQ(info["bitrate"]["max"], 320);
    EXPECT_NEAR(info["duration"].get<double>(), 30 * 1152 / 44100.0, 1e-9);
    ASSERT_EQ(info["tags"].size(), 2u);
    EXPECT_EQ(info["tags"][0]["kind"], "ID3v2");
    EXPECT_EQ(info["tags"][1]["kind"], "ID3v1");
    EXPECT_EQ(info["tags"][1]["offset"], 100 + 10 * (208 + 417 + 1044));

    run = Cmd("split --frames --parts 3 --json song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto split = nlohmann::json::parse(run.out);
    ASSERT_EQ(split["pieces"].size(), 3u);
    for (const auto& piece : split["pieces"]) {
        EXPECT_EQ(piece["frames"], 10);
        EXPECT_EQ(ReadFileBytes(dir.File(piece["path"].get<std::string>())).size(), piece["bytes"].get<std::size_t>());
    }
    EXPECT_EQ(split["pieces"][0]["path"], "song-0001.mp3");
}

TEST_F(Cli, PiecesTakeTheAskedExtension) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(20));
    const CliRun run = Cmd("extract --frames --start 417 --size 2000 --extension mpa song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FileExists(dir.File("song-0001.mpa")));
    EXPECT_NE(run.out.find("song-0001.mpa"), std::string::npos);
}

TEST_F(Cli, AFailedSplitLeavesNoOutput) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(100));
    // The second piece cannot be written: its temporary name is taken by a folder.
    std::filesystem::create_directory(dir.File("song-0002.mp3.partial"));
    const std::size_t before = Files();
    const CliRun run = Cmd("split --frames --size 5000 song.mp3");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("song-0002.mp3: cannot be created"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), before) << "neither the first piece nor a temporary file is left";
}

}   // namespace
}   // namespace vorlix::testing
