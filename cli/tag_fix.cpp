#include "cli/tag_fix.h"

#include <algorithm>
#include <optional>

#include "base/rewrite_lock.h"
#include "cli/file_guard.h"
#include "cli/id3v2_file.h"
#include "cli/tag_text.h"
#include "cli/tag_write.h"

namespace vorlix::cli {

FileReport FixEncoding(const std::string& file, const FixOptions& options) {
    FileReport report;
    // Held from the first read to the last write; what a killed run left
    // half done is undone before anything is read. A dry run takes no lock
    // file of its own, but undoes a killed write first as every reading
    // command does: a half-written tag would tell of fixes that are not so.
    std::optional<RewriteGuard> guard;
    if (!options.dryRun) {
        guard.emplace(file.c_str());
        report.Refuse(GuardRefusal(*guard, true));
    } else {
        report.Refuse(SettleForReading(file));
    }
    if (report.Failed()) return report;
    // A dry run rewrites nothing: the pictures' data need not be read.
    const Id3v2FileRead v2 = ReadId3v2File(file, options.dryRun ? Id3v2Bytes::Texts : Id3v2Bytes::Whole);
    if (v2.failure) {
        report.Fail(*v2.failure);
        return report;
    }
    nlohmann::json fixed = nlohmann::json::array(), undecided = nlohmann::json::array();
    std::string text;
    bool anyUndecided = false;
    std::vector<TagChange> fixes;
    std::size_t wouldFix = 0;   // a dry run's tags that would be fixed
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
                    if (options.json) {
                        fixed.push_back({{"id", frame.id}, {"was", was}, {"was_bytes", Hex(stored.bytes)},
                                         {"now", shown.utf8}, {"read_as", shown.readAs}});
                    }
                    text += file + ": " + frame.id + " \"" + was + "\" is \"" + shown.utf8 + "\" (" + shown.readAs + ")\n";
                } else if (shown.undecided) {
                    anyUndecided = true;
                    if (options.json) undecided.push_back({{"id", frame.id}, {"text", shown.utf8}});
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
            report.Refuse("the ID3v2 tag is damaged (" + tag.faults.front() + "); nothing is written");
            return report;
        }
        const char* const tooLarge = "the fixed ID3v2 tag would be larger than a tag can be; nothing is written";
        if (options.dryRun) {
            // Nothing is written: the new tag's size alone says whether it
            // could be. A tag read for its texts alone has a layout whose
            // size is known from its reading (no unsynchronisation, no
            // extended header).
            const std::size_t size = place.bytes.empty() ? format::RewrittenId3v2Size(tag, replacements).value()
                                                         : format::RewriteId3v2Tag(place.bytes, tag, replacements).size();
            if (size == 0) {
                report.Refuse(tooLarge);
                return report;
            }
            ++wouldFix;
            continue;
        }
        std::vector<std::uint8_t> rewritten = format::RewriteId3v2Tag(place.bytes, tag, replacements);
        if (rewritten.empty()) {
            report.Refuse(tooLarge);
            return report;
        }
        fixes.push_back({place.offset, place.bytes, std::move(rewritten)});
    }
    bool written = false;
    if (!fixes.empty()) {
        if (auto failure = WriteTagChanges(file, fixes, guard->Snapshot())) {
            report.Fail(std::move(*failure));
            return report;
        }
        written = true;
    }
    const bool changed = !fixes.empty() || wouldFix != 0;
    if (!changed) {
        text += file + ": nothing to fix\n";
    } else {
        text += file + (written ? ": fixed\n" : ": would be fixed (nothing written: --dry-run)\n");
    }
    report.text = std::move(text);
    report.counts["changed"] = changed ? 1 : 0;
    report.counts["undecided"] = anyUndecided ? 1 : 0;
    if (options.json) {
        report.json = {{"file", JsonText(file)}, {"fixed", std::move(fixed)}, {"undecided", std::move(undecided)}, {"written", written}};
    }
    return report;
}

}   // namespace vorlix::cli
