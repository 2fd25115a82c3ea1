// info: what the frame scan finds in a file: frames, duration, bitrate,
// stream format and where every tag sits.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/file_guard.h"
#include "cli/file_runner.h"
#include "cli/standard_input.h"
#include "cli/time_text.h"
#include "format/info_frame.h"
#include "frames/frame_scanner.h"

namespace vorlix::cli {
namespace {

using frames::StreamSummary;

// A tag or an information frame, in file order.
struct Place {
    std::string kind;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    const frames::InfoFramePlace* frame = nullptr;   // set for an information frame
};

std::vector<Place> PlacesOf(const StreamSummary& summary) {
    std::vector<Place> places;
    for (const auto& tag : summary.tags.leading) places.push_back({frames::TagName(tag.kind), tag.offset, tag.size});
    const auto addFrame = [&places](const frames::InfoFramePlace& info) {
        places.push_back({format::InfoFrameKind(info.info), info.offset, info.length, &info});
    };
    if (summary.infoFrame) addFrame(*summary.infoFrame);
    for (const auto& info : summary.laterInfoFrames) addFrame(info);
    for (const auto& tag : summary.tags.trailing) places.push_back({frames::TagName(tag.kind), tag.offset, tag.size});
    return places;
}

// The encoder's name as stored: nine bytes, which need not all be characters.
std::string PrintableName(const std::string& name) {
    std::string text = name;
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return text;
}

nlohmann::json Optional(const std::optional<std::uint32_t>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The encoder's extension of an information frame, or null.
nlohmann::json ExtensionJson(const format::InfoFrameTag& info) {
    if (!info.extension) return nullptr;
    const auto& e = *info.extension;
    return {{"name", PrintableName(e.encoder)},     {"delay", e.encoderDelay},       {"padding", e.padding},
            {"music_length", e.musicLength}, {"music_crc", e.musicCrc},       {"tag_crc", e.tagCrc},
            {"tag_crc_matches", e.tagCrcMatches}};
}

std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

const format::EncoderExtension* ExtensionOf(const StreamSummary& s) {
    return s.infoFrame && s.infoFrame->info.extension ? &*s.infoFrame->info.extension : nullptr;
}

// The first audio frame takes main data from frames before it that are not
// in the file (the file was cut from a longer stream): its start decodes wrongly.
bool ReservoirMissing(const StreamSummary& s) { return s.firstMainDataBegin > 0; }

std::string GaplessText(const StreamSummary& s) {
    std::string text = Format("samples    %" PRIu64, s.GaplessSamples());
    if (const auto* e = ExtensionOf(s)) {
        text += Format(" (%" PRIu64 " in the frames, less delay %u and padding %u", s.samples, e->encoderDelay,
                       e->padding);
        const std::uint32_t dropped = format::DecodedPadding(e->padding, s.frames + s.laterInfoFrames.size(),
                                                             s.infoFrame->info.frames, s.first.SamplesPerFrame());
        if (dropped != e->padding) text += Format(", which decoders take as %u", dropped);
        return text + ")\n";
    }
    return text + " (all in the frames: no encoder extension)\n";
}

std::string InfoText(const std::string& file, const StreamSummary& s) {
    std::string text = "file       " + file + "\n";
    const std::string free =
        s.first.FreeFormat() ? Format(", free format of %u bytes a frame", s.first.freeLength) : std::string();
    text += Format("format     %s Layer %s, %u Hz, %s%s%s\n", format::VersionName(s.first.version),
                   format::LayerName(s.first.layer), s.first.SampleRate(), format::ModeName(s.first.mode),
                   free.c_str(), s.mixedStreams ? " (and other formats)" : "");
    text += Format("frames     %" PRIu64 "\n", s.frames);
    text += "duration   " + ClockText(s.seconds) + Format(" (%.3f s)\n", s.seconds);
    text += Format("bitrate    %s, min %u / mean %.1f / max %u kb/s\n", s.variableBitrate ? "VBR" : "CBR", s.minKbps,
                   s.MeanKbps(), s.maxKbps);
    text += GaplessText(s);
    if (s.infoFrame) {
        text += Format("decoders   %s (the %s frame at %" PRIu64 ")\n", frames::UseText(s.infoFrameUse),
                       format::InfoFrameKind(s.infoFrame->info), s.infoFrame->offset);
    }
    const auto* e = ExtensionOf(s);
    text += e ? Format("encoder    %s, delay %u, padding %u\n", PrintableName(e->encoder).c_str(), e->encoderDelay,
                       e->padding)
              : "encoder    none\n";
    if (s.first.layer != format::Layer::III) {
        text += "reservoir  none in Layer " + std::string(format::LayerName(s.first.layer)) + "\n";
    } else if (ReservoirMissing(s)) {
        text += Format("reservoir  missing: the first frame takes %u bytes from frames not in the file\n",
                       s.firstMainDataBegin);
    } else {
        text += "reservoir  complete\n";
    }
    const auto places = PlacesOf(s);
    const char* label = "tags       ";
    if (places.empty()) text += std::string(label) + "none\n";
    for (const auto& place : places) {
        text += label + Format("%-10s at %" PRIu64 ", %" PRIu64 " bytes", place.kind.c_str(), place.offset, place.size);
        if (place.frame != nullptr) {
            const auto& info = place.frame->info;
            if (info.frames) text += Format(", claims %u frames", *info.frames);
            if (info.bytes) text += Format(", %u bytes", *info.bytes);
            if (const auto& e = info.extension) {
                text += Format(", %s, delay %u, padding %u", PrintableName(e->encoder).c_str(), e->encoderDelay,
                               e->padding);
            }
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
        if (place.frame != nullptr) {
            const auto& info = place.frame->info;
            tag["claimed_frames"] = Optional(info.frames);
            tag["claimed_bytes"] = Optional(info.bytes);
            tag["encoder"] = ExtensionJson(info);
        }
        tags.push_back(tag);
    }
    const auto* e = ExtensionOf(s);
    return {
        {"file", JsonText(file)},
        {"version", format::VersionName(s.first.version)},
        {"layer", format::LayerName(s.first.layer)},
        {"sample_rate", s.first.SampleRate()},
        {"mode", format::ModeName(s.first.mode)},
        {"mixed_formats", s.mixedStreams},
        {"free_format_bytes", s.first.FreeFormat() ? nlohmann::json(s.first.freeLength) : nlohmann::json(nullptr)},
        {"frames", s.frames},
        {"duration", s.seconds},
        {"bitrate",
         {{"kind", s.variableBitrate ? "VBR" : "CBR"}, {"min", s.minKbps}, {"mean", s.MeanKbps()}, {"max", s.maxKbps}}},
        {"audio_bytes", s.audioBytes},
        {"first_frame", s.firstFrame},
        {"tags", tags},
        {"skipped_bytes", s.skippedBytes},
        {"samples", s.GaplessSamples()},
        {"encoder_delay", e ? nlohmann::json(e->encoderDelay) : nlohmann::json(nullptr)},
        {"padding", e ? nlohmann::json(e->padding) : nlohmann::json(nullptr)},
        {"encoder", e ? nlohmann::json(PrintableName(e->encoder)) : nlohmann::json(nullptr)},
        {"reservoir_missing", ReservoirMissing(s)},
        {"info_frame_decoders", s.infoFrame ? nlohmann::json(frames::UseText(s.infoFrameUse)) : nlohmann::json(nullptr)},
    };
}

struct InfoArguments {
    FileSet set;
};

// One file's report, for the runner of many files.
FileReport Info(const std::string& file) {
    FileReport report;
    const std::string path = SettledPath(file, report);
    if (path.empty()) return report;
    const auto result = frames::ScanFile(path);
    if (result.error) {
        report.Fail(*result.error);
        return report;
    }
    report.json = InfoJson(file, result.summary);
    report.text = InfoText(file, result.summary);
    return report;
}

}   // namespace

void AddInfoCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("info", "Frames, duration, bitrate, format and tags of MP3 files");
    auto arguments = std::make_shared<InfoArguments>();
    AddFileSetOptions(*command, arguments->set, "The MP3 files");
    command->footer(R"(samples is what a gapless decoder gives: the frames' samples less the
encoder delay and padding that the encoder extension after the first
Xing/Info frame states. Decoders drop at least 529 samples at the end, their
own delay, however small the padding, and of a stream with fewer frames than
its Xing/Info frame claims they drop the padding the missing frames would
have held. A file without an extension decodes untrimmed, its samples
are all the frames' (as ffmpeg decodes it; mpg123 gives 529 fewer for a file
whose Xing/Info frame has no extension). A VBRI frame is listed among the
tags and has no extension: its file is counted untrimmed from the frame
after it, as ffmpeg decodes it. encoder, encoder_delay and padding are null
without an extension. reservoir_missing: the first audio frame
takes main data (the bit reservoir) from frames before it that are not in
the file, as in a piece cut on frames from a longer stream, so that its
start decodes wrongly; always false for Layer I and II. free_format_bytes:
the length of a free-format stream's frames without the padding byte (the
first frame's distance to the next header, as decoders take it), or null.
info_frame_decoders: what decoders do with the Xing/Info frame: "trim by
it" (it stands where the audio starts and a header follows it), "pass over
it" (neither: the file decodes untrimmed, as samples says), or "differ"
(one trims by it, the other passes over it or plays it as a frame of
silence, or it claims fewer frames than follow it, whose padding one drops
where the claimed frames end, or its extension names an encoder other than
LAME, Lavf or Lavc, after which ffmpeg trims nothing: no count fits both,
and --exact refuses the file), or for a VBRI frame where the audio starts "one plays it" (ffmpeg
passes over it, mpg123 plays it as a frame of silence first, so that its
numbering is one frame later; --exact pieces decode to the source's samples
in both, each in its own numbering; a VBRI frame elsewhere "differ"s, as
both play it). Xing/Info
frames further on are played as frames of silence, which samples counts.

A FILE - reads standard input (kept in a temporary file while it is read).
Several files, or -r DIR (every .mp3 file in the folder and below), are
scanned side by side (-j N) and shown in input order; with --json the
document is {"files": [...]}, one document per file ({"file", "error"} for
one that failed), and the exit status is 1 when any failed.

Examples:
  vorlix-cli info song.mp3
  vorlix-cli info -r music -j 8
  vorlix-cli --json info song.mp3)");
    command->callback([arguments, &output] { RunFiles(output, arguments->set, Info); });
}

}   // namespace vorlix::cli
