// extract --frames: one piece from the first frame at or after a byte offset.
#include <memory>

#include "cli/commands.h"
#include "cli/frame_pieces.h"

namespace vorlix::cli {
namespace {

struct ExtractArguments {
    PieceOptions pieces;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

}  // namespace

void AddExtractCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("extract", "Extract one piece (<name>-0001.mp3) from a byte offset on");
    auto arguments = std::make_shared<ExtractArguments>();
    AddPieceOptions(*command, arguments->pieces);
    command->add_option("--start", arguments->start, "Byte offset the piece starts at (the next frame)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    command->add_option("--size", arguments->size, "At most N bytes")->required()->check(CLI::PositiveNumber);
    command->callback([arguments, &output] {
        RunFramePieces(output, {arguments->pieces.file, frames::FromOffset{arguments->start, arguments->size},
                                arguments->pieces.extension});
    });
}

}  // namespace vorlix::cli
