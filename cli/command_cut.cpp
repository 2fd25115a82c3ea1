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
    if (!a.pieces.frames && !a.pieces.exact) {
        if (a.whole.empty()) throw CLI::ValidationError("--whole", "is needed without --frames (the playing time)");
        return RunByteCut(output, a.pieces.files.front(), a.whole, a.from, a.to, {a.pieces.extension, a.pieces.sync, a.pieces.place});
    }
    if (!a.whole.empty()) throw CLI::ValidationError("--whole", "is for the byte mode, without --frames or --exact");
    const auto from = ParseTime(a.from);
    const auto to = ParseTime(a.to);
    if (!from) throw CLI::ValidationError("--from", std::string("not a time (") + kTimeForm + "): " + a.from);
    if (!to) throw CLI::ValidationError("--to", std::string("not a time (") + kTimeForm + "): " + a.to);
    if (*to <= *from) throw CLI::ValidationError("--to", "must be later than --from");
    if (a.pieces.exact) {
        return RunExactPieces(output, {a.pieces.files.front(), frames::ExactSpan{*from, *to}, a.pieces.extension},
                              a.pieces.place, PieceCount::One);
    }
    RunFramePieces(output, {a.pieces.files.front(), frames::TimeSpan{*from, *to}, a.pieces.extension},
                   a.pieces.place, PieceCount::One);
}

}   // namespace

void AddCutCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("cut", "Cut out the span between two times");
    auto arguments = std::make_shared<CutArguments>();
    AddPieceOptions(*command, arguments->pieces, false, true);
    command->add_option("--from", arguments->from, "Start of the span (see the time forms below)")->required();
    command->add_option("--to", arguments->to, "End of the span")->required();
    command->add_option("--whole", arguments->whole,
                        "Bytes (needed without --frames): the playing time of the whole file");
    command->footer(R"(Bytes (without --frames), as the window program: a time is H:M:S, M:S or S,
at most 19 characters. Each part is a whole number read as C's atoi reads
one: leading blanks and a sign are taken, then the digits up to the first
other character, and the rest of the part is ignored; an empty part, or one
without digits, is 0. So 1:02:03 is 3723 seconds, 01:30 and 90 are 90,
1:30.9 is 90 and 1:2:3:4 (more than two colons) is 0. Each time becomes the
same share of the bytes as of the --whole time (bytes per second = the file's
size / --whole, in whole bytes); a --whole of 0 is refused. --from and --to
may come in either order; the piece is <name>-<the earlier time's text
without colons>.<extension>, and a span past the end runs to the end.
With --frames: a time is [[HH:]MM:]SS[.fraction] (90.5, 1:30.5, 1:01:30);
after a colon, minutes and seconds are below 60; --to must be later than
--from; the piece runs from the frame boundary nearest to --from to the one
nearest to --to, named <name>-0001.<extension>.
With --exact: the same time forms; the piece holds exactly the samples from
round(--from x rate) to round(--to x rate) of the source's decode (see
split --help for how and when to take it); a span that starts past the end
fails, one that ends past it is cut there.

Examples:
  vorlix-cli cut --whole 4:00 --from 1:30 --to 2:00 song.mp3   (song-130.mp3)
  vorlix-cli cut --sync --whole 240 --from 90 --to 120 song.mp3
  vorlix-cli cut --frames --from 1:30.25 --to 2:00 song.mp3
  vorlix-cli cut --exact --from 0:30 --to 1:00 song.mp3)");
    command->callback([arguments, &output] { Cut(output, *arguments); });
}

}   // namespace vorlix::cli
