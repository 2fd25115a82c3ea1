// join: every input, in order, into one output file, as the window program
// joins; with --frames, into one clean stream of frames.
#include <memory>
#include <string>
#include <vector>

#include "base/native_file.h"
#include "base/path_names.h"
#include "cli/byte_mode.h"
#include "cli/commands.h"
#include "cli/file_guard.h"
#include "cli/option_checks.h"
#include "cli/placement.h"
#include "frames/frame_join.h"
#include "stream/join.h"

namespace vorlix::cli {
namespace {

// A failure of the output, told under the name it is given (it was written
// in the staging folder).
Failure Outputs(Failure failure, const std::string& output) {
    // The failure is a copy, so the result it came from keeps the staged name; only the message
    // changes.
    failure.file = output;
    return failure;
}

// The order of inputs is the order of the join, and an output of "-" stands for standard output.
struct JoinArguments {
    std::string output;
    std::vector<std::string> inputs;
    bool frames = false;
    bool mixed = false;
    PlacementOptions place;
};

// The output's name, but when it went to standard output, which holds the output itself.
void Report(Output& output, const std::string& text) {
    // The two prefixes match the two lines the callers build from an output of "-": "-\n" for a
    // plain join and "- (pieces of one source..." for a rejoined one. A file named "-x.mp3"
    // matches neither and is still reported. A new suffix for that line must begin with a space or
    // a line end, or this test misses it.
    if (text.compare(0, 2, "-\n") == 0 || text.compare(0, 2, "- ") == 0) return;
    output.Text(text);
}

// Puts one trait of a header into words. MismatchText calls it twice with the same trait, once for
// each side, so that the two values read alike.
std::string StreamText(frames::StreamTrait trait, const format::MpegHeader& header) {
    switch (trait) {
    case frames::StreamTrait::Layer:
        return std::string("Layer ") + format::LayerName(header.layer);
    case frames::StreamTrait::Version:
        return format::VersionName(header.version);
    case frames::StreamTrait::SampleRate:
        return std::to_string(header.SampleRate()) + " Hz";
    case frames::StreamTrait::Channels:
        // Every mode but mono counts as two channels, so stereo and joint stereo give the same
        // words.
        return header.mode == format::ChannelMode::Mono ? "mono" : "two channels";
    case frames::StreamTrait::FreeFormat:
        return header.FreeFormat() ? "free format of " + std::to_string(header.freeLength) + " bytes"
                                   : std::string("by bitrate");
    }
    // Reached only by a value outside the listed traits. There is no default case, so a compiler
    // can warn when a new trait lacks its words.
    return {};
}

// What differs, in the input's terms and the first input's.
std::string MismatchText(const frames::StreamMismatch& mismatch) {
    // For a sample rate the values read "48000 Hz, the first input's 44100 Hz": the refused input
    // comes first, then the one that set the measure.
    return std::string(frames::TraitName(mismatch.trait)) + " " + StreamText(mismatch.trait, mismatch.other) +
           ", the first input's " + StreamText(mismatch.trait, mismatch.first) +
           " (--mixed joins them all the same)";
}

// The inputs' bytes, the total of a join's progress.
std::uint64_t TotalBytes(const std::vector<std::string>& inputs) {
    // The sum only feeds the progress watch; the join itself does not depend on it.
    std::uint64_t total = 0;
    for (const std::string& input : inputs) total += QueryFileSize(input.c_str());
    return total;
}

// The frames are written under the staged name, and Place then gives them the output's name. Every
// failure before Place returns early, so a join that broke off is never placed.
void JoinFrames(Output& output, const JoinArguments& arguments, Placement& placement, const std::string& staged) {
    // The lambda bounds the life of the watch: it is destroyed as soon as the join returns, before
    // any failure or result is printed.
    const auto result = [&] {
        const auto watch = placement.Watch(TotalBytes(arguments.inputs));
        return frames::JoinFrames({arguments.inputs, staged, arguments.mixed});
    }();
    if (result.error) {
        if (result.mismatch) {
            // A mismatch is told under the name in the error, not under the output's, since the
            // user has to know which input does not fit.
            return output.Fail(result.error->file,
                               FailureText(*result.error) + ": " + MismatchText(*result.mismatch));
        }
        // The error is copied because the result is const. Only the staged name is exchanged for
        // the output's; an error about an input keeps that input's name.
        Failure error = *result.error;
        if (error.file == staged) error.file = arguments.output;
        return output.Fail(arguments.output, error);
    }
    if (!placement.Place({{staged, arguments.output}}, arguments.inputs)) return;
    if (output.json) {
        nlohmann::json joints = nlohmann::json::array();
        for (const auto& joint : result.joints) {
            // The value after is an index into the inputs: with a, b and c, a joint with after 1
            // lies between b and c.
            joints.push_back({{"after", JsonText(arguments.inputs[joint.after])},
                              {"rejoined", joint.rejoined},
                              {"gap_samples", joint.gapSamples},
                              {"reservoir_missing", joint.reservoirMissing}});
        }
        // An absent delay or padding becomes null and not 0, because 0 is a value a stream can
        // really have.
        return output.Json({{"output", JsonText(arguments.output)},
                            {"inputs", arguments.inputs.size()},
                            {"rejoined", result.rejoined},
                            {"frames", result.frames},
                            {"samples", result.samples},
                            {"delay", result.delay ? nlohmann::json(*result.delay) : nlohmann::json(nullptr)},
                            {"padding", result.padding ? nlohmann::json(*result.padding) : nlohmann::json(nullptr)},
                            {"skipped_bytes", result.skippedBytes},
                            {"joints", joints}});
    }
    Report(output, arguments.output + (result.rejoined ? " (pieces of one source, put back together)\n" : "\n"));
    for (const auto& joint : result.joints) {
        const std::string& after = arguments.inputs[joint.after];
        // Fewer samples than the two decodes: the decoder's overlap runs them together.
        if (joint.gapSamples > 0) {
            output.Text("  after " + after + ": a gap of " + std::to_string(joint.gapSamples) + " samples\n");
        } else if (joint.gapSamples < 0) {
            // The sign tells the kind of joint: -1105 is shown as an overlap of 1105 samples, 1105
            // as a gap, and 0 gives no line.
            output.Text("  after " + after + ": an overlap of " + std::to_string(-joint.gapSamples) + " samples\n");
        }
        if (joint.reservoirMissing) {
            // The damage is in the input that follows the joint, hence the index plus one. This
            // relies on a joint never being reported after the last input. In JSON the same fact
            // is the joint's reservoir_missing.
            Output::Note(arguments.inputs[joint.after + 1],
                         "its first frame takes reservoir bytes that were in frames before it; it starts damaged");
        }
    }
}

// All checks come before the staged file is asked for, and the output's name is touched only by
// Place at the end. Keep that order when adding a step: a refused or failed join must leave an
// existing output as it was.
void Join(Output& output, const JoinArguments& arguments) {
    Placement placement(output, arguments.place);
    // Both conversions run before either result is tested, so trouble with the output's name does
    // not hide trouble with an input's.
    const auto target = NameOf(output, arguments.output);
    const auto inputs = NamesOf(output, arguments.inputs);
    if (!target || !inputs) return;
    // What killed writers left half done to an input is undone before any is read.
    if (!SettledForReading(output, arguments.inputs)) return;
    for (const std::string& input : arguments.inputs) {
        // Writing the output would empty an input before it is read.
        if (arguments.output != "-" && IsSameFile(input.c_str(), arguments.output.c_str())) {
            return output.Usage(arguments.output + ": the output is one of the inputs; nothing is written");
        }
    }
    // Asked before the join, so that a refusal to replace an existing file does not come only
    // after all the inputs have been read and written.
    if (!placement.CheckFree({arguments.output})) return;
    // An input that cannot be opened would be left out of the output: the
    // command line refuses such a join before it writes anything.
    for (const PathBuffer& input : *inputs) {
        // A link passes as well as a regular file. Any other kind ends the join with the error
        // that belongs to it, and the first such input is the only one named.
        const FileKind kind = KindOfPath(input.c_str());
        if (kind != FileKind::Regular && kind != FileKind::Link) {
            return output.Fail(input.c_str(), ErrorForKind(kind).Reason());
        }
    }
    PathBuffer file;
    FilePartOf(arguments.output.c_str(), file);
    // The staged file takes the last part of the output's name, so "music/album.mp3" is staged as
    // "album.mp3". Standard output has no such name, and a fixed one takes its place.
    const auto staged = placement.Staged(placement.FolderFor(arguments.output), arguments.output == "-" ? "joined.mp3" : file.c_str());
    if (!staged) return;
    // Both kinds of join share the checks and the staging above; they part only here.
    if (arguments.frames) return JoinFrames(output, arguments, placement, *staged);
    PathBuffer stagedName;
    stagedName.Assign(*staged);
    const JoinResult result = [&] {
        const auto watch = placement.Watch(TotalBytes(arguments.inputs));
        // The kinds were checked above, but an input can still vanish or be locked before its
        // turn. With EveryOneNeeded that ends the join instead of leaving the input out.
        return JoinFiles(*inputs, stagedName, JoinInputs::EveryOneNeeded);
    }();
    switch (result.outcome) {
    case JoinOutcome::Joined:
        break;
    // JoinFiles looks for the output among its inputs as well, and the answer is worded as the
    // check above words it.
    case JoinOutcome::OutputIsListed:
        return output.Usage(arguments.output + ": the output is one of the inputs; nothing is written");
    // Failures of the output pass through Outputs, because they carry the staged name. Those of an
    // input, below, already carry the name the user knows.
    case JoinOutcome::OutputNotAFile:
        return output.Fail(arguments.output, Outputs(result.failure, arguments.output), FailureWords::Why,
                           "nothing is written");
    case JoinOutcome::InputNotOpened:
    case JoinOutcome::ReadFailed:
        return output.Fail(arguments.output, result.failure, FailureWords::Why, "no output is made");
    case JoinOutcome::WriteFailed:
        return output.Fail(arguments.output, Outputs(result.failure, arguments.output), FailureWords::Why);
    }
    // Only the Joined outcome gets this far; every other case has returned, so no partial file
    // takes the output's name.
    if (!placement.Place({{*staged, arguments.output}}, arguments.inputs)) return;
    if (output.json) return output.Json({{"output", JsonText(arguments.output)}, {"inputs", inputs->size()}});
    Report(output, arguments.output + "\n");
}

}   // namespace

void AddJoinCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("join", "Join the input files, in order, into one output file");
    // The callback shares ownership, because the options fill these arguments long after this
    // function has returned.
    auto arguments = std::make_shared<JoinArguments>();
    command
        ->add_option("-o,--output", arguments->output,
                     "The output file (never one of the inputs; - for standard output)")
        ->required();
    command->add_option("inputs", arguments->inputs, "The input files, in order")
        ->required()
        ->check(NotStandardInput("is no input of a join, which checks every input before it reads one"));
    // The flag is kept so that --mixed can require it: --mixed alone is refused while parsing, and
    // the plain join never has to look at it.
    auto* frames = command->add_flag("--frames", arguments->frames,
                                     "Join the audio frames into one clean stream with one new Xing/Info frame");
    command
        ->add_flag("--mixed", arguments->mixed,
                   "With --frames: join inputs of different sample rates, channels, MPEG versions or layers")
        ->needs(frames);
    AddPlacementOptions(*command, arguments->place, false);
    command->footer(R"(Without --frames: the inputs' bytes, in the order given, as the window
program joins them; every tag and Xing/Info frame of every input stays
where it was.

With --frames: one clean stream that players and gapless decoders take as
one file. The first input's leading tags (ID3v2) and the last input's
trailing tags (ID3v1, APE, Lyrics3) are kept; every other tag, every
Xing/Info frame and every byte between frames that is no frame is left
out; one new Xing/Info frame with an encoder extension describes the
whole: frame and byte counts, seek table, the first input's encoder delay
and the last input's padding, music and tag CRCs. An input without an
encoder extension decodes untrimmed; when it comes first, two granules of
silence before it let the delay keep its start as it was. Inputs of
another sample rate, channel count (mono or not), MPEG version or layer
are refused unless --mixed is given; Layer I and II, which have no bit
reservoir, join as Layer III does, without an information frame.
Pieces that split --exact made of one file, joined in order, give that
file's audio frames back byte for byte and decode to exactly its samples
over their spans ("rejoined"). Between files encoded apart each joint
keeps a gap (the first file's padding and the next one's delay, in
samples) that no join without a new encoding removes: the report names
it, and says when the next file's first frame takes bit-reservoir bytes
from frames before it, which are then another file's (it starts damaged).
Take --frames for a file to play or to cut again; the default byte join
for the window program's result.

With --json, --frames gives {"output", "inputs", "rejoined", "frames",
"samples" (of a gapless decode), "delay", "padding" (null for Layer I and
II, which have no information frame and decode untrimmed), "skipped_bytes",
"joints": [{"after": the input before the joint, "rejoined",
"gap_samples", "reservoir_missing"}]}.
When an input cannot be read, no output is left. An output that exists is
not replaced without --force (-f); with -o - the output goes to standard
output (through a temporary file, for the Xing/Info frame is written last).

Examples:
  vorlix-cli join -o whole.mp3 part1.mp3 part2.mp3 part3.mp3
  vorlix-cli --json join -o whole.mp3 song-*.mp3
  vorlix-cli join --frames -o album.mp3 track1.mp3 track2.mp3
  vorlix-cli --json join --frames -o song.mp3 song-0001.mp3 song-0002.mp3)");
    command->callback([arguments, &output] { Join(output, *arguments); });
}

}   // namespace vorlix::cli
