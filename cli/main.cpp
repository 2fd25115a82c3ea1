// vorlix-cli: exit status 0 when every operation succeeded, 1 when one
// failed, 2 when the command line is wrong.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/output.h"

int main(int argc, char** argv) {
    using vorlix::cli::ExitCode;
    CLI::App program{"vorlix-cli: MP3 files as bytes and as frames, from a terminal.", "vorlix-cli"};
    program.set_version_flag("--version", VORLIX_CLI_VERSION);
    program.require_subcommand(1);
    // --json may stand before or after the subcommand.
    program.fallthrough();
    vorlix::cli::Output output;
    program.add_flag("--json", output.json, "Print the result as JSON");
    for (const auto add : vorlix::cli::kCommands) add(program, output);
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
