// info: what the frame scan finds in a file: frames, duration, bitrate,
// stream format and where every tag sits.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/time_text.h"
#include "frames/frame_scanner.h"

namespace vorlix::cli {
namespace {

using frames::StreamSummary;

// A tag or the information frame, in file order.
struct Place {
    std::string kind;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

std::vector<Place> PlacesOf(const StreamSummary& summary) {
    std::vector<Place> places;
    for (const auto& tag : summary.tags.leading) places.push_back({frames::TagName(tag.kind), tag.offset, tag.size});
    if (summary.infoFrame) {
        const auto& info = *summary.infoFrame;
        places.push_back({info.info.variableBitrate ? "Xing" : "Info", info.offset, info.length});
    }
    for (const auto& tag : summary.tags.trailing) places.push_back({frames::TagName(tag.kind), tag.offset, tag.size});
    return places;
}

std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

std::string InfoText(const std::string& file, const StreamSummary& s) {
    std::string text = "file       " + file + "\n";
    text += Format("format     %s Layer %s, %u Hz, %s%s\n", frames::VersionName(s.first.version),
                   frames::LayerName(s.first.layer), s.first.SampleRate(), frames::ModeName(s.first.mode),
                   s.mixedStreams ? " (and other formats)" : "");
    text += Format("frames     %" PRIu64 "\n", s.frames);
    text += "duration   " + ClockText(s.seconds) + Format(" (%.3f s)\n", s.seconds);
    text += Format("bitrate    %s, min %u / mean %.1f / max %u kb/s\n", s.variableBitrate ? "VBR" : "CBR", s.minKbps,
                   s.MeanKbps(), s.maxKbps);
    const auto places = PlacesOf(s);
    const char* label = "tags       ";
    if (places.empty()) text += std::string(label) + "none\n";
    for (const auto& place : places) {
        text += label + Format("%-10s at %" PRIu64 ", %" PRIu64 " bytes", place.kind.c_str(), place.offset, place.size);
        if (s.infoFrame && place.offset == s.infoFrame->offset) {
            const auto& info = s.infoFrame->info;
            if (info.frames) text += Format(", claims %u frames", *info.frames);
            if (info.bytes) text += Format(", %u bytes", *info.bytes);
        }
        text += "\n";
        label = "           ";
    }
    text += Format("skipped    %" PRIu64 " bytes in %" PRIu64 " runs\n", s.skippedBytes, s.skippedRuns);
    return text;
}

nlohmann::json InfoJson(const std::string& file, const StreamSummary& s) {
    nlohmann::json tags = nlohmann::json::array();
    for (const auto& place : PlacesOf(s)) {
        nlohmann::json tag{{"kind", place.kind}, {"offset", place.offset}, {"size", place.size}};
        if (s.infoFrame && place.offset == s.infoFrame->offset) {
            const auto& info = s.infoFrame->info;
            tag["claimed_frames"] = info.frames ? nlohmann::json(*info.frames) : nlohmann::json(nullptr);
            tag["claimed_bytes"] = info.bytes ? nlohmann::json(*info.bytes) : nlohmann::json(nullptr);
        }
        tags.push_back(tag);
    }
    return {
        {"file", JsonText(file)},
        {"version", frames::VersionName(s.first.version)},
        {"layer", frames::LayerName(s.first.layer)},
        {"sample_rate", s.first.SampleRate()},
        {"mode", frames::ModeName(s.first.mode)},
        {"mixed_formats", s.mixedStreams},
        {"frames", s.frames},
        {"duration", s.seconds},
        {"bitrate",
         {{"kind", s.variableBitrate ? "VBR" : "CBR"}, {"min", s.minKbps}, {"mean", s.MeanKbps()}, {"max", s.maxKbps}}},
        {"audio_bytes", s.audioBytes},
        {"first_frame", s.firstFrame},
        {"tags", tags},
        {"skipped_bytes", s.skippedBytes},
    };
}

struct InfoArguments {
    std::string file;
};

}   // namespace

void AddInfoCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("info", "Frames, duration, bitrate, format and tags of an MP3 file");
    auto arguments = std::make_shared<InfoArguments>();
    command->add_option("file", arguments->file, "The MP3 file")->required();
    command->footer(R"(Examples:
  vorlix-cli info song.mp3
  vorlix-cli --json info song.mp3)");
    command->callback([arguments, &output] {
        const auto result = frames::ScanFile(arguments->file);
        if (result.error) return output.Fail(arguments->file, *result.error);
        if (output.json) return output.Json(InfoJson(arguments->file, result.summary));
        output.Text(InfoText(arguments->file, result.summary));
    });
}

}   // namespace vorlix::cli
