// split: numbered pieces. With --frames every cut is on a frame boundary (by
// size, by time or into equal parts); without it the window program's byte
// rule (by size, the sync check with --sync), over one or more files.
#include <limits>
#include <memory>
#include <vector>

#include "cli/byte_pieces.h"
#include "cli/commands.h"
#include "cli/cue_tracks.h"
#include "cli/frame_pieces.h"
#include "cli/option_checks.h"

namespace vorlix::cli {
namespace {

struct SplitArguments {
    PieceOptions pieces;
    std::string cue;
    std::uint64_t size = 0;
    double every = 0;
    std::uint32_t parts = 0;
};

void SplitExactly(Output& output, const SplitArguments& a) {
    if (a.pieces.files.size() != 1) throw CLI::ValidationError("file", "--exact splits one file");
    frames::ExactRequest request{a.pieces.files.front(), frames::ExactSize{a.size}, a.pieces.extension};
    if (a.every > 0) request.rule = frames::ExactEvery{a.every};
    if (a.parts > 0) request.rule = frames::ExactParts{a.parts};
    if (!a.cue.empty()) {
        CueTracks tracks = LoadCueTracks(request.input, a.cue);
        if (tracks.failure) return output.Fail(a.cue, *tracks.failure, FailureWords::Why);
        request.rule = std::move(tracks.tracks);
        return RunExactPieces(output, request, a.pieces.place, PieceCount::Many, tracks.fields);
    }
    RunExactPieces(output, request, a.pieces.place, PieceCount::Many);
}

void Split(Output& output, const SplitArguments& a, std::size_t rules) {
    if (rules != 1) {
        throw CLI::ValidationError("--size, --every, --parts, --cue",
                                   rules == 0 ? "one of them is needed, to say how to split"
                                              : "only one of them is taken at a time");
    }
    if (a.pieces.exact) return SplitExactly(output, a);
    if (!a.cue.empty()) throw CLI::ValidationError("--cue", "needs --exact");
    if (!a.pieces.frames) {
        if (a.every > 0 || a.parts > 0) throw CLI::ValidationError("--every/--parts", "need --frames or --exact");
        if (a.size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw CLI::ValidationError("--size", "is at most 2147483647 bytes without --frames");
        }
        return RunByteSplit(output, a.pieces.files, static_cast<std::int32_t>(a.size),
                            {a.pieces.extension, a.pieces.sync, a.pieces.place});
    }
    if (a.pieces.files.size() != 1) throw CLI::ValidationError("file", "--frames splits one file");
    frames::SplitRequest request{a.pieces.files.front(), frames::BySize{a.size}, a.pieces.extension};
    if (a.every > 0) request.rule = frames::ByTime{a.every};
    if (a.parts > 0) request.rule = frames::IntoParts{a.parts};
    RunFramePieces(output, request, a.pieces.place, PieceCount::Many);
}

}   // namespace

void AddSplitCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("split", "Split into numbered pieces (<name>-0001.mp3, ...)");
    auto arguments = std::make_shared<SplitArguments>();
    AddPieceOptions(*command, arguments->pieces, true, true);
    // Exactly one rule: checked when the command runs, so that the help lists
    // them as options like the others.
    std::vector<CLI::Option*> rules;
    rules.push_back(command->add_option("--size", arguments->size, "Pieces of N bytes (with --frames: at most N, whole frames)")
        ->check(kWholeAtLeastOne));
    rules.push_back(command->add_option("--every", arguments->every,
                    "With --frames or --exact: pieces of SECONDS each (a positive number, 90.5)")
        ->check(kPositiveFinite));
    rules.push_back(command->add_option("--parts", arguments->parts, "With --frames or --exact: K pieces of equal duration")
        ->check(kWholeAtLeastOne));
    rules.push_back(command->add_option("--cue", arguments->cue,
                    "With --exact: one piece per track of the CUE sheet FILE, named and tagged from it"));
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
With --exact (Layer III) each piece decodes to exactly the source's samples
over its span, with no gap and no click at the cuts, in players that honour
the encoder delay and padding (gapless players): it keeps a few frames around
its span, starts with a silent frame that carries the bit reservoir its first
frame needs, and its Xing/Info frame's encoder extension says how many
samples to drop at each end. --every S cuts at round(k x S x rate) samples,
--parts K gives pieces whose lengths differ by at most one sample, --size N
keeps every piece file (tags and extra frames included) within N bytes, and
--cue SHEET makes one piece per TRACK from its INDEX 01, named "NN title.mp3"
and tagged (ID3v1 in code page 932, ID3v2.4 in UTF-8) from the sheet.
Samples are counted as a gapless decoder gives them; a source whose Xing/Info
frame has no encoder extension is counted untrimmed, as ffmpeg decodes it
(mpg123 drops 529 samples more at its start), and decoders drop at least 529
at the end however small the padding. A free-format file is cut when its
frames keep one length (mpg123 decodes such files, ffmpeg none), and refused
otherwise. A piece's delay stays within 2880 samples and its padding within
2304, as far as some players take them, except MPEG-1 mono pieces: a
decoder needs the frames before their first kept one in the parity they
have in the source, which may take a second silent frame and a delay of up
to 4031. Refused, with the reason: a source whose Xing/Info frame decoders
read each their own way (info says "differ"), a span by bytes after a
frame that are no frame (a frame cut short), which decoders read each their
own way, and in mono MPEG-2 and 2.5 a piece starting where no lead-in of
silent frames gives mpg123 the count of synthesised frames it rounds by
(about a quarter of the points). Take --frames for players that
ignore the encoder delay; take --exact when the pieces must play as the
source did. join --frames puts --exact pieces back together.

Exactly one of --size, --every, --parts and --cue says how to split.
Outputs: no file is replaced without --force; -d DIR puts the pieces in DIR,
--name TEMPLATE names them from the fields {stem} (the input's name without
its extension), {n} (the piece number, 4 digits) or {n:W} (W digits), {ext},
{start} and {end} (HH-MM-SS.mmm, with --frames or --exact) and, with --cue,
{track}, {title}, {performer} and {album}; a template without {ext} ends
with it, and a character a name cannot hold becomes _. A template must keep
the pieces apart ({n}, {start}, {end} or {track}). --dry-run says what would
be made or replaced. With --json: {"pieces": [...], ...} (see the manual page).

Examples:
  vorlix-cli split --size 1000000 a.mp3 b.mp3
  vorlix-cli split --frames --every 60 -d parts --name "{stem} {n:2}" song.mp3
  vorlix-cli split --sync --size 1000000 --extension mpa song.mp3
  vorlix-cli split --frames --every 300 song.mp3
  vorlix-cli split --frames --parts 3 --json song.mp3
  vorlix-cli split --exact --every 60 song.mp3
  vorlix-cli split --exact --cue album.cue album.mp3)");
    command->callback([arguments, &output, rules] {
        std::size_t given = 0;
        for (const CLI::Option* rule : rules) given += rule->count() > 0;
        Split(output, *arguments, given);
    });
}

}   // namespace vorlix::cli
