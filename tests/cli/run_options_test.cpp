// vorlix-cli's run-wide conventions: progress on a terminal and not on a
// pipe, -q, an unknown option named with the nearest one, help texts in the
// program's own words with --json listed, and one key style in every JSON
// document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>

#include "frames/frame_bytes.h"
#include "support/cli_run.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

class CliRunOptions : public ::testing::Test {
protected:
    void SetUp() override { WriteFileBytes(dir.File("song.mp3"), CbrFrames(400)); }
    CliRun Cmd(const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); }

    TempDir dir;
};

const char* const kCommands[] = {"join",   "split", "extract", "cut", "header", "dump",
                                 "compare", "rename", "tag",    "lyrics", "info"};

// The run's writes are held up for a second and a half at the third (strace
// delays it), so that the work lasts longer than the second progress waits
// for; what the run prints on standard error, on a terminal (a pseudo
// terminal, read whole) or a pipe.
std::string ErrorsOfSlowSplit(const std::filesystem::path& folder, const std::string& options, bool terminal) {
    const std::string command = "cd " + ShellQuote(folder.string()) +
                                " && strace -f -qq -o /dev/null -e inject=write:delay_enter=1500000:when=3 " +
                                ShellQuote(VORLIX_CLI_PATH) + " split -f --frames --size 20000 " + options +
                                " song.mp3";
    std::string out;
    if (terminal) {
        // The pseudo terminal is standard output and standard error both; the
        // pieces' report is on it too.
        const std::string script =
            "import os, pty, sys\n"
            "pid, fd = pty.fork()\n"
            "if pid == 0:\n"
            "    os.execvp('sh', ['sh', '-c', sys.argv[1]])\n"
            "out = b''\n"
            "while True:\n"
            "    try:\n"
            "        data = os.read(fd, 4096)\n"
            "    except OSError:\n"
            "        break\n"
            "    if not data:\n"
            "        break\n"
            "    out += data\n"
            "sys.stdout.write(out.decode('utf-8', 'replace'))\n";
        RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(command), out);
    } else {
        RunCommand(command + " 2>&1 >/dev/null", out);
    }
    return out;
}

TEST_F(CliRunOptions, ProgressShowsOnATerminalAndOnAPipeOnlyWhenAsked) {
    if (!HaveCommand("strace") || !std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "strace or python3 is not installed";
    }
    std::string probe;
    if (RunCommand("strace -f -qq -o /dev/null true 2>&1", probe) != 0) GTEST_SKIP() << "no tracing here";
    struct Case {
        const char* options;
        bool terminal;
        const char* shows;   // what must be there; empty: no progress at all
    };
    const Case cases[] = {
        {"", true, "\r"},                       // one line, redrawn
        {"--no-progress", true, ""},
        {"-q", true, ""},
        {"--json", true, ""},
        {"", false, ""},                        // never on a pipe unasked
        {"--progress", false, "progress "},     // lines for programs
        {"--json --progress", false, "progress "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.options << (c.terminal ? " on a terminal" : " on a pipe"));
        const std::string errors = ErrorsOfSlowSplit(dir.path(), c.options, c.terminal);
        if (*c.shows == '\0') {
            EXPECT_EQ(errors.find(" of "), std::string::npos) << errors;
            EXPECT_EQ(errors.find("progress "), std::string::npos) << errors;
            continue;
        }
        if (c.terminal) {
            // "\r0.1 MB of 0.2 MB  0.1 MB/s  0:01 left", cleared at the end.
            EXPECT_TRUE(std::regex_search(errors, std::regex("\r[0-9.]+ MB of [0-9.]+ MB .* left\x1b\\[K"))) << errors;
            EXPECT_NE(errors.find("\r\x1b[K"), std::string::npos) << "the line goes at the end: " << errors;
            EXPECT_NE(errors.find("song-0001.mp3"), std::string::npos) << errors;
        } else {
            const std::string size = std::to_string(std::filesystem::file_size(dir.path() / "song.mp3"));
            EXPECT_TRUE(std::regex_search(errors, std::regex("(^|\n)progress [0-9]+ " + size + " bytes\n"))) << errors;
            EXPECT_NE(errors.find("progress " + size + " " + size + " bytes\n"), std::string::npos) << errors;
        }
    }
}

TEST_F(CliRunOptions, QuietPrintsErrorsOnly) {
    const CliRun split = Cmd("split -q --frames --size 20000 song.mp3");
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "");
    EXPECT_EQ(split.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.File("song-0001.mp3")));
    const CliRun again = Cmd("--quiet split --frames --size 20000 song.mp3");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("song-0001.mp3: exists"), std::string::npos) << again.err;
}

TEST_F(CliRunOptions, AnUnknownOptionIsNamedWithTheNearestOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"split --sise 100 song.mp3", "split has no option --sise (did you mean --size?)"},
        {"info --jsn song.mp3", "info has no option --jsn (did you mean --json?)"},
        {"join --frmes -o x.mp3 song.mp3 song.mp3", "join has no option --frmes (did you mean --frames?)"},
        {"cut --frames --form 1 --to 2 song.mp3", "cut has no option --form (did you mean --from?)"},
        {"split -x --size 100 song.mp3", "split has no option -x"},
    };
    for (const auto& [arguments, message] : cases) {
        const CliRun run = Cmd(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find(message), std::string::npos) << arguments << "\n" << run.err;
    }
    // Values that look like options are left to the parser.
    EXPECT_EQ(Cmd("split -qf --frames --size 20000 -d out song.mp3").status, 0);
}

TEST_F(CliRunOptions, HelpIsInTheProgramsOwnWordsAndListsJson) {
    for (const char* command : kCommands) {
        const CliRun run = Cmd(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        for (const char* library : {"Option Group", "Excludes:", "Needs:", "[Exactly", "Exactly 1"}) {
            EXPECT_EQ(run.out.find(library), std::string::npos) << command << ": " << library;
        }
        EXPECT_NE(run.out.find("--json"), std::string::npos) << command;
    }
    EXPECT_NE(Cmd("rename --help").out.find("a single file is renamed to NAME.EXT"), std::string::npos);
}

// Every key of a document, at any depth, in snake_case.
void ExpectSnakeCase(const nlohmann::json& document, const std::string& what) {
    static const std::regex snake("[a-z][a-z0-9_]*");
    if (document.is_object()) {
        for (const auto& [key, value] : document.items()) {
            EXPECT_TRUE(std::regex_match(key, snake)) << what << ": " << key;
            ExpectSnakeCase(value, what);
        }
    } else if (document.is_array()) {
        for (const auto& value : document) ExpectSnakeCase(value, what);
    }
}

TEST_F(CliRunOptions, EveryJsonKeyIsSnakeCase) {
    ASSERT_EQ(Cmd("tag --title Song --genre 17 song.mp3").status, 0);
    const char* const runs[] = {
        "info song.mp3",           "tag song.mp3",  "lyrics song.mp3",   "header song.mp3",
        "dump song.mp3",           "compare song.mp3 song.mp3",           "split --frames --size 20000 --dry-run song.mp3",
        "split --frames --size 20000 song.mp3",   "join --frames -o joined.mp3 song-0001.mp3 song-0002.mp3",
        "rename --dry-run --to x.mp3 song-0001.mp3", "split --sise 3 song.mp3",
    };
    for (const char* arguments : runs) {
        const CliRun run = Cmd(std::string("--json ") + arguments);
        nlohmann::json document;
        ASSERT_NO_THROW(document = nlohmann::json::parse(run.out)) << arguments << "\n" << run.out;
        ExpectSnakeCase(document, arguments);
    }
}

}   // namespace
}   // namespace vorlix::testing
