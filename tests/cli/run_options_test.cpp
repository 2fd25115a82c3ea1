// vorlix-cli's run-wide conventions: progress on a terminal and not on a
// pipe, -q, an unknown option named with the nearest one, help texts in the
// program's own words with --json listed, and one key style in every JSON
// document.
//
// GCC 12 takes std::function members inside <regex> for uninitialised at the
// sanitizer build's optimisation: a false alarm in the library, not here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <vector>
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

// What a run prints, on a terminal (a pseudo terminal, read whole: standard
// output and standard error both) or a pipe (standard error; standard output
// goes to out.txt in the folder). strace holds the run up for a second and a
// half (hold names the call), so that the work lasts longer than the second
// progress waits for; no time is measured.
std::string OutputOfSlowRun(const std::filesystem::path& folder, const std::string& hold,
                            const std::string& arguments, bool terminal) {
    // A sanitizer build's leak check cannot run under a tracer; its other checks can.
    const std::string command = "cd " + ShellQuote(folder.string()) +
                                " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
                                " strace -f -qq -o /dev/null " + hold + " " + ShellQuote(VORLIX_CLI_PATH) + " " +
                                arguments;
    std::string out;
    if (terminal) {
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
        RunCommand(command + " 2>&1 >out.txt", out);
    }
    return out;
}

// Runs that last: a split counts bytes, held at its second write, when
// the first piece's bytes are in the staging folder, and so does a cut,
// whose bytes are in its temporary (the report comes only after the work,
// and the sanitizers write nothing of their own while nothing is wrong), so that there is a rate to show; info over three files,
// one at a time, counts files, held where it opens the second.
struct SlowRun {
    const char* name;
    std::string hold;
    std::string arguments;   // "%" is where the options go
    std::string line;        // a part of the terminal line
    std::string lastLine;    // the closing line on a pipe
    std::string report;      // a part of the run's own report
};

std::vector<SlowRun> SlowRuns(const TempDir& dir) {
    const std::string size = std::to_string(std::filesystem::file_size(dir.path() / "song.mp3"));
    const std::string second = dir.File("b.mp3");
    return {
        {"split", "-e inject=write:delay_enter=1500000:when=2", "split -f --frames --size 20000 % song.mp3",
         " MB of ", "progress " + size + " " + size + " bytes\n", "song-0001.mp3"},
        // A cut writes its one piece beside its name: its temporary is what is
        // done (a piece long enough to go out in more than one write).
        {"cut", "-e inject=write:delay_enter=1500000:when=2", "cut -f --frames --from 0 --to 9 % song.mp3", " MB of ",
         "progress " + size + " " + size + " bytes\n", "song-0001.mp3"},
        {"info of many files", "-P " + ShellQuote(second) + " -e inject=openat:delay_enter=1500000:when=1",
         "info -j 1 % " + ShellQuote(dir.File("a.mp3")) + " " + ShellQuote(second) + " " +
             ShellQuote(dir.File("c.mp3")),
         "1 of 3 files ", "progress 3 3 files\n", "file       " + dir.File("c.mp3")},
    };
}

TEST_F(CliRunOptions, ProgressShowsOnATerminalAndOnAPipeOnlyWhenAsked) {
    if (!HaveCommand("strace") || !std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "strace or python3 is not installed";
    }
    std::string probe;
    if (RunCommand("strace -f -qq -o /dev/null true 2>&1", probe) != 0) GTEST_SKIP() << "no tracing here";
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteFileBytes(dir.File(name), CbrFrames(40));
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
    for (const SlowRun& run : SlowRuns(dir)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << run.name << " " << c.options
                                              << (c.terminal ? " on a terminal" : " on a pipe"));
            std::string arguments = run.arguments;
            arguments.replace(arguments.find('%'), 1, c.options);
            const std::string errors = OutputOfSlowRun(dir.path(), run.hold, arguments, c.terminal);
            if (!c.terminal && std::string(c.options).find("--json") != std::string::npos) {
                // The progress lines stay on standard error: the document is whole.
                const Bytes bytes = ReadFileBytes(dir.File("out.txt"));
                const std::string out(bytes.begin(), bytes.end());
                EXPECT_TRUE(nlohmann::json::accept(out)) << out;
            }
            if (*c.shows == '\0') {
                EXPECT_EQ(errors.find(" of "), std::string::npos) << errors;
                EXPECT_EQ(errors.find("progress "), std::string::npos) << errors;
                continue;
            }
            if (c.terminal) {
                // "\r0.1 MB of 0.2 MB  0.1 MB/s  0:01 left" or "\r1 of 3 files  0.9
                // files/s  0:02 left", cleared before the run's report and at the end.
                const std::size_t line = errors.find(run.line);
                ASSERT_NE(line, std::string::npos) << errors;
                EXPECT_NE(errors.rfind('\r', line), std::string::npos) << errors;
                EXPECT_NE(errors.find(" left\x1b[K", line), std::string::npos) << errors;
                for (std::size_t end = errors.find(" left\x1b[K"); end != std::string::npos;
                     end = errors.find(" left\x1b[K", end + 1)) {
                    EXPECT_EQ(errors.compare(end + 8, 1, "\r"), 0) << "nothing written after the line: " << errors;
                }
                EXPECT_NE(errors.find("\r\x1b[K"), std::string::npos) << "the line goes at the end: " << errors;
                EXPECT_NE(errors.find(run.report), std::string::npos) << errors;
            } else {
                EXPECT_EQ(errors.rfind("progress ", 0), 0u) << "lines of their own, first: " << errors;
                EXPECT_NE(errors.find(run.lastLine), std::string::npos) << errors;
            }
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
    const auto snake = [](const std::string& key) {
        if (key.empty() || key[0] < 'a' || key[0] > 'z') return false;
        for (const char c : key) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
        }
        return true;
    };
    if (document.is_object()) {
        for (const auto& [key, value] : document.items()) {
            EXPECT_TRUE(snake(key)) << what << ": " << key;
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

namespace vorlix::testing {
namespace {

// The long and short names of the options a command's help lists.
std::vector<std::string> HelpOptions(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || at < 2 || line.compare(at, 1, "-") != 0) continue;
        const std::string spelled = line.substr(at, line.find_first_of(" \t", at) - at);   // "-o,--output"
        std::istringstream parts(spelled);
        for (std::string part; std::getline(parts, part, ',');) names.push_back(part);
    }
    return names;
}

TEST_F(CliRunOptions, TheCompletionsNameEveryCommandAndOption) {
    const std::filesystem::path folder = std::filesystem::path(VORLIX_CLI_PATH).parent_path() / "completions";
    const std::pair<const char*, const char*> scripts[] = {
        {"vorlix-cli", "bash"}, {"_vorlix-cli", "zsh"}, {"vorlix-cli.fish", "fish"}};
    std::size_t options = 0;
    for (const auto& [file, shell] : scripts) {
        SCOPED_TRACE(file);
        const std::filesystem::path path = folder / file;
        ASSERT_TRUE(std::filesystem::exists(path)) << "the build writes it";
        const Bytes bytes = ReadFileBytes(path.string());
        const std::string script(bytes.begin(), bytes.end());
        EXPECT_EQ(script, Cmd(std::string("--completion ") + shell).out) << "the build's is the program's";
        for (const char* command : kCommands) {
            EXPECT_NE(script.find(command), std::string::npos) << command;
            for (const std::string& option : HelpOptions(Cmd(std::string(command) + " --help").out)) {
                ++options;
                // fish names them without their dashes, after -l or -s.
                const std::string bare = option.substr(option.find_first_not_of('-'));
                const std::string spelled = std::string(shell) == "fish"
                                                ? (option.compare(0, 2, "--") == 0 ? " -l " : " -s ") + bare + " "
                                                : option;
                EXPECT_NE(script.find(spelled), std::string::npos) << command << " " << option;
            }
        }
        // Each shell reads its script without a syntax error, where it is installed.
        if (HaveCommand(shell)) {
            std::string out;
            EXPECT_EQ(RunCommand(std::string(shell) + " -n " + ShellQuote(path.string()) + " 2>&1", out), 0) << out;
        }
    }
    EXPECT_GT(options, 150u);
    EXPECT_EQ(Cmd("--completion tcsh").status, 2);
}

}   // namespace
}   // namespace vorlix::testing

namespace vorlix::testing {
namespace {

TEST_F(CliRunOptions, ManyFilesAreShownInInputOrderWithTheBadOneNamed) {
    WriteFileBytes(dir.File("other.mp3"), CbrFrames(20, 3));
    WriteFileBytes(dir.File("bad.mp3"), Bytes());   // no frame, no header: empty
    std::filesystem::create_directories(dir.path() / "music" / "deeper");
    WriteFileBytes(dir.File("music/deeper/only.MP3"), CbrFrames(10));
    for (const char* command : {"info", "header", "tag", "lyrics"}) {
        SCOPED_TRACE(command);
        const CliRun run = Cmd(std::string("--json ") + command + " song.mp3 bad.mp3 other.mp3");
        const bool failsOnEmpty = std::string(command) == "info" || std::string(command) == "header";   // an empty file has no tag either, and that is no error
        EXPECT_EQ(run.status, failsOnEmpty ? 1 : 0) << run.err;
        const nlohmann::json document = nlohmann::json::parse(run.out);
        ASSERT_EQ(document.contains("files") ? document["files"].size() : document["result"]["files"].size(), 3u)
            << run.out;
        const nlohmann::json& files = document.contains("files") ? document["files"] : document["result"]["files"];
        EXPECT_EQ(files[0]["file"], "song.mp3");
        EXPECT_EQ(files[1]["file"], "bad.mp3");
        EXPECT_EQ(files[2]["file"], "other.mp3");
        EXPECT_EQ(files[1].contains("error"), failsOnEmpty) << files[1];
        if (failsOnEmpty) {
            EXPECT_NE(run.err.find("bad.mp3: "), std::string::npos) << run.err;
        }
        // A folder gives the document of many files, even when it holds one.
        const CliRun folder = Cmd(std::string("--json ") + command + " -r music");
        EXPECT_EQ(folder.status, 0) << folder.err;
        const nlohmann::json listed = nlohmann::json::parse(folder.out);
        ASSERT_TRUE(listed.contains("files")) << folder.out;
        ASSERT_EQ(listed["files"].size(), 1u);
    }
    // Text: each good file in turn, the bad one on standard error.
    const CliRun text = Cmd("info song.mp3 bad.mp3 other.mp3");
    EXPECT_EQ(text.status, 1);
    EXPECT_LT(text.out.find("song.mp3"), text.out.find("other.mp3")) << text.out;
    EXPECT_NE(text.err.find("bad.mp3: "), std::string::npos) << text.err;
}

}   // namespace
}   // namespace vorlix::testing

namespace vorlix::testing {
namespace {

// Standard input for the commands that read: the same report as of the file.
TEST_F(CliRunOptions, AMinusReadsStandardInputWhereAFileIsOnlyRead) {
    ASSERT_EQ(Cmd("tag --title Piped --genre 17 song.mp3").status, 0);
    const std::string cli = ShellQuote(VORLIX_CLI_PATH);
    const std::string in = "cd " + ShellQuote(dir.path().string()) + " && ";
    for (const char* command : {"info", "header", "dump", "tag"}) {
        SCOPED_TRACE(command);
        std::string piped;
        EXPECT_EQ(RunCommand(in + "cat song.mp3 | " + cli + " --json " + command + " -", piped), 0) << piped;
        nlohmann::json fromPipe = nlohmann::json::parse(piped);
        nlohmann::json fromFile = nlohmann::json::parse(Cmd(std::string("--json ") + command + " song.mp3").out);
        EXPECT_EQ(fromPipe["file"], "-");
        fromPipe.erase("file");
        fromFile.erase("file");
        EXPECT_EQ(fromPipe, fromFile);
    }
    // Where - makes no sense it is a usage error that says why.
    for (const char* arguments : {"tag --title X -", "tag --fix-encoding -", "lyrics -", "lyrics --remove -",
                                  "split --size 100 -", "rename --to x.mp3 -", "join -o x.mp3 -"}) {
        std::string out;
        EXPECT_EQ(RunCommand(in + cli + " " + arguments + " </dev/null 2>&1", out), 2) << arguments << "\n" << out;
        EXPECT_NE(out.find("- (standard input)"), std::string::npos) << arguments << "\n" << out;
    }
}

}   // namespace
}   // namespace vorlix::testing
