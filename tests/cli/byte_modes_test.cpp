// vorlix-cli in its byte modes against the window program: the same inputs,
// once through the main dialog (on the scripted backend) and once through the
// command line, in two folders, must leave the same files with the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lyrics3/lyrics3_fixtures.h"
#include "res/resource.h"
#include "support/commands.h"
#include "support/main_dialog_harness.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

using Folder = std::map<std::string, Bytes>;   // file name -> bytes

// Every file of a folder but the window program's own list and genre files.
Folder Contents(const std::filesystem::path& folder) {
    Folder files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(item.path(), folder).string();
        if (name == "vorlix.ini" || name == "genre.ini") continue;
        files[name] = ReadFileBytes(item.path().string());
    }
    return files;
}

std::vector<std::string> Names(const Folder& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : folder) names.push_back(name);
    return names;
}

struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;   // made in both folders
    std::vector<std::string> listed;                    // the window program's list, in order
    std::function<void(MainDialogHarness&)> window;     // the steps in the main dialog
    std::string cli;                                    // the command line's arguments
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ByteModes : public ::testing::TestWithParam<Case> {
protected:
    int RunCli(const std::string& arguments) {
        std::string out;
        return RunCommand("cd " + ShellQuote(cliDir.path().string()) + " && " + ShellQuote(VORLIX_CLI_PATH) + " " +
                              arguments + " >/dev/null 2>&1",
                          out);
    }

    MainDialogHarness h;
    TempDir cliDir;
};

TEST_P(ByteModes, LeaveTheWindowProgramsFiles) {
    const Case& c = GetParam();
    std::string list;
    for (const auto& [name, bytes] : c.files) {
        WriteFileBytes(h.File(name), bytes);
        WriteFileBytes(cliDir.File(name), bytes);
    }
    for (const std::string& name : c.listed) list += h.File(name) + "\r\n";
    h.WriteListFile(list);
    c.window(h);
    h.Run();
    RunCli(c.cli);
    const Folder window = Contents(h.dir.path());
    const Folder cli = Contents(cliDir.path());
    EXPECT_EQ(Names(cli), Names(window));
    for (const auto& [name, bytes] : window) {
        const auto found = cli.find(name);
        if (found != cli.end()) {
            EXPECT_TRUE(found->second == bytes) << name << " differs";
        }
    }
    Folder before;
    for (const auto& [name, bytes] : c.files) before[name] = bytes;
    EXPECT_NE(window, before) << "the operation changed nothing, so the comparison shows nothing";
}

void Press(MainDialogHarness& h, std::function<void(ScriptedPlatform&)> fields, int button) {
    h.ui.Then([&h, fields, button] {
        fields(h.ui);
        h.ui.Press(button);
    });
}

Bytes Tagged(const Bytes& audio) {
    Bytes tag(128, 0);
    const std::string head = "TAGOld title";
    std::copy(head.begin(), head.end(), tag.begin());
    tag[127] = 12;
    return Concat({audio, tag});
}

const Bytes kA = FrameLikeBytes(25000, 1);
const Bytes kB = FrameLikeBytes(10000, 2);
const Bytes kPlain = PatternBytes(3000, 3);

const Case kCases[] = {
    {"split_two_files_with_the_sync_check",
     {{"a.mp3", kA}, {"b.mp3", kB}},
     {"a.mp3", "b.mp3"},
     [](MainDialogHarness& h) {
         Press(
             h,
             [](ScriptedPlatform& ui) {
                 ui.SetText(IDC_MAIN_CUT_SIZE, "4000");
                 ui.Check(IDC_MAIN_SYNC_CHECK, true);
             },
             IDC_MAIN_SPLIT);
     },
     "split --sync --size 4000 a.mp3 b.mp3"},
    {"split_without_the_sync_check_and_another_extension",
     {{"a.mp3", kA}},
     {"a.mp3"},
     [](MainDialogHarness& h) {
         Press(
             h,
             [](ScriptedPlatform& ui) {
                 ui.SetText(IDC_MAIN_CUT_SIZE, "7000");
                 ui.SetText(IDC_MAIN_EXTENSION, "bin");
             },
             IDC_MAIN_SPLIT);
     },
     "split --size 7000 --extension bin a.mp3"},
    {"extract_with_the_sync_check",
     {{"a.mp3", kA}},
     {"a.mp3"},
     [](MainDialogHarness& h) {
         Press(
             h,
             [](ScriptedPlatform& ui) {
                 ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
                 ui.SetText(IDC_MAIN_START, "500");
                 ui.Check(IDC_MAIN_SYNC_CHECK, true);
             },
             IDC_MAIN_EXTRACT);
     },
     "extract --sync --start 500 --size 1000 a.mp3"},
    {"cut_by_time",
     {{"a.mp3", kA}},
     {"a.mp3"},
     [](MainDialogHarness& h) { h.CutByTimeSteps("00:25", "00:10", "0:05"); },
     "cut --whole 00:25 --from 00:10 --to 0:05 a.mp3"},
    {"join_in_list_order",
     {{"a.mp3", kA}, {"b.mp3", kB}},
     {"b.mp3", "a.mp3"},
     [](MainDialogHarness& h) {
         Press(
             h, [&h](ScriptedPlatform& ui) { ui.SetText(IDC_MAIN_OUTPUT, h.File("out.mp3")); }, IDC_MAIN_JOIN);
     },
     "join -o out.mp3 b.mp3 a.mp3"},
    {"rename_with_numbers",
     {{"a.mp3", kA}, {"b.mp3", kB}},
     {"a.mp3", "b.mp3"},
     [](MainDialogHarness& h) {
         Press(
             h, [&h](ScriptedPlatform& ui) { ui.SetText(IDC_MAIN_OUTPUT, h.File("song.mp3")); }, IDC_MAIN_RENAME);
     },
     "rename --to song.mp3 a.mp3 b.mp3"},
    {"tag_fields_over_an_old_tag",
     {{"a.mp3", Tagged(kPlain)}},
     {"a.mp3"},
     [](MainDialogHarness& h) {
         h.ui.Then([&h] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
         h.ui.Then([&h] {
             h.ui.SetText(IDC_TAG_TITLE, "New title that is longer than thirty bytes");
             h.ui.SetText(IDC_TAG_ARTIST, "Artist");
             h.ui.SetText(IDC_TAG_TRACK, "7");
             h.ui.Press(IDC_TAG_WRITE);
         });
     },
     "tag --title 'New title that is longer than thirty bytes' --artist Artist --track 7 a.mp3"},
    {"lyrics_field_with_its_backup",
     {{"a.mp3", Tagged(kPlain)}},
     {"a.mp3"},
     [](MainDialogHarness& h) {
         h.ui.Then([&h] { h.ui.Press(IDC_MAIN_LYRICS); });
         h.ui.Then([&h] {
             h.ui.SetText(IDC_LYR_ID, "EAR");
             h.ui.SetText(IDC_LYR_DATA, "an artist");
             h.ui.Press(IDC_LYR_WRITE);
         });
     },
     "lyrics --set EAR 'an artist' a.mp3"},
    {"lyrics_removal_with_its_backup",
     {{"a.mp3", Concat({kPlain, Version2Tag({{"IND", "11"}, {"LYR", "words"}}), Tagged({})})}},
     {"a.mp3"},
     [](MainDialogHarness& h) {
         h.ui.Then([&h] { h.ui.Press(IDC_MAIN_LYRICS); });
         h.ui.Then([&h] { h.ui.Press(IDC_LYR_REMOVE); });
     },
     "lyrics --remove a.mp3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ByteModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The byte modes on names that are no files, on missing ones and under read
// errors: each run ends at once with the file and the system's reason, and
// the status that says so (compare: 2 as cmp, 1 only for files that differ).
class ByteModeFailures : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir.File("a.mp3"), a);
        WriteFileBytes(dir.File("b.mp3"), b);
        ASSERT_EQ(::mkfifo(dir.File("fifo.mp3").c_str(), 0600), 0);
        std::filesystem::create_directory(dir.File("folder.mp3"));
        before = Contents(dir.path());
    }
    int Run(const std::string& arguments, std::string& messages, const std::string& prefix = "") {
        return RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + prefix + ShellQuote(VORLIX_CLI_PATH) +
                              " " + arguments + " 2>&1 >/dev/null",
                          messages);
    }
    const Bytes a = PatternBytes(150000, 1);
    const Bytes b = PatternBytes(30000, 2);
    TempDir dir;
    Folder before;
};

TEST_F(ByteModeFailures, NamesThatAreNoFilesOrMissingAreRefusedWithTheReason) {
    constexpr char kNotAFile[] = "not a regular file (a FIFO, device or the like)";
    const struct {
        const char* arguments;
        int status;
        std::string message;
    } cases[] = {
        {"split --size 1000 /dev/zero", 1, std::string("vorlix-cli: /dev/zero: ") + kNotAFile},
        {"split --size 1000 fifo.mp3", 1, std::string("vorlix-cli: fifo.mp3: ") + kNotAFile},
        {"split --size 1000 folder.mp3", 1, "vorlix-cli: folder.mp3: is a folder"},
        {"split --size 1000 missing.mp3", 1, "vorlix-cli: missing.mp3: No such file or directory"},
        {"extract --start 0 --size 10 fifo.mp3", 1, std::string("vorlix-cli: fifo.mp3: ") + kNotAFile},
        {"extract --start 0 --size 10 missing.mp3", 1, "vorlix-cli: missing.mp3: No such file or directory"},
        {"cut --whole 1:00 --from 0:10 --to 0:20 folder.mp3", 1, "vorlix-cli: folder.mp3: is a folder"},
        {"cut --whole 1:00 --from 0:10 --to 0:20 /dev/zero", 1, std::string("vorlix-cli: /dev/zero: ") + kNotAFile},
        {"header /dev/zero", 1, std::string("vorlix-cli: /dev/zero: ") + kNotAFile},
        {"header fifo.mp3", 1, std::string("vorlix-cli: fifo.mp3: ") + kNotAFile},
        {"dump folder.mp3", 1, "vorlix-cli: folder.mp3: is a folder"},
        {"join -o out.mp3 a.mp3 missing.mp3", 1, "vorlix-cli: missing.mp3: No such file or directory"},
        {"join -o out.mp3 a.mp3 fifo.mp3", 1, std::string("vorlix-cli: fifo.mp3: ") + kNotAFile},
        {"join -o fifo.mp3 a.mp3", 1, std::string("vorlix-cli: fifo.mp3: ") + kNotAFile + "; nothing is written"},
        {"compare a.mp3 missing.mp3", 2, "vorlix-cli: missing.mp3: No such file or directory"},
        {"compare folder.mp3 a.mp3", 2, "vorlix-cli: folder.mp3: is a folder"},
        {"compare a.mp3 /dev/zero", 2, std::string("vorlix-cli: /dev/zero: ") + kNotAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string messages;
        EXPECT_EQ(Run(c.arguments, messages), c.status);
        EXPECT_EQ(messages, c.message + "\n");
        EXPECT_EQ(Contents(dir.path()), before) << "nothing was written";
    }
}

TEST_F(ByteModeFailures, RenameNamesEachFileThatKeptItsNameInOneDocument) {
    std::string messages;
    EXPECT_EQ(Run("rename --to song.mp3 a.mp3 missing.mp3 folder.mp3", messages), 1);
    // Named as typed, as every other command names its files.
    EXPECT_EQ(messages, "vorlix-cli: missing.mp3: not renamed: No such file or directory\n"
                        "vorlix-cli: folder.mp3: not renamed: is a folder\n");
    std::string json;
    WriteFileBytes(dir.File("c.mp3"), b);
    EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + ShellQuote(VORLIX_CLI_PATH) +
                             " --json rename --to tune.mp3 c.mp3 missing.mp3 2>/dev/null",
                         json),
              1);
    const auto document = nlohmann::json::parse(json);   // one document, or this throws
    EXPECT_EQ(document["result"]["renamed"], 1);
    EXPECT_EQ(document["result"]["not_renamed"][0]["file"], "missing.mp3");
    EXPECT_EQ(document["error"]["file"], "missing.mp3");
}

// Relative names of one subfolder each name the file they name where the
// command runs, the second as well as the first.
TEST_F(ByteModeFailures, RenameTakesRelativeNamesOfASubfolderAsTyped) {
    std::filesystem::create_directory(dir.File("sub"));
    WriteFileBytes(dir.File("sub/x.mp3"), a);
    WriteFileBytes(dir.File("sub/y.mp3"), b);
    std::string messages;
    EXPECT_EQ(Run("rename --to song.mp3 sub/x.mp3 sub/y.mp3", messages), 0) << messages;
    EXPECT_EQ(ReadFileBytes(dir.File("sub/song-0000.mp3")), a);
    EXPECT_EQ(ReadFileBytes(dir.File("sub/song-0001.mp3")), b);
    EXPECT_FALSE(FileExists(dir.File("sub/x.mp3")) || FileExists(dir.File("sub/y.mp3")));
}

TEST_F(ByteModeFailures, CompareSaysSameOrDifferWithItsStatus) {
    WriteFileBytes(dir.File("a-copy.mp3"), a);
    std::string messages;
    EXPECT_EQ(Run("compare a.mp3 a-copy.mp3", messages), 0);
    EXPECT_EQ(Run("compare a.mp3 b.mp3", messages), 1);
    EXPECT_EQ(messages, "") << "files that differ are no failure to report";
}

// Under the system tracer, the third read of a.mp3 fails (each piece of
// 40000 bytes is one read), which the message places at its byte, and, in
// the join, the first read of b.mp3, where no place is worth naming.
TEST_F(ByteModeFailures, AReadErrorNamesTheFileKeepsWholePiecesAndLeavesNoJoinedOutput) {
    if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    const auto tracer = [&](const char* file, const std::string& inject) {
        return "strace -f -qq -o /dev/null -P " + ShellQuote(dir.File(file)) + " " + inject + " ";
    };
    std::string messages;
    const int split = Run("split --size 40000 " + ShellQuote(dir.File("a.mp3")) + " " + ShellQuote(dir.File("b.mp3")),
                          messages, tracer("a.mp3", "-e inject=read:error=EIO:when=3"));
    if (messages.find("ptrace") != std::string::npos) GTEST_SKIP() << "no tracing here: " << messages;
    EXPECT_EQ(split, 1);
    EXPECT_EQ(messages, "vorlix-cli: " + dir.File("a.mp3") + ": Input/output error (at byte 80000)\n");
    Folder expected = before;
    expected["a-0001.mp3"] = Bytes(a.begin(), a.begin() + 40000);
    expected["a-0002.mp3"] = Bytes(a.begin() + 40000, a.begin() + 80000);
    expected["b-0004.mp3"] = b;
    EXPECT_EQ(Contents(dir.path()), expected);

    // The kernel's copy refused (it cannot copy here) or failing itself (a
    // bad block): either way the blocks are read, and their failed read ends the join.
    for (const char* kernelCopy : {"EXDEV", "EIO"}) {
        SCOPED_TRACE(kernelCopy);
        const std::string inject =
            std::string("-e inject=copy_file_range:error=") + kernelCopy + " -e inject=read:error=EIO:when=1";
        const int join = Run("join -o out.mp3 " + ShellQuote(dir.File("a.mp3")) + " " + ShellQuote(dir.File("b.mp3")),
                             messages, tracer("b.mp3", inject));
        EXPECT_EQ(join, 1);
        EXPECT_EQ(messages, "vorlix-cli: " + dir.File("b.mp3") + ": Input/output error; no output is made\n");
        EXPECT_EQ(Contents(dir.path()), expected) << "no joined output";
    }
}

// An interrupt at the third write (piece 0003 of a.mp3): the pieces are
// placed only when the run is done, so none is left, and neither is a
// temporary or the staging folder.
TEST_F(ByteModeFailures, AnInterruptLeavesNoPieceAndNoTemporary) {
    if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    std::string messages;
    Run("split --size 40000 a.mp3", messages, "strace -f -qq -o /dev/null -e inject=write:signal=SIGINT:when=3 ");
    if (messages.find("ptrace") != std::string::npos) GTEST_SKIP() << "no tracing here: " << messages;
    EXPECT_EQ(Contents(dir.path()), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".vorlix-", 0), 0u) << "left: " << entry.path();
    }
}

}   // namespace
}   // namespace vorlix::testing
