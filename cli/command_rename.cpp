// rename: every input to the new name with a running four-digit number, each
// in its own folder, as the window program renames its list.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/byte_mode.h"
#include "cli/commands.h"
#include "cli/option_checks.h"
#include "base/path_names.h"
#include "stream/rename_sequential.h"

namespace vorlix::cli {
namespace {

struct RenameArguments {
    std::string to;
    std::vector<std::string> inputs;
    bool dryRun = false;
};

// The new names, each in its input's folder, as the rename gives them when
// every file takes its turn: NAME-0000.EXT on, or NAME.EXT for a single file.
// Empty for a name that would not fit (the rename then keeps that file's).
std::vector<std::string> NewNames(const std::vector<PathBuffer>& inputs, const PathBuffer& to) {
    PathBuffer name;
    FilePartOf(to.c_str(), name);
    PathBuffer base;
    char extension[12] = {};   // the rename's own width: a longer extension is cut
    SplitExtension(base, extension, name.c_str());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        PathBuffer numbered;
        if (inputs.size() > 1 && !numbered.Format("%s-%04d.%s", base.c_str(), static_cast<int>(i), extension)) {
            names.emplace_back();
            continue;
        }
        const char* separator = LastSeparator(inputs[i].c_str());
        const std::string folder(inputs[i].c_str(), separator == nullptr ? 0 : separator - inputs[i].c_str() + 1);
        names.push_back(folder + (inputs.size() > 1 ? numbered.c_str() : name.c_str()));
    }
    return names;
}

void Rename(Output& output, const RenameArguments& arguments) {
    const auto inputs = NamesOf(output, arguments.inputs);
    const auto to = NameOf(output, arguments.to);
    if (!inputs || !to) return;
    // Every new name is looked at before any file is renamed: one that is
    // taken would leave the list half renamed, its numbers shifted.
    const std::vector<std::string> names = NewNames(*inputs, *to);
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || KindOfPath(names[i].c_str()) == FileKind::Missing) continue;
        // A name an earlier file of the list holds is free by its turn.
        bool freed = false;
        for (std::size_t j = 0; j < i && !freed; ++j) freed = IsSameFile(names[i].c_str(), (*inputs)[j].c_str());
        if (!freed) taken.push_back(names[i]);
    }
    for (const std::string& name : taken) output.Fail(name, "exists; no file is renamed");
    if (!taken.empty()) return;
    if (arguments.dryRun) {
        nlohmann::json renames = nlohmann::json::array();
        for (std::size_t i = 0; i < names.size(); ++i) {
            output.Text("would rename " + arguments.inputs[i] + " to " + names[i] + "\n");
            renames.push_back({{"from", JsonText(arguments.inputs[i])}, {"to", JsonText(names[i])}});
        }
        return output.Json({{"dry_run", true}, {"rename", renames}});
    }
    const RenameResult result = RenameSequential(*inputs, *to);
    // Each file that kept its name is named with the reason; with --json
    // that goes into the one document too.
    nlohmann::json kept = nlohmann::json::array();
    for (const Failure& failure : result.notRenamed) {
        const std::string reason = FailureReason(failure);
        output.Fail(failure.file, "not renamed: " + reason);
        kept.push_back({{"file", JsonText(failure.file)}, {"reason", reason}});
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
        "rename", "Rename the files to NAME-0000.EXT, NAME-0001.EXT, ... in list order (one file: to NAME.EXT)");
    auto arguments = std::make_shared<RenameArguments>();
    command->add_option("--to", arguments->to, "The new name (only its file part counts)")->required();
    command->add_option("inputs", arguments->inputs, "The files, in order")
        ->required()
        ->check(NotStandardInput("has no name to rename"));
    command->add_flag("--dry-run", arguments->dryRun, "Say what each file would be renamed to, and rename nothing");
    command->footer(R"(Each file is renamed in its own folder. The numbers start at 0000 (as the
window program's); a single file is renamed to NAME.EXT itself, without a
number, as the window program renames a list of one. When a new name exists
already, no file is renamed and the run ends with exit status 1 (rename
never replaces a file: there is no --force). With --json:
{"renamed", "last", "folder", "not_renamed": [{"file", "reason"}]}.

Examples:
  vorlix-cli rename --to live.mp3 a.mp3 b.mp3 c.mp3   (live-0000.mp3, live-0001.mp3, ...)
  vorlix-cli --json rename --to album.mp3 *.mp3)");
    command->callback([arguments, &output] { Rename(output, *arguments); });
}

}   // namespace vorlix::cli
