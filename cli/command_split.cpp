// split: numbered pieces. With --frames every cut is on a frame boundary (by
// size, by time or into equal parts); without it the window program's byte
// rule (by size, the sync check with --sync), over one or more files.
#include <limits>
#include <memory>

#include "cli/byte_pieces.h"
#include "cli/commands.h"
#include "cli/frame_pieces.h"
#include "cli/option_checks.h"

namespace vorlix::cli {
namespace {

struct SplitArguments {
    PieceOptions pieces;
    std::uint64_t size = 0;
    double every = 0;
    std::uint32_t parts = 0;
};

void Split(Output& output, const SplitArguments& a) {
    if (!a.pieces.frames) {
        if (a.every > 0 || a.parts > 0) throw CLI::ValidationError("--every/--parts", "need --frames");
        if (a.size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw CLI::ValidationError("--size", "is at most 2147483647 bytes without --frames");
        }
        return RunByteSplit(output, a.pieces.files, static_cast<std::int32_t>(a.size),
                            {a.pieces.extension, a.pieces.sync});
    }
    if (a.pieces.files.size() != 1) throw CLI::ValidationError("file", "--frames splits one file");
    frames::SplitRequest request{a.pieces.files.front(), frames::BySize{a.size}, a.pieces.extension};
    if (a.every > 0) request.rule = frames::ByTime{a.every};
    if (a.parts > 0) request.rule = frames::IntoParts{a.parts};
    RunFramePieces(output, request);
}

}   // namespace

void AddSplitCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("split", "Split into numbered pieces (<name>-0001.mp3, ...)");
    auto arguments = std::make_shared<SplitArguments>();
    AddPieceOptions(*command, arguments->pieces, true);
    auto* how = command->add_option_group("how", "Exactly one of");
    how->add_option("--size", arguments->size, "Pieces of N bytes (with --frames: at most N, whole frames)")
        ->check(kWholeAtLeastOne);
    how->add_option("--every", arguments->every, "With --frames: pieces of SECONDS each (a positive number, 90.5)")
        ->check(kPositiveFinite);
    how->add_option("--parts", arguments->parts, "With --frames: K pieces of equal duration")->check(kWholeAtLeastOne);
    how->require_option(1);
    command->footer(R"(Bytes (without --frames), as the window program: every file in turn is cut
into pieces of --size bytes (1 to 2147483647), named <name>-0001.<extension>
on, the numbers running on across the files. With --sync each piece goes on
to the next frame sync, so that the next piece begins on a frame.
With --frames one file is cut on frame boundaries: --size N (at most N bytes
a piece, at least one frame each), --every SECONDS (a positive number, cut at
the boundary nearest to each multiple) or --parts K (K pieces of equal
duration); every piece gets its own Xing/Info frame. No piece is too short to
open: with --every or --parts a tail of fewer than 10 frames joins the piece
before it, and with --size a last piece of one frame shares the frames of
the piece before it (half each, both within --size).

Examples:
  vorlix-cli split --size 1000000 a.mp3 b.mp3
  vorlix-cli split --sync --size 1000000 --extension mpa song.mp3
  vorlix-cli split --frames --every 300 song.mp3
  vorlix-cli split --frames --parts 3 --json song.mp3)");
    command->callback([arguments, &output] { Split(output, *arguments); });
}

}   // namespace vorlix::cli
