#include "cli/frame_pieces.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "base/path_names.h"
#include "cli/file_guard.h"
#include "cli/option_checks.h"
#include "cli/time_text.h"

#include <algorithm>
#include <cstdlib>

namespace vorlix::cli {

const CLI::Validator kPositiveDuration(
    [](std::string& text) {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || !(value > 0)) {
            return "not a finite number of seconds above 0: " + text;
        }
        return std::string();
    },
    "SECONDS", "positive duration");

namespace {

// Where a frame run's pieces are named after: the input itself (beside it),
// or its file name in -d's folder.
std::string NamedAfter(const Placement& placement, const std::string& input) {
    if (placement.Options().folder.empty()) return input;
    PathBuffer file;
    FilePartOf(input.c_str(), file);
    return placement.FolderFor(input) + file.c_str();
}

std::string StemOf(const std::string& input) {
    PathBuffer file;
    FilePartOf(input.c_str(), file);
    PathBuffer stem;
    StripExtension(stem, file.c_str());
    return stem.c_str();
}

// The name piece `number` takes: the default one, or the template's.
std::string TargetOf(const Placement& placement, const std::string& input, const std::string& extension,
                     PieceFields fields) {
    if (!placement.Options().single.empty()) return placement.Options().single;
    if (!placement.Template()) return frames::PieceName(NamedAfter(placement, input), static_cast<int>(fields.number), extension);
    fields.stem = StemOf(input);
    fields.extension = extension;
    return placement.FolderFor(input) + placement.Template()->Render(fields);
}

// With --force: the default or numbered names past the last piece that hold files.
void NoteStalePieces(const Placement& placement, const std::string& input, const std::string& extension,
                     std::uint64_t last) {
    placement.NoteStalePieces(last, [&](std::uint64_t number) {
        return TargetOf(placement, input, extension, PieceFields{{}, {}, number, {}, {}, nullptr});
    });
}

// The path a frame run's pieces are named after in the staging folder of
// the folder they land in.
std::optional<std::string> StageFor(Placement& placement, const std::string& input) {
    // A name with an extension, so that the piece names strip that and no dot of the folder.
    return placement.Staged(placement.FolderFor(input), "0.x");
}

// A failure of the frame run as the user knows its files: a staged piece
// under the name it was to take.
Failure Unstaged(Failure error, const Placement& placement, const std::string& staged,
                 const std::string& input, const std::string& extension) {
    const std::string prefix = staged.substr(0, staged.size() - std::string("0.x").size());
    if (error.file.compare(0, prefix.size(), prefix) != 0) return error;
    const std::string rest = error.file.substr(prefix.size());
    std::uint64_t number = 1;
    if (rest.size() > 2 && rest.compare(0, 2, "0-") == 0) number = std::strtoull(rest.c_str() + 2, nullptr, 10);
    error.file = TargetOf(placement, input, extension, PieceFields{{}, {}, number, {}, {}, nullptr});
    return error;
}

// Reports an exact run's pieces under the names they took.
void ReportExact(Output& output, const frames::ExactRequest& request, const frames::ExactResult& result,
                 const std::function<std::string(std::size_t)>& targetOf) {
    if (output.json) {
        nlohmann::json pieces = nlohmann::json::array();
        for (std::size_t i = 0; i < result.pieces.size(); ++i) {
            const auto& piece = result.pieces[i];
            pieces.push_back({{"path", JsonText(targetOf(i))},
                              {"start_sample", piece.startSample},
                              {"samples", piece.samples},
                              {"bytes", piece.bytes},
                              {"frames", piece.frames}});
        }
        return output.Json({{"input", JsonText(request.input)}, {"pieces", pieces}});
    }
    for (std::size_t i = 0; i < result.pieces.size(); ++i) {
        const auto& piece = result.pieces[i];
        char line[160];
        std::snprintf(line, sizeof line, "  %" PRIu64 " bytes, samples %" PRIu64 " to %" PRIu64 " (%" PRIu64 ")\n",
                      piece.bytes, piece.startSample, piece.startSample + piece.samples, piece.samples);
        output.Text(targetOf(i) + line);
    }
}

}   // namespace

bool CheckTemplate(Output& output, const Placement& placement, PieceCount count, bool times, bool tracks) {
    const auto& named = placement.Template();
    if (!named) return true;
    if (named->UsesTimes() && !times) {
        output.Usage("--name: {start} and {end} are known in the frame and sample modes (--frames, --exact)");
        return false;
    }
    if (named->UsesTrack() && !tracks) {
        output.Usage("--name: {track}, {title}, {performer} and {album} are a CUE sheet's (split --exact --cue)");
        return false;
    }
    if (count == PieceCount::Many && !named->NamesEachPiece()) {
        output.Usage("--name " + placement.Options().nameTemplate +
                     ": would give every piece one name; take a field that differs from piece to piece ({n}, "
                     "{start}, {end} or {track})");
        return false;
    }
    return true;
}

void RunFramePieces(Output& output, const frames::SplitRequest& request, const PlacementOptions& options,
                    PieceCount count) {
    Placement placement(output, options);
    if (!placement.Ok() || !CheckTemplate(output, placement, count, true, false)) return;
    // One piece's name is known before the run (but for its times); a
    // split's are known at its end and checked all together then.
    const bool known = count == PieceCount::One && (!placement.Template() || !placement.Template()->UsesTimes());
    const std::string target = known ? TargetOf(placement, request.input, request.extension, {}) : std::string();
    if (known && !placement.CheckFree({target})) return;
    if (const std::string refusal = SettleForReading(request.input); !refusal.empty()) {
        return output.Fail(request.input, refusal);
    }
    const bool direct = known && placement.WritesDirectly();
    if (direct && !placement.PrepareDirect(target, {request.input})) return;
    InputFile input(request.input);
    if (!input.IsOpen()) return output.Fail(request.input, frames::FrameFailure(FailureStep::Open, 0, {}, input.OpenError()));
    frames::SplitRequest run = request;
    std::optional<std::string> staged;
    if (direct) {
        run.output = target;
        run.replace = options.force;
    } else {
        staged = StageFor(placement, request.input);
        if (!staged) return;
        run.input = *staged;
        run.stagingFolder = true;
    }
    const auto result = [&] {
        const auto watch = placement.Watch(input.Size());
        return frames::SplitFrames(input, run);
    }();
    if (result.error) {
        if (direct) return output.Fail(request.input, *result.error);
        return output.Fail(request.input, Unstaged(*result.error, placement, *staged, request.input, request.extension));
    }
    // The names are worked out again wherever they are needed: a run of
    // many pieces keeps none of them.
    const auto targetOf = [&](std::size_t i) {
        const auto& piece = result.pieces[i];
        return TargetOf(placement, request.input, request.extension,
                        PieceFields{{}, {}, i + 1, piece.start, piece.start + piece.seconds, nullptr});
    };
    const auto plannedOf = [&](std::size_t i) { return PlannedOutput{result.PiecePath(i), targetOf(i)}; };
    if (!direct && !placement.Place(result.pieces.size(), plannedOf, {request.input})) return;
    NoteStalePieces(placement, request.input, request.extension, result.pieces.size());
    if (output.json) {
        nlohmann::json pieces = nlohmann::json::array();
        for (std::size_t i = 0; i < result.pieces.size(); ++i) {
            const auto& piece = result.pieces[i];
            pieces.push_back({{"path", JsonText(targetOf(i))},
                              {"bytes", piece.bytes},
                              {"frames", piece.frames},
                              {"start", piece.start},
                              {"duration", piece.seconds}});
        }
        return output.Json({{"input", JsonText(request.input)}, {"pieces", pieces}});
    }
    for (std::size_t i = 0; i < result.pieces.size(); ++i) {
        const auto& piece = result.pieces[i];
        char line[128];
        std::snprintf(line, sizeof line, "  %" PRIu64 " bytes, %" PRIu64 " frames, from %s for %.3f s\n", piece.bytes,
                      piece.frames, ClockText(piece.start).c_str(), piece.seconds);
        output.Text(targetOf(i) + line);
    }
}

void RunExactPieces(Output& output, const frames::ExactRequest& request, const PlacementOptions& options,
                    PieceCount count, const std::vector<TrackFields>& tracks) {
    Placement placement(output, options);
    const bool cue = std::holds_alternative<frames::ExactTracks>(request.rule);
    if (!placement.Ok() || !CheckTemplate(output, placement, cue ? PieceCount::One : count, true, cue)) return;
    frames::ExactRequest inStaging = request;
    // The names known before the run: a CUE sheet's every piece, else the first.
    std::vector<std::string> known;
    bool direct = false;   // a cut whose name is known: written beside it
    if (auto* sheet = std::get_if<frames::ExactTracks>(&inStaging.rule)) {
        for (std::size_t i = 0; i < sheet->tracks.size(); ++i) {
            if (!placement.Template()) {
                PathBuffer file;
                FilePartOf(sheet->tracks[i].path.c_str(), file);
                known.push_back(placement.FolderFor(request.input) + file.c_str());
            } else if (!placement.Template()->UsesTimes()) {
                known.push_back(TargetOf(placement, request.input, "mp3",
                                         PieceFields{{}, {}, i + 1, {}, {}, i < tracks.size() ? &tracks[i] : nullptr}));
            }
        }
        if (placement.Template() && !placement.Template()->NamesEachPiece()) {
            // Titles alike give one name twice: refused before anything is written.
            std::sort(known.begin(), known.end());
            if (std::adjacent_find(known.begin(), known.end()) != known.end()) {
                output.Usage(*std::adjacent_find(known.begin(), known.end()) +
                             ": two pieces would take this name; nothing is written (add {track} or {n})");
                return;
            }
        }
    } else if (count == PieceCount::One && (!placement.Template() || !placement.Template()->UsesTimes())) {
        known.push_back(TargetOf(placement, request.input, request.extension, {}));
        direct = placement.WritesDirectly();
    }
    if (!placement.CheckFree(known)) return;
    if (const std::string refusal = SettleForReading(request.input); !refusal.empty()) {
        return output.Fail(request.input, refusal);
    }
    if (direct && !placement.PrepareDirect(known.front(), {request.input})) return;
    InputFile input(request.input);
    if (!input.IsOpen()) return output.Fail(request.input, frames::FrameFailure(FailureStep::Open, 0, {}, input.OpenError()));
    if (direct) {
        inStaging.output = known.front();
        inStaging.replace = options.force;
        const auto result = [&] {
            const auto watch = placement.Watch(input.Size());
            return frames::SplitExact(input, inStaging);
        }();
        if (result.error) return output.Fail(request.input, *result.error);
        NoteStalePieces(placement, request.input, request.extension, result.pieces.size());
        return ReportExact(output, request, result, [&known](std::size_t) { return known.front(); });
    }
    const auto staged = StageFor(placement, request.input);
    if (!staged) return;
    inStaging.input = *staged;
    std::vector<std::string> trackTargets;
    if (auto* sheet = std::get_if<frames::ExactTracks>(&inStaging.rule)) {
        for (std::size_t i = 0; i < sheet->tracks.size(); ++i) {
            PathBuffer file;
            FilePartOf(sheet->tracks[i].path.c_str(), file);
            trackTargets.push_back(placement.FolderFor(request.input) + file.c_str());
            sheet->tracks[i].path = frames::PieceName(*staged, static_cast<int>(i) + 1, "mp3");
        }
    }
    const auto result = [&] {
        const auto watch = placement.Watch(input.Size());
        return frames::SplitExact(input, inStaging);
    }();
    if (result.error) {
        return output.Fail(request.input, Unstaged(*result.error, placement, *staged, request.input, request.extension));
    }
    const double rate = result.rate > 0 ? result.rate : 1.0;
    // The names are worked out again wherever they are needed, as a frame
    // run's are: a run of many pieces keeps none of them twice.
    const auto targetOf = [&](std::size_t i) {
        const auto& piece = result.pieces[i];
        const PieceFields fields{{}, {}, i + 1, piece.startSample / rate, (piece.startSample + piece.samples) / rate,
                                 cue && i < tracks.size() ? &tracks[i] : nullptr};
        const bool ownName = cue && !placement.Template() && i < trackTargets.size();
        return ownName ? trackTargets[i] : TargetOf(placement, request.input, cue ? "mp3" : request.extension, fields);
    };
    const auto plannedOf = [&](std::size_t i) { return PlannedOutput{result.pieces[i].path, targetOf(i)}; };
    if (!placement.Place(result.pieces.size(), plannedOf, {request.input})) return;
    if (!cue) NoteStalePieces(placement, request.input, request.extension, result.pieces.size());
    ReportExact(output, request, result, targetOf);
}

void AddPieceOptions(CLI::App& command, PieceOptions& options, bool manyFiles, bool exactMode) {
    // Without --frames the command works on bytes as the window program does.
    auto* frames = command.add_flag("--frames", options.frames,
                                    "Cut on frame boundaries, each piece with its own Xing/Info frame");
    auto* sync = command.add_flag("--sync", options.sync,
                                  "Bytes: extend each piece to the next frame sync (FF, then a byte above E0), as the "
                                  "window program's sync check does");
    sync->excludes(frames);
    if (exactMode) {
        command
            .add_flag("--exact", options.exact,
                      "Cut to the sample: each piece decodes to exactly the source's samples over its span in a "
                      "gapless player (Layer III)")
            ->excludes(frames)
            ->excludes(sync);
    }
    command.add_option("--extension", options.extension, "Extension of the pieces' names (at most 7 characters)")
        ->capture_default_str();
    auto* files =
        command.add_option("file", options.files, manyFiles ? "The files (bytes: several, numbered on)" : "The file")
            ->required()
            ->check(NotStandardInput("cannot be cut into pieces, which are read from the file at their offsets"));
    if (!manyFiles) files->expected(1);
    AddPlacementOptions(command, options.place, true);
    if (!manyFiles) AddSingleOutput(command, options.place);
}

}   // namespace vorlix::cli
