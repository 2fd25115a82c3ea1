// join: every input, in order, into one output file, as the window program joins.
#include <memory>
#include <string>
#include <vector>

#include "base/native_file.h"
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
    // An input that cannot be opened would be left out of the output: the
    // command line refuses such a join before it writes anything.
    for (const PathBuffer& input : *inputs) {
        const FileKind kind = KindOfPath(input.c_str());
        if (kind != FileKind::Regular && kind != FileKind::Link) {
            return output.Fail(input.c_str(), ErrorForKind(kind).Reason());
        }
    }
    const JoinResult result = JoinFiles(*inputs, *target, JoinInputs::EveryOneNeeded);
    switch (result.outcome) {
    case JoinOutcome::Joined:
        break;
    case JoinOutcome::OutputIsListed:
        return output.Fail(arguments.output, "the output is one of the inputs; nothing is written");
    case JoinOutcome::OutputNotAFile:
        return output.Fail(arguments.output, ReasonOf(result.failure.error, "is not a file") + "; nothing is written");
    case JoinOutcome::InputNotOpened:
    case JoinOutcome::ReadFailed:
        return output.Fail(result.failure.path, ReasonOf(result.failure.error, "cannot be read") + "; no output is made",
                           result.failure.offset);
    case JoinOutcome::WriteFailed:
        return output.Fail(result.failure.path, ReasonOf(result.failure.error, "cannot be written"));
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
