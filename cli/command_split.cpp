// split --frames: pieces by size, by time or into equal parts, every cut on a
// frame boundary.
#include <memory>

#include "cli/commands.h"
#include "cli/frame_pieces.h"

namespace vorlix::cli {
namespace {

struct SplitArguments {
    PieceOptions pieces;
    std::uint64_t size = 0;
    double every = 0;
    std::uint32_t parts = 0;
};

}  // namespace

void AddSplitCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("split", "Split a file into numbered pieces (<name>-0001.mp3, ...)");
    auto arguments = std::make_shared<SplitArguments>();
    AddPieceOptions(*command, arguments->pieces);
    auto* how = command->add_option_group("how", "Exactly one of");
    how->add_option("--size", arguments->size, "Pieces of at most N bytes")->check(CLI::PositiveNumber);
    how->add_option("--every", arguments->every, "Pieces of SECONDS each")->check(CLI::PositiveNumber);
    how->add_option("--parts", arguments->parts, "K pieces of equal duration")->check(CLI::PositiveNumber);
    how->require_option(1);
    command->callback([arguments, &output] {
        frames::SplitRequest request{arguments->pieces.file, frames::BySize{arguments->size},
                                     arguments->pieces.extension};
        if (arguments->every > 0) request.rule = frames::ByTime{arguments->every};
        if (arguments->parts > 0) request.rule = frames::IntoParts{arguments->parts};
        RunFramePieces(output, request);
    });
}

}  // namespace vorlix::cli
