// vorlix-cli: exit status 0 when every operation succeeded, 1 when one
// failed, 2 when the command line is wrong. With --json anywhere on the line,
// every run prints one JSON document, errors of the command line included.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/new_file.h"
#include "cli/commands.h"
#include "cli/output.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include "base/wide_text.h"

namespace {

// The arguments in their wide form, each converted to UTF-8, in which the
// program keeps every name. The narrow arguments the C runtime passes to main
// turn a name outside the ANSI code page ("Café.mp3" under code page 932)
// into a look-alike, which may be another file. Gives the shown form of the
// first argument that has no UTF-8 form (an unpaired surrogate), or nothing
// when every argument converted exactly.
std::string Utf8Arguments(std::vector<std::string>& arguments) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return "the command line";
    std::string outside;
    for (int i = 0; i < count && outside.empty(); ++i) {
        const std::optional<std::string> utf8 = vorlix::WideToUtf8(wide[i]);
        if (!utf8) outside = vorlix::ShownUtf8(wide[i]);
        arguments.push_back(utf8.value_or(std::string()));
    }
    LocalFree(wide);
    return outside;
}

}   // namespace
#endif

namespace {

constexpr char kFooter[] = R"(Without --frames, split, extract and cut work on bytes exactly as the window
program does; with it, on MPEG audio frames. Each command's --help shows
what it accepts, with examples.

Exit status: 0 success, 1 an operation failed (the message names the file
and the system's reason), 2 the command line is wrong.
Names and texts are UTF-8: a console on Windows shows every character,
and a pipe or a file gets UTF-8, --json included.
With --json, before or after the command, every run prints exactly one JSON
document on standard output: the result, or {"error": ..., "errors": [...]}.

Examples:
  vorlix-cli info song.mp3
  vorlix-cli split --frames --every 60 song.mp3
  vorlix-cli --json tag song.mp3)";

// --json anywhere on the line, before the parser has looked at it, so that
// even an error of the command line is reported as JSON.
bool AsksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") return false;
        if (std::string_view(argv[i]) == "--json") return true;
    }
    return false;
}

// The command line that a usage error's hint names: the subcommand the
// parser reached, or the program alone.
std::string CommandLineOf(const CLI::App& program) {
    const auto selected = program.get_subcommands();
    return selected.empty() ? "vorlix-cli" : "vorlix-cli " + selected.front()->get_name();
}

}   // namespace

int main(int argc, char** argv) {
    vorlix::InstallInterruptCleanup();
#if defined(__GLIBC__)
    // A library run reads one tag after another, each some 100 KB: memory
    // given back to the system after each and taken again costs more than
    // the reads (page faults). Kept, it is reused.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
    CLI::App program{"vorlix-cli: MP3 files as bytes and as frames, from a terminal.", "vorlix-cli"};
    program.set_version_flag("--version", VORLIX_CLI_VERSION);
    program.require_subcommand(1);
    // --json may stand before or after the subcommand.
    program.fallthrough();
    vorlix::cli::Output output;
    output.json = AsksForJson(argc, argv);
    program.add_flag("--json", output.json, "Print the result, or the error, as one JSON document on standard output");
    for (const auto add : vorlix::cli::kCommands) add(program, output);
    // After the commands: a subcommand takes its parent's footer when it is added.
    program.footer(kFooter);
#if defined(_WIN32)
    std::vector<std::string> exact;
    const std::string outside = Utf8Arguments(exact);
    if (!outside.empty()) {
        // Taken as a look-alike, such a name would be another file.
        output.Usage(outside + ": holds a character without a UTF-8 form (an unpaired surrogate)");
        return output.Finish();
    }
    std::vector<char*> pointers;
    for (std::string& argument : exact) pointers.push_back(argument.data());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();
#endif
    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        output.Text(program.help());
        output.Json({{"help", program.help()}});
    } catch (const CLI::CallForAllHelp&) {
        const std::string help = program.help("", CLI::AppFormatMode::All);
        output.Text(help);
        output.Json({{"help", help}});
    } catch (const CLI::CallForVersion&) {
        output.Text(VORLIX_CLI_VERSION "\n");
        output.Json({{"version", VORLIX_CLI_VERSION}});
    } catch (const CLI::ParseError& e) {
        output.Usage(e.what());
        if (!output.json) vorlix::cli::WriteText(stderr, "Run " + CommandLineOf(program) + " --help for more information.\n");
    } catch (const std::exception& e) {
        output.Fail("vorlix-cli", e.what());
    }
    return output.Finish();
}
