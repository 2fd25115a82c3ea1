// split: numbered pieces. With --frames every cut is on a frame boundary (by
// size, by time or into equal parts); without it the window program's byte
// rule (by size, the sync check with --sync), over one or more files.
#include <limits>
#include <memory>

#include "cli/byte_pieces.h"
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
    how->add_option("--size", arguments->size, "Pieces of N bytes (with --frames: at most N)")
        ->check(CLI::PositiveNumber);
    how->add_option("--every", arguments->every, "--frames: pieces of SECONDS each")->check(kPositiveDuration);
    how->add_option("--parts", arguments->parts, "--frames: K pieces of equal duration")->check(CLI::PositiveNumber);
    how->require_option(1);
    command->callback([arguments, &output] { Split(output, *arguments); });
}

}   // namespace vorlix::cli
