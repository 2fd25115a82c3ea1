// join: every input, in order, into one output file, as the window program joins.
#include <memory>
#include <string>
#include <vector>

#include "base/path_names.h"
#include "cli/byte_mode.h"
#include "cli/commands.h"
#include "stream/join.h"

namespace vorlix::cli {
namespace {

struct JoinArguments {
    std::string output;
    std::vector<std::string> inputs;
};

void Join(Output& output, const JoinArguments& arguments) {
    const auto target = NameOf(output, arguments.output);
    const auto inputs = NamesOf(output, arguments.inputs);
    if (!target || !inputs) return;
    const JoinResult result = JoinFiles(*inputs, *target);
    if (result.outcome == JoinOutcome::OutputIsListed) {
        return output.Fail(arguments.output, "the output is one of the inputs; nothing is written", 0);
    }
    if (!result.unreadable.empty() || !result.complete) {
        // A join that lost an input or a byte leaves no output behind.
        DeleteFileNamed(target->c_str());
        const std::string file = result.unreadable.empty() ? arguments.output : result.unreadable.front();
        return output.Fail(file, result.unreadable.empty() ? "not every byte reached the output" : "cannot be read", 0);
    }
    if (output.json) return output.Json({{"output", JsonText(arguments.output)}, {"inputs", inputs->size()}});
    output.Text(arguments.output + "\n");
}

}   // namespace

void AddJoinCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("join", "Join the input files, in order, into one output file");
    auto arguments = std::make_shared<JoinArguments>();
    command
        ->add_option("-o,--output", arguments->output,
                     "The output file (replaced when it exists; never one of the inputs)")
        ->required();
    command->add_option("inputs", arguments->inputs, "The input files, in order")->required();
    command->footer(R"(The inputs' bytes, in the order given, as the window program joins them.
When an input cannot be read, no output is left.

Examples:
  vorlix-cli join -o whole.mp3 part1.mp3 part2.mp3 part3.mp3
  vorlix-cli --json join -o whole.mp3 song-*.mp3)");
    command->callback([arguments, &output] { Join(output, *arguments); });
}

}   // namespace vorlix::cli
