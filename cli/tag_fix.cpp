#include "cli/tag_fix.h"

#include <algorithm>
#include <optional>

#include "base/in_place_write.h"
#include "base/new_file.h"
#include "base/path_names.h"
#include "base/rewrite_lock.h"
#include "cli/file_guard.h"
#include "cli/id3v2_file.h"
#include "cli/tag_text.h"
#include "frames/file_io.h"

namespace vorlix::cli {
namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

struct TagFix {
    const Id3v2Place* place = nullptr;
    std::vector<std::uint8_t> tag;   // the new tag
};

bool HasDescription(format::Id3v2FrameKind kind) {
    using K = format::Id3v2FrameKind;
    return kind == K::UserText || kind == K::Comment || kind == K::Lyrics || kind == K::Picture;
}

// Tags that keep their sizes, written in place through the journal: the old
// bytes flushed beside the file first, then the new ones, flushed, then the
// journal removed; a later run that finds the journal puts the old bytes
// back. Only the tags' bytes are read and written.
std::string WriteInPlace(const std::string& file, const std::vector<TagFix>& fixes, const FileSnapshot* read) {
    // Only the bytes that change go through the journal: from the first
    // that differs to the last (a fixed title after the picture leaves the
    // picture's bytes where they are).
    std::vector<ByteRange> ranges;
    for (const TagFix& fix : fixes) {
        const std::vector<std::uint8_t>& old = fix.place->bytes;
        std::size_t first = 0, end = old.size();
        while (first < end && old[first] == fix.tag[first]) ++first;
        while (end > first && old[end - 1] == fix.tag[end - 1]) --end;
        if (first < end) ranges.push_back({fix.place->offset + first, std::span(fix.tag).subspan(first, end - first)});
    }
    if (ranges.empty()) return {};
    const InPlaceResult written = vorlix::WriteInPlace(file.c_str(), ranges, read);
    return written.Done() ? std::string() : NotWrittenInPlaceText(written.outcome, written.error);
}

// The file written anew, for tags that need more room: its bytes as they
// were, each fixed tag in place of the old one, flushed, then renamed over
// the file. A kill leaves the file as it was (and a temporary that the next
// run removes).
std::string WriteWhole(const std::string& file, const std::vector<TagFix>& fixes, const FileSnapshot* read) {
    // What a killed run left beside the file goes first.
    RemoveStaleTemporaries(file);
    InputFile in(file);
    if (!in.IsOpen()) return "cannot be opened: " + in.OpenError().Reason();
    NewFile out(file);
    if (!out.IsOpen()) return "the new file cannot be created: " + out.Error().Reason();
    std::vector<std::uint8_t> block(kCopyBlock);
    const auto copy = [&](std::uint64_t from, std::uint64_t to) -> std::string {
        while (from < to) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - from));
            const std::span<std::uint8_t> part(block.data(), n);
            if (const FileError error = in.ReadFully(from, part)) return "cannot be read: " + error.Reason();
            if (!out.Stream().WriteBlock(part)) return "the new file cannot be written: " + out.Stream().IoError().Reason();
            from += n;
        }
        return {};
    };
    std::uint64_t at = 0;
    for (const TagFix& fix : fixes) {
        if (std::string failure = copy(at, fix.place->offset); !failure.empty()) return failure;
        if (!out.Stream().WriteBlock(fix.tag)) return "the new file cannot be written: " + out.Stream().IoError().Reason();
        at = fix.place->offset + fix.place->bytes.size();
    }
    if (std::string failure = copy(at, in.Size()); !failure.empty()) return failure;
    if (!out.Finish()) return "the new file cannot be written: " + out.Error().Reason();
    if (!CopyPermissions(file.c_str(), out.TemporaryName().c_str())) {
        return "the new file cannot take the file's permissions: " + LastFileError().Reason();
    }
    // A file another program changed since it was read keeps that change.
    const std::optional<FileSnapshot> now = SnapshotOf(file.c_str());
    if (read && (!now || *now != *read)) return kChangedSinceReadText;
    if (!out.Commit(CommitMode::Replace)) return "the new file cannot take the file's name: " + out.Error().Reason();
    return {};
}

}   // namespace

FileReport FixEncoding(const std::string& file, const FixOptions& options) {
    FileReport report;
    // Held from the first read to the last write; what a killed run left
    // half done is undone before anything is read. A dry run writes
    // nothing, not even a lock file or an undo: it reads the file as it is.
    std::optional<RewriteGuard> guard;
    if (!options.dryRun) {
        guard.emplace(file.c_str());
        if (std::string refusal = GuardRefusal(*guard, true); !refusal.empty()) {
            report.failure = refusal;
            return report;
        }
    }
    const Id3v2FileRead v2 = ReadId3v2File(file);
    if (!v2.failure.empty()) {
        report.failure = v2.failure;
        return report;
    }
    nlohmann::json fixed = nlohmann::json::array(), undecided = nlohmann::json::array();
    std::string text;
    std::vector<TagFix> fixes;
    for (const Id3v2Place& place : v2.tags) {
        const format::Id3v2TagRead& tag = place.tag;
        const std::vector<FrameTexts> texts = ReadTagTexts(tag, options.assume);
        std::vector<format::Id3v2Replacement> replacements;
        for (std::size_t i = 0; i < tag.frames.size(); ++i) {
            const format::Id3v2FrameRead& frame = tag.frames[i];
            bool misdeclared = false;
            const auto look = [&](const format::Id3v2Text& stored, const Id3v2Shown& shown) {
                if (shown.misdeclared) {
                    misdeclared = true;
                    const std::string was = LegacyToUtf8(stored.bytes, LegacyReading::Undecided).value_or("");
                    fixed.push_back({{"id", frame.id}, {"was", was}, {"was_bytes", Hex(stored.bytes)},
                                     {"now", shown.utf8}, {"read_as", shown.readAs}});
                    text += file + ": " + frame.id + " \"" + was + "\" is \"" + shown.utf8 + "\" (" + shown.readAs + ")\n";
                } else if (shown.undecided) {
                    undecided.push_back({{"id", frame.id}, {"text", shown.utf8}});
                    text += file + ": " + frame.id + " \"" + shown.utf8 + "\" left as declared: undecided\n";
                }
            };
            if (HasDescription(frame.kind)) look(frame.description, texts[i].description);
            for (std::size_t v = 0; v < frame.values.size() && v < texts[i].values.size(); ++v) look(frame.values[v], texts[i].values[v]);
            if (!misdeclared) continue;
            std::vector<std::string> values;
            for (const Id3v2Shown& value : texts[i].values) values.push_back(value.utf8);
            replacements.push_back({i, format::RenderUnicodeFrameBody(frame, tag.version, texts[i].description.utf8, values)});
        }
        if (replacements.empty()) continue;
        // A damaged tag is not written again: what lies beyond its fault is unknown.
        if (!tag.faults.empty()) {
            report.failure = "the ID3v2 tag is damaged (" + tag.faults.front() + "); nothing is written";
            return report;
        }
        std::vector<std::uint8_t> rewritten = format::RewriteId3v2Tag(place.bytes, tag, replacements);
        if (rewritten.empty()) {
            report.failure = "the fixed ID3v2 tag would be larger than a tag can be; nothing is written";
            return report;
        }
        fixes.push_back({&place, std::move(rewritten)});
    }
    bool written = false;
    if (!fixes.empty() && !options.dryRun) {
        const bool fit = std::all_of(fixes.begin(), fixes.end(), [](const TagFix& f) { return f.tag.size() == f.place->bytes.size(); });
        const FileSnapshot* read = guard->Snapshot();
        const std::string failure = fit ? WriteInPlace(file, fixes, read) : WriteWhole(file, fixes, read);
        if (!failure.empty()) {
            report.failure = failure;
            return report;
        }
        written = true;
    }
    if (fixes.empty()) {
        text += file + ": nothing to fix\n";
    } else {
        text += file + (written ? ": fixed\n" : ": would be fixed (nothing written: --dry-run)\n");
    }
    report.text = text;
    report.json = {{"file", JsonText(file)}, {"fixed", fixed}, {"undecided", undecided}, {"written", written}};
    report.counts["changed"] = fixes.empty() ? 0 : 1;
    report.counts["undecided"] = undecided.empty() ? 0 : 1;
    return report;
}

}   // namespace vorlix::cli
