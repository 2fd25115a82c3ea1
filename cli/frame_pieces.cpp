#include "cli/frame_pieces.h"

#include <cinttypes>
#include <cstdio>

#include "cli/time_text.h"

namespace vorlix::cli {

void RunFramePieces(Output& output, const frames::SplitRequest& request) {
    const auto result = frames::SplitFrames(request);
    if (result.error) return output.Fail(request.input, *result.error);
    if (output.json) {
        nlohmann::json pieces = nlohmann::json::array();
        for (const auto& piece : result.pieces) {
            pieces.push_back({{"path", JsonText(piece.path)}, {"bytes", piece.bytes}, {"frames", piece.frames},
                              {"start", piece.start}, {"duration", piece.seconds}});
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

void AddPieceOptions(CLI::App& command, PieceOptions& options) {
    // Without --frames the command works on bytes as the window program does.
    command.add_flag("--frames", options.frames, "Cut on frame boundaries, each piece with its own Xing/Info frame")
        ->required();
    command.add_option("--extension", options.extension, "Extension of the pieces' names")->capture_default_str();
    command.add_option("file", options.file, "The MP3 file")->required();
}

CLI::Validator TimeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return ParseTime(text) ? std::string() : "not a time (MM:SS, H:MM:SS or seconds): " + text;
        },
        "TIME");
}

}  // namespace vorlix::cli
