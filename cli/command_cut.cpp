// cut --frames: the span between two times, counted in frames.
#include <memory>

#include "cli/commands.h"
#include "cli/frame_pieces.h"
#include "cli/time_text.h"

namespace vorlix::cli {
namespace {

struct CutArguments {
    PieceOptions pieces;
    std::string from;
    std::string to;
};

}  // namespace

void AddCutCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("cut", "Cut out the span between two times (<name>-0001.mp3)");
    auto arguments = std::make_shared<CutArguments>();
    AddPieceOptions(*command, arguments->pieces);
    command->add_option("--from", arguments->from, "Start (MM:SS)")->required()->check(TimeValidator());
    command->add_option("--to", arguments->to, "End (MM:SS)")->required()->check(TimeValidator());
    command->callback([arguments, &output] {
        const double from = *ParseTime(arguments->from);
        const double to = *ParseTime(arguments->to);
        if (to <= from) throw CLI::ValidationError("--to", "must be later than --from");
        RunFramePieces(output, {arguments->pieces.file, frames::TimeSpan{from, to}, arguments->pieces.extension});
    });
}

}  // namespace vorlix::cli
