// vorlix-cli's conventions: exit statuses, exactly one JSON document a run
// with --json wherever it stands, errors that name the file; tag texts in
// code page 932 (or the encoding asked for), cut between characters; the
// genre file's absence named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/cli_run.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix::testing {
namespace {

// The whole of standard output as one JSON document: parsing fails on a
// second document as on text.
nlohmann::json OneDocument(const CliRun& run, const std::string& what) {
    try {
        return nlohmann::json::parse(run.out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << what << ": standard output is not one JSON document (" << e.what() << "):\n" << run.out;
        return {};
    }
}

class CliConventions : public ::testing::Test {
protected:
    CliRun Cmd(const std::string& arguments) { return RunCliIn(dir.path(), VORLIX_CLI_PATH, arguments); }
    Bytes Tail(const std::string& name, std::size_t count) {
        const Bytes bytes = ReadFileBytes(dir.File(name));
        return Bytes(bytes.end() - static_cast<std::ptrdiff_t>(std::min(count, bytes.size())), bytes.end());
    }
    // The ID3v1 title's bytes, up to its first NUL.
    std::string Title(const std::string& name) {
        const Bytes tag = Tail(name, 128);
        std::string title(tag.begin() + 3, tag.begin() + 33);
        return title.substr(0, title.find('\0'));
    }

    TempDir dir;
};

enum class Error { None, Usage, File };

struct Case {
    const char* arguments;
    int status;
    Error error;
    const char* file = "";   // the file the error names, when it names one worth checking
};

// Every subcommand with a wrong command line, a file that is not there and
// an operation that fails, with --json before and after the rest.
TEST_F(CliConventions, EveryRunPrintsOneJsonDocumentAndItsExitStatus) {
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(3000));
    WriteFileBytes(dir.File("other.mp3"), PatternBytes(2000, 7));
    const Case cases[] = {
        {"", 2, Error::Usage},
        {"frobnicate song.mp3", 2, Error::Usage},
        {"join song.mp3", 2, Error::Usage},
        {"split --size 0 song.mp3", 2, Error::Usage},
        {"split --frames --every nan song.mp3", 2, Error::Usage},
        {"split --frames --every inf song.mp3", 2, Error::Usage},
        {"split --frames --parts 1.5 song.mp3", 2, Error::Usage},
        {"extract --frames --start 0 song.mp3", 2, Error::Usage},
        {"cut --from 0:01 --to 0:02 song.mp3", 2, Error::Usage},
        {"header", 2, Error::Usage},
        {"dump song.mp3 other.mp3", 2, Error::Usage},
        {"compare song.mp3", 2, Error::Usage},
        {"rename song.mp3", 2, Error::Usage},
        {"tag song.mp3 --track 300", 2, Error::Usage},
        {"tag song.mp3 --tag-encoding sjis", 2, Error::Usage},
        {"lyrics song.mp3 --set LYR", 2, Error::Usage},
        {"info --bogus song.mp3", 2, Error::Usage},
        {"join -o out.mp3 missing.mp3", 1, Error::File, "missing.mp3"},
        {"split --frames --size 1000 missing.mp3", 1, Error::File, "missing.mp3"},
        {"extract --frames --start 0 --size 10 missing.mp3", 1, Error::File, "missing.mp3"},
        {"cut --frames --from 0 --to 1 missing.mp3", 1, Error::File, "missing.mp3"},
        {"header missing.mp3", 1, Error::File, "missing.mp3"},
        {"dump missing.mp3", 1, Error::File, "missing.mp3"},
        {"info missing.mp3", 1, Error::File, "missing.mp3"},
        {"rename --to renamed.mp3 missing.mp3", 1, Error::File},
        {"split --size 1000 missing.mp3", 1, Error::File, "missing.mp3"},
        {"extract --start 0 --size 10 missing.mp3", 1, Error::File, "missing.mp3"},
        {"cut --whole 1:00 --from 0 --to 1 missing.mp3", 1, Error::File, "missing.mp3"},
        {"compare missing.mp3 song.mp3", 2, Error::File, "missing.mp3"},
        {"tag missing.mp3", 1, Error::File, "missing.mp3"},
        {"lyrics missing.mp3", 1, Error::File, "missing.mp3"},
        {"join -o song.mp3 song.mp3", 2, Error::Usage},   // the output is an input
        {"split --frames --parts 2 song.mp3", 1, Error::File, "song.mp3"},
        {"split --size 1000 --extension abcdefgh song.mp3", 1, Error::File, "abcdefgh"},
        {"extract --frames --start 0 --size 1000 song.mp3", 1, Error::File, "song.mp3"},
        {"cut --frames --from 0 --to 1 song.mp3", 1, Error::File, "song.mp3"},
        {"compare song.mp3 other.mp3", 1, Error::None},   // they differ: a result, not an error
        {"tag song.mp3 --genre no-such-genre", 2, Error::Usage},
        {"lyrics song.mp3 --set LYR ''", 1, Error::File, "song.mp3"},
        {"info song.mp3", 1, Error::File, "song.mp3"},
    };
    for (const Case& c : cases) {
        for (const std::string& line : {"--json " + std::string(c.arguments), std::string(c.arguments) + " --json"}) {
            const CliRun run = Cmd(line);
            EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
            const nlohmann::json document = OneDocument(run, line);
            if (c.error == Error::None) {
                EXPECT_FALSE(document.contains("error")) << line << "\n" << document;
                continue;
            }
            ASSERT_TRUE(document.contains("error") && document["error"].is_object()) << line << "\n" << document;
            const nlohmann::json& error = document["error"];
            EXPECT_FALSE(error.value("reason", "").empty()) << line;
            ASSERT_TRUE(document["errors"].is_array()) << line;
            EXPECT_EQ(document["errors"].front(), error) << line;
            EXPECT_EQ(error.value("usage", false), c.error == Error::Usage) << line << "\n" << error;
            if (*c.file != '\0') {
                EXPECT_EQ(error.value("file", ""), c.file) << line << "\n" << error;
            }
            EXPECT_FALSE(run.err.empty()) << line << ": the message goes to standard error too";
        }
        // Without --json, a wrong command line prints nothing on standard output.
        if (c.error == Error::Usage) {
            const CliRun plain = Cmd(c.arguments);
            EXPECT_EQ(plain.status, c.status) << c.arguments;
            EXPECT_EQ(plain.out, "") << c.arguments;
            EXPECT_NE(plain.err.find("vorlix-cli: "), std::string::npos) << c.arguments << "\n" << plain.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3")));
}

// A rename that renames one file and fails on the next gives one document:
// the error, and what was done.
TEST_F(CliConventions, APartFailureGivesTheErrorAndTheResultInOneDocument) {
    WriteFileBytes(dir.File("a.mp3"), PatternBytes(100));
    const CliRun run = Cmd("--json rename --to renamed.mp3 a.mp3 missing.mp3");
    EXPECT_EQ(run.status, 1);
    const nlohmann::json document = OneDocument(run, "rename");
    EXPECT_TRUE(document["error"].is_object()) << document;
    EXPECT_EQ(document["result"]["renamed"], 1) << document;
    EXPECT_TRUE(FileExists(dir.File("renamed-0000.mp3")));
}

TEST_F(CliConventions, HelpAndVersionAreOneDocumentToo) {
    for (const char* line : {"--json --help", "split --help --json", "--json cut --help", "--version --json"}) {
        const CliRun run = Cmd(line);
        EXPECT_EQ(run.status, 0) << line;
        const nlohmann::json document = OneDocument(run, line);
        EXPECT_TRUE(document.contains("help") || document.contains("version")) << line << "\n" << document;
    }
    EXPECT_NE(OneDocument(Cmd("--json cut --help"), "cut")["help"].get<std::string>().find("[[HH:]MM:]SS[.fraction]"),
              std::string::npos);
}

// Each subcommand's help shows examples; the byte mode's times are the window program's.
TEST_F(CliConventions, HelpTextsSayWhatEachModeAcceptsWithExamples) {
    for (const char* command :
         {"join", "split", "extract", "cut", "header", "dump", "compare", "rename", "tag", "lyrics", "info"}) {
        const CliRun run = Cmd(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("Examples:\n  vorlix-cli "), std::string::npos) << command << "\n" << run.out;
    }
    const std::string cut = Cmd("cut --help").out;
    EXPECT_EQ(cut.find("(MM:SS)"), std::string::npos) << cut;
    for (const char* rule : {"H:M:S, M:S or S", "1:02:03 is 3723", "1:30.9 is 90", "[[HH:]MM:]SS[.fraction]"}) {
        EXPECT_NE(cut.find(rule), std::string::npos) << rule << "\n" << cut;
    }
}

// The manual page names every subcommand and every option their help lists.
TEST_F(CliConventions, TheManualPageHasEveryCommandAndOption) {
    std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/docs/vorlix-cli.1.in");
    const std::string page(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(page.empty());
    const auto roff = [](const std::string& option) {
        std::string escaped;
        for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        return escaped;
    };
    int options = 0;
    for (const char* command :
         {"", "join", "split", "extract", "cut", "header", "dump", "compare", "rename", "tag", "lyrics", "info"}) {
        if (*command != '\0') {
            EXPECT_NE(page.find(std::string(".BI \"") + command), std::string::npos) << command;
        }
        std::istringstream help(Cmd(std::string(command) + " --help").out);
        for (std::string line; std::getline(help, line);) {
            const std::size_t at = line.find_first_not_of(' ');
            // Options are indented; the footer's lines are not.
            if (at == std::string::npos || at < 2 || line.compare(at, 1, "-") != 0) continue;
            // "  -o,--output TEXT" and "  --size UINT": the long name.
            const std::size_t from = line.find("--", at);
            const std::string option = line.substr(from, line.find_first_of(" \t", from) - from);
            if (option == "--help") continue;
            ++options;
            EXPECT_NE(page.find(roff(option)), std::string::npos) << command << " " << option;
        }
    }
    EXPECT_GT(options, 20);
}

// The title's bytes in the file and the title shown, for each encoding.
TEST_F(CliConventions, TagTextsAreStoredInTheAskedEncodingAndShownAsUtf8) {
    const struct {
        const char* encoding;
        const char* title;
        std::string stored;
    } cases[] = {
        {"", "夜の歌 ～ ｱ", "\x96\xe9\x82\xcc\x89\xcc \x81\x60 \xb1"},
        {"--tag-encoding cp932", "ソ表能", "\x83\x5c\x95\x5c\x94\x5c"},
        {"--tag-encoding latin1", "Café", "Caf\xe9"},
        {"--tag-encoding utf8", "Café 〜", "Caf\xc3\xa9 \xe3\x80\x9c"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
        const std::string encoding = c.encoding;
        CliRun run = Cmd("tag " + encoding + " --title " + ShellQuote(c.title) + " song.mp3");
        ASSERT_EQ(run.status, 0) << c.title << "\n" << run.err;
        EXPECT_NE(run.out.find(std::string("title    ") + c.title + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(Title("song.mp3"), c.stored) << c.title;
        run = Cmd("--json tag " + encoding + " song.mp3");
        const nlohmann::json document = OneDocument(run, c.title);
        EXPECT_EQ(document["title"], c.title);
        EXPECT_FALSE(document.contains("raw")) << document;
    }
}

TEST_F(CliConventions, ACharacterWithoutAFormIsRefusedAndNothingIsWritten) {
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
    const Bytes before = ReadFileBytes(dir.File("song.mp3"));
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"tag --title 'a〜b' song.mp3", "U+301C"},   // WAVE DASH: only a best fit in code page 932
        {"tag --artist 'Café' song.mp3", "U+00E9"},
        {"tag --comment '−1' song.mp3", "U+2212"},   // MINUS SIGN, only a best fit too
        {"tag --tag-encoding latin1 --title '夜' song.mp3", "U+591C"},
        {"tag --title \"$(printf '\\351t\\351')\" song.mp3", "not UTF-8"},   // Latin-1 bytes on the line
        {"lyrics --set EAR 'a〜b' song.mp3", "U+301C"},
    };
    for (const auto& c : cases) {
        CliRun run = Cmd(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.arguments << "\n" << run.err;
        run = Cmd(std::string("--json ") + c.arguments);
        EXPECT_NE(OneDocument(run, c.arguments)["error"].value("reason", "").find(c.named), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("song.mp3")), before);
    EXPECT_FALSE(FileExists(dir.File("song-old.mp3"))) << "a refused lyrics text makes no backup";
}

// A tag written in another encoding, read as code page 932: the bytes of no
// character show as U+FFFD, and raw keeps them.
TEST_F(CliConventions, BytesOfNoCharacterShowAsReplacementsWithTheirRawBytes) {
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
    ASSERT_EQ(Cmd("tag --tag-encoding latin1 --title 'Café' --artist Someone song.mp3").status, 0);
    const nlohmann::json document = OneDocument(Cmd("--json tag song.mp3"), "tag");
    EXPECT_EQ(document["title"], "Caf\xef\xbf\xbd");
    EXPECT_EQ(document["raw"]["title"], "43 61 66 e9");
    EXPECT_EQ(document["artist"], "Someone");
    EXPECT_FALSE(document["raw"].contains("artist"));
    EXPECT_EQ(OneDocument(Cmd("--json tag --tag-encoding latin1 song.mp3"), "latin1")["title"], "Café");
}

// A value longer than its field loses whole characters only, and standard
// error names the field. あ is 82 A0 in code page 932, E3 81 82 in UTF-8.
TEST_F(CliConventions, ALongValueIsCutBetweenCharactersAndTheFieldIsNamed) {
    const std::string a29(29, 'a');
    const struct {
        std::string arguments;
        std::string stored;   // the title, or the comment when the case says so
        const char* field;
    } cases[] = {
        {"--title " + a29 + "あ", a29, "--title"},                                           // あ at bytes 29-30 of 30
        {"--title " + std::string(28, 'a') + "あ", std::string(28, 'a') + "\x82\xa0", ""},   // fits exactly
        {"--tag-encoding utf8 --title " + std::string(28, 'a') + "あ", std::string(28, 'a'), "--title"},
        {"--tag-encoding latin1 --title " + std::string(31, 'a'), std::string(30, 'a'), "--title"},
        {"--track 2 --comment " + std::string(27, 'a') + "あ", std::string(27, 'a'), "--comment"},   // 28 bytes
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
        const CliRun run = Cmd("tag " + c.arguments + " song.mp3");
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.err;
        const Bytes tag = Tail("song.mp3", 128);
        const bool comment = std::string(c.field) == "--comment";
        std::string field(tag.begin() + (comment ? 97 : 3), tag.begin() + (comment ? 125 : 33));
        EXPECT_EQ(field.substr(0, field.find('\0')), c.stored) << c.arguments;
        if (*c.field == '\0') {
            EXPECT_EQ(run.err, "") << c.arguments;
        } else {
            EXPECT_NE(run.err.find(std::string(c.field) + " was cut to " + std::to_string(c.stored.size()) + " bytes"),
                      std::string::npos)
                << c.arguments << "\n"
                << run.err;
        }
    }
    // A comment of 29 bytes ending in a double-byte character: a track number
    // set later takes its last two bytes, so the comment loses the whole character.
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
    ASSERT_EQ(Cmd("tag --comment " + std::string(27, 'c') + "あ song.mp3").status, 0);
    const CliRun run = Cmd("--json tag --track 5 song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = OneDocument(run, "track");
    EXPECT_EQ(document["comment"], std::string(27, 'c'));
    EXPECT_EQ(document["track"], 5);
    EXPECT_EQ(document["cut"], nlohmann::json::array({"comment"}));
    EXPECT_NE(run.err.find("--comment was cut to 27 bytes"), std::string::npos) << run.err;
}

TEST_F(CliConventions, LyricsAreStoredInCodePage932AndCutBetweenCharacters) {
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
    ASSERT_EQ(Cmd("lyrics --set EAR '歌い手' song.mp3").status, 0);
    const Bytes bytes = ReadFileBytes(dir.File("song.mp3"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("EAR00006\x89\xcc\x82\xa2\x8e\xe8"), std::string::npos);
    nlohmann::json document = OneDocument(Cmd("--json lyrics song.mp3"), "lyrics");
    bool found = false;
    for (const auto& field : document["fields"]) found |= field["id"] == "EAR" && field["data"] == "歌い手";
    EXPECT_TRUE(found) << document;

    // A field holds 99999 bytes: あ at bytes 99998-99999 does not fit.
    WriteFileText(dir.File("words.txt"), std::string(99998, 'w') + "あ");
    const CliRun run = Cmd("lyrics --set-file LYR words.txt song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("field LYR was cut to 99998 bytes"), std::string::npos) << run.err;
    document = OneDocument(Cmd("--json lyrics song.mp3"), "lyrics");
    for (const auto& field : document["fields"]) {
        if (field["id"] == "LYR") {
            EXPECT_EQ(field["data"], std::string(99998, 'w'));
        }
    }
}

// A program without genre.ini next to it, and none installed, says so when a
// genre is given by name; numbers work without it.
TEST_F(CliConventions, AMissingGenreFileIsNamedWithWhereItWasLookedFor) {
    const std::filesystem::path installed = std::filesystem::path(VORLIX_CLI_DATA_DIR) / "genre.ini";
    if (std::filesystem::exists(installed)) GTEST_SKIP() << "a genre file is installed on this machine";
    const std::string program = dir.File("vorlix-cli");
    std::filesystem::copy_file(VORLIX_CLI_PATH, program);
    WriteFileBytes(dir.File("song.mp3"), PatternBytes(1000));
    CliRun run = RunCliIn(dir.path(), program, "tag --genre Rock song.mp3");
    EXPECT_EQ(run.status, 1);
    const std::string expected = "Rock: no such genre: genre.ini is missing (looked for at " + dir.File("genre.ini") +
                                 ", " + (dir.path().parent_path() / "share/vorlix/genre.ini").string() + " and " +
                                 installed.string() + ")";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    run = RunCliIn(dir.path(), program, "--json tag --genre 17 song.mp3");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OneDocument(run, "number")["genre"], 17);

    // Next to the program it is found.
    std::filesystem::copy_file(std::string(VORLIX_SOURCE_DIR) + "/res/genre.ini", dir.File("genre.ini"));
    run = RunCliIn(dir.path(), program, "--json tag --genre Rock song.mp3");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OneDocument(run, "found")["genre_name"], "Rock");
}

}   // namespace
}   // namespace vorlix::testing
