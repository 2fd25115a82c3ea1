// tag on a file and on a library: both tags shown, every file of -r DIR in
// input order whatever the number of jobs, a failed file named while the
// others go on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "format/id3v2_bytes.h"
#include "frames/frame_bytes.h"
#include "support/cli_run.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

using format::testing::Frame3;
using format::testing::Frame4;
using format::testing::Tag;

// Audio of no tag's shape, behind the tag.
Bytes Song(const Bytes& tag) { return Concat({tag, PatternBytes(3000)}); }

Bytes Japanese23() {
    return Tag(3, 0, Concat({Frame3("TIT2", Concat({{0}, BytesOf("\x83\x5e\x83\x43\x83\x67\x83\x8b")})),   // タイトル
                             Frame3("TPE1", Concat({{0}, BytesOf("\x89\xcc\x8e\xe8")})),                   // 歌手
                             Frame3("APIC", Concat({{0}, BytesOf("image/png"), {0, 3, 0}, PatternBytes(40)})),
                             Frame3("PRIV", Concat({BytesOf("owner"), {0}, BytesOf("data")}))}));
}

class TagLibrary : public ::testing::Test {
protected:
    CliRun Cmd(const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); }
    nlohmann::json Json(const std::string& arguments) {
        const CliRun run = Cmd("--json " + arguments);
        try {
            return nlohmann::json::parse(run.out);
        } catch (const nlohmann::json::exception&) {
            ADD_FAILURE() << arguments << ": not one JSON document:\n" << run.out;
            return {};
        }
    }
    TempDir dir;
};

TEST_F(TagLibrary, ShowsTheId3v2FramesWithTheirReadings) {
    WriteFileBytes(dir.File("song.mp3"), Song(Japanese23()));
    const CliRun run = Cmd("tag song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ID3v2.3, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TIT2     タイトル  (read as cp932, declared Latin-1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("APIC     picture, image/png, front cover, 40 bytes\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PRIV     10 bytes\n"), std::string::npos) << run.out;

    const nlohmann::json one = Json("tag song.mp3");
    EXPECT_EQ(one["present"], false);   // still the ID3v1 tag
    ASSERT_TRUE(one["id3v2"].is_object()) << one;
    EXPECT_EQ(one["id3v2"]["version"], "2.3");
    EXPECT_EQ(one["id3v2"]["size"], Japanese23().size());
    const nlohmann::json& frames = one["id3v2"]["frames"];
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], (nlohmann::json{{"id", "TIT2"}, {"text", "タイトル"}, {"stored", "latin1"}, {"read_as", "cp932"}}));
    EXPECT_EQ(frames[1]["text"], "歌手");   // one kanji pair, and the tag's vote
    EXPECT_EQ(frames[2], (nlohmann::json{{"id", "APIC"}, {"mime", "image/png"}, {"picture_type", 3}, {"description", ""}, {"bytes", 40}}));
    EXPECT_EQ(frames[3], (nlohmann::json{{"id", "PRIV"}, {"bytes", 10}}));

    // Told to read Latin-1, the title is Latin-1 with CP1252's punctuation.
    EXPECT_EQ(Json("tag --assume latin1 song.mp3")["id3v2"]["frames"][0]["read_as"], "cp1252");

    WriteFileBytes(dir.File("plain.mp3"), PatternBytes(2000));
    EXPECT_TRUE(Json("tag plain.mp3")["id3v2"].is_null());
}

TEST_F(TagLibrary, MoreFilesThanTheJobsHoldAtOnceComeInOrder) {
    // Two jobs hold 64 files' reports at most, seven 224: 300 files go round
    // that window. Every tenth file's tag is large, and read for its texts
    // and its picture's head alone: the picture's size is still shown whole.
    std::filesystem::create_directories(dir.path() / "lib");
    const Bytes picture = PatternBytes(70000);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lib/f%03d.mp3", i);
        Bytes frames = Frame3("TIT2", Concat({{0}, BytesOf(std::to_string(i))}));
        if (i % 10 == 0) frames = Concat({frames, Frame3("APIC", Concat({{0}, BytesOf("image/jpeg"), {0, 3, 0}, picture}))});
        WriteFileBytes(dir.File(name), Song(Tag(3, 0, frames)));
        names.push_back(name);
    }
    for (const char* jobs : {"-j 2", "-j 7", ""}) {
        SCOPED_TRACE(jobs);
        const nlohmann::json document = Json(std::string("tag ") + jobs + " -r lib");
        const nlohmann::json& files = document["files"];
        ASSERT_EQ(files.size(), names.size()) << document;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(files[i]["file"], names[i]);
            EXPECT_EQ(files[i]["id3v2"]["frames"][0]["text"], std::to_string(i));
            if (i % 10 == 0) {
                EXPECT_EQ(files[i]["id3v2"]["frames"][1]["bytes"], picture.size()) << names[i];
            }
        }
        const CliRun run = Cmd(std::string("tag ") + jobs + " -r lib");
        ASSERT_EQ(run.status, 0) << run.err;
        std::size_t at = 0;
        for (const std::string& name : names) {
            const std::size_t found = run.out.find("== " + name + "\n", at);
            ASSERT_NE(found, std::string::npos) << name << " after byte " << at;
            at = found + 1;
        }
        EXPECT_NE(run.out.find("picture, image/jpeg, front cover, 70000 bytes\n"), std::string::npos);
    }
}

TEST_F(TagLibrary, ARecursiveRunListsEveryMp3InOrderWhateverTheJobs) {
    std::filesystem::create_directories(dir.path() / "lib" / "sub");
    WriteFileBytes(dir.File("lib/b.mp3"), Song(Japanese23()));
    WriteFileBytes(dir.File("lib/A.MP3"), PatternBytes(500));
    WriteFileBytes(dir.File("lib/sub/c.Mp3"), Song(Tag(4, 0, Frame4("TIT2", Concat({{3}, BytesOf("夜")})))));
    WriteFileBytes(dir.File("lib/notes.txt"), PatternBytes(100));
    std::filesystem::create_symlink(dir.File("lib/b.mp3"), dir.path() / "lib" / "link.mp3");
    std::filesystem::create_directories(dir.path() / "elsewhere");
    WriteFileBytes(dir.File("elsewhere/d.mp3"), PatternBytes(500));
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "lib" / "linked");

    // FILEs and folders in the order given, each folder's files sorted by name.
    const std::vector<std::string> expected{"missing.mp3", "lib/A.MP3", "lib/b.mp3", "lib/sub/c.Mp3", "elsewhere/d.mp3"};
    std::string firstText;
    for (const char* jobs : {"-j 1", "-j 4", ""}) {
        SCOPED_TRACE(jobs);
        const CliRun run = Cmd(std::string("tag ") + jobs + " missing.mp3 -r lib elsewhere/d.mp3");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("missing.mp3"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("5 files: 1 failed\n"), std::string::npos) << run.out;
        if (firstText.empty()) firstText = run.out;
        EXPECT_EQ(run.out, firstText);

        const nlohmann::json document = Json(std::string("tag ") + jobs + " missing.mp3 -r lib elsewhere/d.mp3");
        const nlohmann::json& files = document["result"]["files"];
        ASSERT_EQ(files.size(), expected.size()) << document;
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(files[i]["file"], expected[i]);
        EXPECT_TRUE(files[0].contains("error"));
        EXPECT_EQ(files[3]["id3v2"]["frames"][0]["text"], "夜");
        EXPECT_EQ(document["errors"].size(), 1u);
    }
    // A folder first, then a file, and the long option's two spellings.
    const nlohmann::json folderFirst = Json("tag --recursive=lib/sub elsewhere/d.mp3 --recursive lib/sub");
    const std::vector<std::string> folderFirstExpected{"lib/sub/c.Mp3", "elsewhere/d.mp3", "lib/sub/c.Mp3"};
    ASSERT_EQ(folderFirst["files"].size(), folderFirstExpected.size()) << folderFirst;
    for (std::size_t i = 0; i < folderFirstExpected.size(); ++i) EXPECT_EQ(folderFirst["files"][i]["file"], folderFirstExpected[i]);
    // Two files give the list too; one gives its own document.
    EXPECT_EQ(Json("tag lib/A.MP3 lib/b.mp3")["files"].size(), 2u);
    EXPECT_EQ(Json("tag lib/A.MP3")["file"], "lib/A.MP3");
    EXPECT_EQ(Cmd("tag").status, 2);
    EXPECT_EQ(Cmd("tag --title x lib/A.MP3 lib/b.mp3").status, 2);
}

// A file that fails in a run of many is told alike on standard error, in
// its place of the list and among the errors, in each command's words.
TEST_F(TagLibrary, AFailedFileIsToldAlikeInTheMessageItsEntryAndTheErrors) {
    WriteFileBytes(dir.File("good.mp3"), Concat({Japanese23(), CbrFrames(10)}));
    const struct {
        const char* command;
        const char* reason;
    } kCases[] = {
        {"info", "cannot be opened: No such file or directory"},
        {"header", "No such file or directory"},
        {"tag", "No such file or directory"},
        {"lyrics", "cannot be read: No such file or directory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.command);
        const std::string arguments = std::string(c.command) + " missing.mp3 good.mp3";
        const CliRun run = Cmd(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("vorlix-cli: missing.mp3: ") + c.reason + "\n");
        const nlohmann::json document = Json(arguments);
        ASSERT_EQ(document["result"]["files"].size(), 2u) << document;
        EXPECT_EQ(document["result"]["files"][0], (nlohmann::json{{"file", "missing.mp3"}, {"error", c.reason}}));
        EXPECT_EQ(document["errors"], nlohmann::json::array({{{"file", "missing.mp3"}, {"reason", c.reason}}}));
    }
}

}   // namespace
}   // namespace vorlix::testing
