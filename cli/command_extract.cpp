// extract: one piece (<name>-0001.mp3) from a byte offset on. With --frames it
// starts at the first frame at or after the offset; without it exactly there.
#include <limits>
#include <memory>

#include "cli/byte_pieces.h"
#include "cli/commands.h"
#include "cli/frame_pieces.h"
#include "cli/option_checks.h"

namespace vorlix::cli {
namespace {

struct ExtractArguments {
    PieceOptions pieces;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

void Extract(Output& output, const ExtractArguments& a) {
    if (a.pieces.frames) {
        return RunFramePieces(output,
                              {a.pieces.files.front(), frames::FromOffset{a.start, a.size}, a.pieces.extension},
                              a.pieces.place, PieceCount::One);
    }
    constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (a.start > kLimit || a.size > kLimit) {
        throw CLI::ValidationError("--start/--size", "are at most 2147483647 bytes without --frames");
    }
    RunByteExtract(output, a.pieces.files.front(), static_cast<std::int32_t>(a.size),
                   static_cast<std::int32_t>(a.start), {a.pieces.extension, a.pieces.sync, a.pieces.place});
}

}   // namespace

void AddExtractCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("extract", "Extract one piece (<name>-0001.mp3) from a byte offset on");
    auto arguments = std::make_shared<ExtractArguments>();
    AddPieceOptions(*command, arguments->pieces);
    command->add_option("--start", arguments->start, "Byte offset the piece starts at (with --frames: the next frame)")
        ->required()
        ->check(kWholeAtLeastZero);
    command->add_option("--size", arguments->size, "N bytes (with --frames: at most N)")
        ->required()
        ->check(kWholeAtLeastOne);
    command->footer(R"(Bytes (without --frames), as the window program: the piece holds --size
bytes from byte --start on (each at most 2147483647); with --sync it goes on
to the next frame sync. With --frames it starts at the first frame at or
after --start and holds whole frames, at most --size bytes.
The piece is <name>-0001.<extension>; an earlier one of that name is replaced.

Examples:
  vorlix-cli extract --start 0 --size 500000 song.mp3
  vorlix-cli extract --sync --start 1000000 --size 500000 --extension mpa song.mp3
  vorlix-cli extract --frames --start 1000000 --size 500000 song.mp3)");
    command->callback([arguments, &output] { Extract(output, *arguments); });
}

}   // namespace vorlix::cli
