// cut: the span between two times. With --frames the time is counted in
// frames; without it, as in the window program, a time is the same share of
// the bytes as of the whole time given with --whole.
#include <memory>

#include "cli/byte_pieces.h"
#include "cli/commands.h"
#include "cli/frame_pieces.h"
#include "cli/time_text.h"

namespace vorlix::cli {
namespace {

struct CutArguments {
    PieceOptions pieces;
    std::string from;
    std::string to;
    std::string whole;
};

void Cut(Output& output, const CutArguments& a) {
    if (!a.pieces.frames) {
        if (a.whole.empty()) throw CLI::ValidationError("--whole", "is needed without --frames");
        return RunByteCut(output, a.pieces.files.front(), a.whole, a.from, a.to, {a.pieces.extension, a.pieces.sync});
    }
    if (!a.whole.empty()) throw CLI::ValidationError("--whole", "is for the byte mode, without --frames");
    const auto from = ParseTime(a.from);
    const auto to = ParseTime(a.to);
    if (!from) throw CLI::ValidationError("--from", std::string("not a time (") + kTimeForm + "): " + a.from);
    if (!to) throw CLI::ValidationError("--to", std::string("not a time (") + kTimeForm + "): " + a.to);
    if (*to <= *from) throw CLI::ValidationError("--to", "must be later than --from");
    RunFramePieces(output, {a.pieces.files.front(), frames::TimeSpan{*from, *to}, a.pieces.extension});
}

}   // namespace

void AddCutCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("cut", "Cut out the span between two times");
    auto arguments = std::make_shared<CutArguments>();
    AddPieceOptions(*command, arguments->pieces);
    command->add_option("--from", arguments->from, "Start (MM:SS)")->required();
    command->add_option("--to", arguments->to, "End (MM:SS)")->required();
    command->add_option("--whole", arguments->whole, "Without --frames: the playing time of the whole file (MM:SS)");
    command->callback([arguments, &output] { Cut(output, *arguments); });
}

}   // namespace vorlix::cli
