// rename: every input to the new name with a running four-digit number, each
// in its own folder, as the window program renames its list.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/byte_mode.h"
#include "cli/commands.h"
#include "stream/rename_sequential.h"

namespace vorlix::cli {
namespace {

struct RenameArguments {
    std::string to;
    std::vector<std::string> inputs;
};

void Rename(Output& output, const RenameArguments& arguments) {
    const auto inputs = NamesOf(output, arguments.inputs);
    const auto to = NameOf(output, arguments.to);
    if (!inputs || !to) return;
    const RenameResult result = RenameSequential(*inputs, *to);
    // Each file that kept its name is named with the reason; with --json
    // that goes into the one document too.
    nlohmann::json kept = nlohmann::json::array();
    for (const FileFailure& file : result.notRenamed) {
        const std::string reason =
            file.step == FailureStep::Name ? "the new name would be " + LongerThanNameLimit() : FailureReason(file);
        output.Fail(file.path, "not renamed: " + reason);
        kept.push_back({{"file", JsonText(file.path)}, {"reason", reason}});
    }
    if (output.json) {
        return output.Json({{"renamed", result.renamed},
                            {"last", JsonText(result.lastName.c_str())},
                            {"folder", JsonText(result.directory.c_str())},
                            {"not_renamed", kept}});
    }
    output.Text(std::to_string(result.renamed) + " renamed, the last to " + result.lastName.c_str() + "\n");
}

}   // namespace

void AddRenameCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand(
        "rename", "Rename the files to NAME-0000.EXT, NAME-0001.EXT, ... in list order, each in its own folder");
    auto arguments = std::make_shared<RenameArguments>();
    command->add_option("--to", arguments->to, "The new name (only its file part counts)")->required();
    command->add_option("inputs", arguments->inputs, "The files, in order")->required();
    command->footer(R"(The numbers start at 0000 (as the window program's); a file whose new name
exists already is not renamed, and the run then ends with exit status 1.

Examples:
  vorlix-cli rename --to live.mp3 a.mp3 b.mp3 c.mp3   (live-0000.mp3, live-0001.mp3, ...)
  vorlix-cli --json rename --to album.mp3 *.mp3)");
    command->callback([arguments, &output] { Rename(output, *arguments); });
}

}   // namespace vorlix::cli
