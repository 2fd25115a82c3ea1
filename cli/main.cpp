// vorlix-cli: exit status 0 when every operation succeeded, 1 when one
// failed, 2 when the command line is wrong. With --json anywhere on the line,
// every run prints one JSON document, errors of the command line included.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/new_file.h"
#include "cli/commands.h"
#include "cli/completion.h"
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

// Help in the program's own words: an option's type and default, and
// whether it is needed, without the library's lines on which options go
// together (the texts say that).
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text;
        if (option->get_type_size() == 0) return text;
        if (!option->get_type_name().empty()) text += " " + get_label(option->get_type_name());
        if (!option->get_default_str().empty()) text += "=" + option->get_default_str();
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
        if (option->get_required()) text += " " + get_label("REQUIRED");
        return text;
    }
};

// Edits from a to b, a swap of two neighbours counting one ("--form" is one
// from "--from", two from "--force").
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Every name of an option of command, and of the program's own.
std::vector<std::string> OptionNames(const CLI::App& program, const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* app : {&command, &program}) {
        for (const CLI::Option* option : app->get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        }
    }
    return names;
}

bool LooksLikeNumber(std::string_view argument) {
    return argument.size() > 1 && (std::isdigit(static_cast<unsigned char>(argument[1])) || argument[1] == '.');
}

// An option the command does not have, named with the nearest it has, or
// nothing. Looked for before the parser runs, which would report a missing
// option, or a value it did not expect, before a misspelt one.
std::string UnknownOption(const CLI::App& program, int argc, char** argv) {
    const CLI::App* command = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") break;
        if (command == nullptr) {
            if (argument.empty() || argument[0] == '-') continue;
            for (const CLI::App* known : program.get_subcommands([](const CLI::App*) { return true; })) {
                if (known->get_name() == argument) command = known;
            }
            if (command == nullptr) return {};
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-' || LooksLikeNumber(argument)) continue;
        const std::string name(argument.substr(0, argument.find('=')));
        const std::vector<std::string> names = OptionNames(program, *command);
        // Short flags may stand together ("-fq"): each must be known.
        const bool shortFlags = name[1] != '-';
        bool known = true;
        for (std::size_t k = 1; shortFlags && k < name.size() && known; ++k) {
            known = std::find(names.begin(), names.end(), "-" + std::string(1, name[k])) != names.end();
            // A short option takes the rest as its value ("-dout").
            if (known && command->get_option_no_throw("-" + std::string(1, name[k])) != nullptr &&
                command->get_option_no_throw("-" + std::string(1, name[k]))->get_type_size() != 0) {
                break;
            }
        }
        if (!shortFlags) known = std::find(names.begin(), names.end(), name) != names.end();
        if (known) continue;
        std::string nearest;
        std::size_t best = SIZE_MAX;
        for (const std::string& candidate : names) {
            const std::size_t distance = EditDistance(name, candidate);
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
        std::string message = command->get_name() + " has no option " + name;
        if (best <= std::max<std::size_t>(2, name.size() / 3)) message += " (did you mean " + nearest + "?)";
        return message;
    }
    return {};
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
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) == "-q" || std::string_view(argv[i]) == "--quiet") vorlix::cli::Output::QuietRemarks(true);
    }
    program.formatter(std::make_shared<HelpFormatter>());
    program.add_flag("--json", output.json, "Print the result, or the error, as one JSON document on standard output");
    for (const auto add : vorlix::cli::kCommands) add(program, output);
    // The run-wide flags, before the command or after it.
    std::vector<CLI::App*> everyLevel = program.get_subcommands([](CLI::App*) { return true; });
    for (CLI::App* command : everyLevel) {
        command->add_flag("--json", output.json,
                          "Print the result, or the error, as one JSON document on standard output (its keys: "
                          "vorlix-cli(1))");
    }
    everyLevel.push_back(&program);
    for (CLI::App* level : everyLevel) {
        level->add_flag("-q,--quiet", output.quiet, "Print errors only");
        auto* on = level->add_flag("--progress", output.progressOn,
                                   "Show progress on standard error also off a terminal or with --json (as lines "
                                   "\"progress DONE TOTAL UNIT\" off a terminal)");
        level->add_flag("--no-progress", output.progressOff, "Show no progress, even on a terminal")->excludes(on);
    }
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
    // The shells' completion scripts, which the Linux build writes from the
    // definitions above: "vorlix-cli --completion bash".
    if (argc == 3 && std::string_view(argv[1]) == "--completion") {
        const auto script = vorlix::cli::CompletionScript(program, argv[2]);
        if (!script) {
            output.Usage(std::string("--completion: no script for ") + argv[2] + " (bash, zsh or fish)");
            return output.Finish();
        }
        vorlix::cli::WriteText(stdout, *script);
        return output.Finish();
    }
    if (const std::string unknown = UnknownOption(program, argc, argv); !unknown.empty()) {
        output.Usage(unknown);
        if (!output.json) {
            vorlix::cli::WriteText(stderr, "Run vorlix-cli " + unknown.substr(0, unknown.find(' ')) + " --help for its options.\n");
        }
        return output.Finish();
    }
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
