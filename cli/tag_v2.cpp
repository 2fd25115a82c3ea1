#include "cli/tag_v2.h"

#include <optional>

#include "base/rewrite_lock.h"
#include "cli/file_guard.h"
#include "cli/id3v2_file.h"
#include "cli/tag_write.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"

namespace vorlix::cli {
namespace {

using K = format::Id3v2FrameKind;

// Each field's frame in the three versions. Comments and lyrics are the
// frames without a description (those with one, as players' own records,
// are other frames); in a text frame's place there is one frame, so every
// further frame of its ID goes.
struct FieldFrame {
    std::optional<std::string> Id3v2Fields::* field;
    const char* id[3];   // 2.2, 2.3, 2.4
    K kind;
};
constexpr FieldFrame kFieldFrames[] = {
    {&Id3v2Fields::title, {"TT2", "TIT2", "TIT2"}, K::Text},     {&Id3v2Fields::artist, {"TP1", "TPE1", "TPE1"}, K::Text},
    {&Id3v2Fields::album, {"TAL", "TALB", "TALB"}, K::Text},     {&Id3v2Fields::year, {"TYE", "TYER", "TDRC"}, K::Text},
    {&Id3v2Fields::comment, {"COM", "COMM", "COMM"}, K::Comment}, {&Id3v2Fields::track, {"TRK", "TRCK", "TRCK"}, K::Text},
    {&Id3v2Fields::genre, {"TCO", "TCON", "TCON"}, K::Text},     {&Id3v2Fields::lyrics, {"ULT", "USLT", "USLT"}, K::Lyrics},
};

bool IsFieldsFrame(const format::Id3v2FrameRead& frame, const std::string& id, K kind) {
    if (frame.id != id) return false;
    if (kind == K::Text) return true;
    return frame.readable && format::DecodeId3v2Text(frame.description).utf8.empty();
}

// The value as the version stores it: 2.3's TYER and 2.2's TYE hold a year
// of four digits, so a date given gives its year; nothing when there is none.
std::optional<std::string> VersionValue(const std::string& value, const FieldFrame& field, std::uint8_t version) {
    if (field.field != &Id3v2Fields::year || version == 4 || value.empty()) return value;
    if (value.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
    }
    if (value.size() > 4 && value[4] >= '0' && value[4] <= '9') return std::nullopt;
    return value.substr(0, 4);
}

// The Lyrics3 lyrics of the file in UTF-8, lines ended by LF as ID3v2
// texts end them; empty when it has none.
std::optional<std::string> Lyrics3Lyrics(const std::string& file, TagEncoding encoding, std::optional<Failure>& failure) {
    Lyrics3Tag tag;
    if (const FileError error = ReadLyricsTags(file.c_str(), tag)) {
        failure = StepFailed(file, FailureStep::Read, error);
        return std::nullopt;
    }
    const Lyrics3Field& field = tag.Lyrics();
    const std::string shown = ShowStored(std::string_view(field.data.get(), field.size), encoding).utf8;
    std::string lyrics;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
        lyrics += shown[i] == '\r' ? '\n' : shown[i];
    }
    return lyrics;
}

FileReport Failed(std::string refusal) {
    FileReport report;
    report.Refuse(std::move(refusal));
    return report;
}

FileReport Failed(Failure failure) {
    FileReport report;
    report.Fail(std::move(failure));
    return report;
}

}   // namespace

FileError ReadLyricsTags(const char* path, Lyrics3Tag& tag, Id3v1Tag* id3v1) {
    Id3v1Read read = ReadId3v1Tag(path);
    if (const FileError cause = read.Cause()) return cause;
    if (id3v1 != nullptr) *id3v1 = std::move(read.tag);
    return tag.Merge(ReadLyrics3Tag(path)).Cause();
}

FileReport SetId3v2Fields(const std::string& file, const Id3v2SetOptions& options) {
    // Held from the first read to the last write, as for the fix; a dry
    // run takes no lock file of its own but undoes a killed write first,
    // as every reading command does.
    std::optional<RewriteGuard> guard;
    if (!options.dryRun) {
        guard.emplace(file.c_str());
        if (std::string refusal = GuardRefusal(*guard, true); !refusal.empty()) return Failed(refusal);
    } else if (std::string refusal = SettleForReading(file); !refusal.empty()) {
        return Failed(refusal);
    }
    Id3v2Fields fields = options.fields;
    if (options.lyricsFromLyrics3) {
        std::optional<Failure> failure;
        fields.lyrics = Lyrics3Lyrics(file, *options.lyricsFromLyrics3, failure);
        if (!fields.lyrics) return Failed(*failure);
        if (fields.lyrics->empty()) {
            FileReport report;
            report.text = file + ": no Lyrics3 lyrics to copy\n";
            report.json = {{"file", JsonText(file)}, {"set", nlohmann::json::array()}, {"removed", nlohmann::json::array()},
                           {"written", false}};
            report.counts["changed"] = 0;
            return report;
        }
    }
    const Id3v2FileRead v2 = ReadId3v2File(file);
    if (v2.failure) return Failed(*v2.failure);
    // The first tag in the file is set: the one at the start, else the one
    // appended at the end; a file without one gets one at its start.
    const bool newTag = v2.tags.empty();
    const std::vector<std::uint8_t> empty = format::EmptyId3v2Tag(options.newVersion);
    const std::optional<format::Id3v2TagRead> emptyRead = newTag ? format::ReadId3v2Tag(empty) : std::nullopt;
    const format::Id3v2TagRead& tag = newTag ? *emptyRead : v2.tags.front().tag;
    const std::span<const std::uint8_t> stored = newTag ? std::span<const std::uint8_t>(empty) : v2.tags.front().bytes;
    // A damaged tag is not written again: what lies beyond its fault is unknown.
    if (!tag.faults.empty()) return Failed("the ID3v2 tag is damaged (" + tag.faults.front() + "); nothing is written");

    std::vector<format::Id3v2Replacement> replacements;
    std::vector<format::Id3v2Frame> added;
    nlohmann::json set = nlohmann::json::array(), removed = nlohmann::json::array();
    std::string text;
    for (const FieldFrame& field : kFieldFrames) {
        const std::optional<std::string>& given = fields.*field.field;
        if (!given) continue;
        const std::string id = field.id[tag.version - 2];
        const std::optional<std::string> value = VersionValue(*given, field, tag.version);
        if (!value) return Failed(id + " holds a year of four digits, and \"" + *given + "\" begins with none; nothing is written");
        format::Id3v2FrameRead frame;
        frame.id = id;
        frame.kind = field.kind;
        frame.language = "und";
        const std::vector<std::uint8_t> body = format::RenderUnicodeFrameBody(frame, tag.version, "", {*value});
        bool placed = value->empty();
        bool had = false;
        for (std::size_t i = 0; i < tag.frames.size(); ++i) {
            if (!IsFieldsFrame(tag.frames[i], id, field.kind)) continue;
            had = true;
            replacements.push_back({i, placed ? std::vector<std::uint8_t>() : body, placed});
            placed = true;
        }
        if (!placed) added.push_back({id, body});
        if (value->empty()) {
            if (!had) continue;
            removed.push_back(id);
            text += file + ": " + id + " removed\n";
        } else {
            set.push_back({{"id", id}, {"text", *value}});
            text += file + ": " + id + " \"" + *value + "\"\n";
        }
    }
    std::vector<std::uint8_t> rewritten = format::RewriteId3v2Tag(stored, tag, replacements, added);
    if (rewritten.empty()) return Failed("the ID3v2 tag would be larger than a tag can be; nothing is written");
    const bool change = newTag ? !added.empty() : rewritten != std::vector<std::uint8_t>(stored.begin(), stored.end());
    bool written = false;
    if (change && !options.dryRun) {
        const TagChange changes[] = {{newTag ? 0 : v2.tags.front().offset, newTag ? std::span<const std::uint8_t>() : stored,
                                      std::move(rewritten)}};
        if (auto failure = WriteTagChanges(file, changes, guard->Snapshot())) return Failed(std::move(*failure));
        written = true;
    }
    FileReport report;
    report.text = text + file +
                  (!change ? ": nothing to change\n" : written ? ": written\n" : ": would be written (nothing written: --dry-run)\n");
    report.json = {{"file", JsonText(file)},
                   {"version", "2." + std::to_string(tag.version)},
                   {"new_tag", newTag && change},
                   {"set", set},
                   {"removed", removed},
                   {"written", written}};
    report.counts["changed"] = change ? 1 : 0;
    return report;
}

}   // namespace vorlix::cli
