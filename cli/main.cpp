// vorlix-cli: exit status 0 when every operation succeeded, 1 when one
// failed, 2 when the command line is wrong.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "base/new_file.h"
#include "cli/commands.h"
#include "cli/output.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/ansi_text.h"

namespace {

// The arguments in their wide form, each converted to the ANSI code page
// exactly. The narrow arguments the C runtime passes to main turn a name
// outside the code page ("Café.mp3" under code page 932) into a look-alike,
// which may be another file; such an argument is refused instead.
bool ExactArguments(std::vector<std::string>& arguments) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return false;
    bool exact = true;
    for (int i = 0; i < count && exact; ++i) {
        const vorlix::AnsiText ansi = vorlix::ToAnsi(wide[i]);
        if (!ansi.exact) {
            std::fprintf(stderr, "vorlix-cli: %s: has characters outside the system's code page\n", ansi.text.c_str());
            exact = false;
        }
        arguments.push_back(ansi.text);
    }
    LocalFree(wide);
    return exact;
}

}   // namespace
#endif

int main(int argc, char** argv) {
    using vorlix::cli::ExitCode;
    // Ctrl-C or a kill while a file is written leaves no temporary behind.
    vorlix::InstallInterruptCleanup();
    CLI::App program{"vorlix-cli: MP3 files as bytes and as frames, from a terminal.", "vorlix-cli"};
    program.set_version_flag("--version", VORLIX_CLI_VERSION);
    program.require_subcommand(1);
    // --json may stand before or after the subcommand.
    program.fallthrough();
    vorlix::cli::Output output;
    program.add_flag("--json", output.json, "Print the result as JSON");
    for (const auto add : vorlix::cli::kCommands) add(program, output);
#if defined(_WIN32)
    std::vector<std::string> exact;
    if (!ExactArguments(exact)) return static_cast<int>(ExitCode::Failed);
    std::vector<char*> pointers;
    for (std::string& argument : exact) pointers.push_back(argument.data());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();
#endif
    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return program.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return program.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return program.exit(e);
    } catch (const CLI::ParseError& e) {
        program.exit(e);
        return static_cast<int>(ExitCode::Usage);
    }
    return static_cast<int>(output.status);
}
