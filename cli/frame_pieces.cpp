#include "cli/frame_pieces.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "cli/time_text.h"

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

void RunFramePieces(Output& output, const frames::SplitRequest& request) {
    const auto result = frames::SplitFrames(request);
    if (result.error) return output.Fail(request.input, *result.error);
    if (output.json) {
        nlohmann::json pieces = nlohmann::json::array();
        for (const auto& piece : result.pieces) {
            pieces.push_back({{"path", JsonText(piece.path)},
                              {"bytes", piece.bytes},
                              {"frames", piece.frames},
                              {"start", piece.start},
                              {"duration", piece.seconds}});
        }
        return output.Json({{"input", JsonText(request.input)}, {"pieces", pieces}});
    }
    for (const auto& piece : result.pieces) {
        char line[128];
        std::snprintf(line, sizeof line, "  %" PRIu64 " bytes, %" PRIu64 " frames, from %s for %.3f s\n", piece.bytes,
                      piece.frames, ClockText(piece.start).c_str(), piece.seconds);
        output.Text(piece.path + line);
    }
}

void RunExactPieces(Output& output, const frames::ExactRequest& request) {
    const auto result = frames::SplitExact(request);
    if (result.error) return output.Fail(request.input, *result.error);
    if (output.json) {
        nlohmann::json pieces = nlohmann::json::array();
        for (const auto& piece : result.pieces) {
            pieces.push_back({{"path", JsonText(piece.path)},
                              {"start_sample", piece.startSample},
                              {"samples", piece.samples},
                              {"bytes", piece.bytes},
                              {"frames", piece.frames}});
        }
        return output.Json({{"input", JsonText(request.input)}, {"pieces", pieces}});
    }
    for (const auto& piece : result.pieces) {
        char line[160];
        std::snprintf(line, sizeof line, "  %" PRIu64 " bytes, samples %" PRIu64 " to %" PRIu64 " (%" PRIu64 ")\n",
                      piece.bytes, piece.startSample, piece.startSample + piece.samples, piece.samples);
        output.Text(piece.path + line);
    }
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
            ->required();
    if (!manyFiles) files->expected(1);
}

}   // namespace vorlix::cli
