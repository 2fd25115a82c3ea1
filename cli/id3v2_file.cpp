/*
 * Locates a file's ID3v2 tags, parses them and turns their frame texts into UTF-8 for display.
 * ReadId3v2File takes the leading places and then the trailing ones through one cached source, and
 * stops at the first failure, which is returned beside the tags read before it. ReadTagTexts needs
 * only a parsed tag: it decodes texts of other encodings at once and holds the Latin-1 ones back
 * until the whole tag has been gathered, since they are judged together.
 */
#include "cli/id3v2_file.h"

#include "format/tag_layout.h"
#include "frames/file_io.h"

namespace vorlix::cli {
bool HasDescription(format::Id3v2FrameKind kind) {
    using K = format::Id3v2FrameKind;
    return kind == K::UserText || kind == K::Comment || kind == K::Lyrics || kind == K::Picture;
}

namespace {

bool HasTexts(const format::Id3v2FrameRead& frame) {
    return frame.readable && frame.kind != format::Id3v2FrameKind::Other;
}

}   // namespace

Id3v2FileRead ReadId3v2File(const std::string& path, Id3v2Bytes bytes) {
    Id3v2FileRead read;
    InputFile file(path);
    if (!file.IsOpen()) {
        read.failure = StepFailed(path, FailureStep::Open, file.OpenError());
        return read;
    }
    read.fileSize = file.Size();
    // The search's probes and the leading tag's first bytes, each end read once.
    format::EndsCachedSource source(file);
    const format::TagSearch search = format::LocateTags(source);
    if (search.error) {
        read.failure = StepFailed(path, FailureStep::Read, search.error->cause);
        return read;
    }
    // False means a read failure and ends the whole run. A place of another kind, or bytes that do
    // not parse as a tag, gives true and is passed over without a failure.
    const auto take = [&](const format::TagPlace& place, bool appended) -> bool {
        if (place.kind != format::TagKind::Id3v2) return true;
        Id3v2Place tag;
        tag.offset = place.offset;
        tag.size = place.size;
        tag.appended = appended;
        if (bytes == Id3v2Bytes::Texts) {
            // An empty result here is no error: the tag is then read whole below, so its bytes can
            // be filled even when only texts were asked for.
            if (auto texts = format::ReadId3v2TagTexts(source, place.offset, static_cast<std::size_t>(place.size))) {
                if (texts->error) {
                    read.failure = StepFailed(path, FailureStep::Read, texts->error);
                    return false;
                }
                tag.tag = std::move(texts->tag);
                read.tags.push_back(std::move(tag));
                return true;
            }
        }
        tag.bytes.resize(static_cast<std::size_t>(place.size));
        if (const FileError error = source.ReadFully(place.offset, tag.bytes)) {
            read.failure = StepFailed(path, FailureStep::Read, error);
            return false;
        }
        auto parsed = format::ReadId3v2Tag(tag.bytes);
        if (!parsed) return true;
        tag.tag = std::move(*parsed);
        read.tags.push_back(std::move(tag));
        return true;
    };
    for (const format::TagPlace& place : search.layout.leading) {
        if (!take(place, false)) return read;
    }
    for (const format::TagPlace& place : search.layout.trailing) {
        if (!take(place, true)) return read;
    }
    return read;
}

std::vector<FrameTexts> ReadTagTexts(const format::Id3v2TagRead& tag, LegacyAssumption assumption) {
    // One entry a frame, so indexes match tag.frames; a frame without readable texts keeps its
    // empty entry.
    std::vector<FrameTexts> shown(tag.frames.size());
    // The Latin-1 texts of the whole tag, for the vote.
    std::vector<std::string_view> latin;
    // These point into shown, so no vector there may grow once an address is taken: shown has its
    // full size already, and each values vector is resized before its elements are added.
    std::vector<Id3v2Shown*> latinShown;
    const auto add = [&](const format::Id3v2Text& text, Id3v2Shown& out) {
        if (text.encoding == format::Id3v2Encoding::Latin1) {
            latin.push_back(text.bytes);
            latinShown.push_back(&out);
            return;
        }
        out.utf8 = format::DecodeId3v2Text(text).utf8;
        out.readAs = format::Id3v2EncodingName(text.encoding);
    };
    for (std::size_t i = 0; i < tag.frames.size(); ++i) {
        const format::Id3v2FrameRead& frame = tag.frames[i];
        if (!HasTexts(frame)) continue;
        if (HasDescription(frame.kind)) add(frame.description, shown[i].description);
        shown[i].values.resize(frame.values.size());
        for (std::size_t v = 0; v < frame.values.size(); ++v) add(frame.values[v], shown[i].values[v]);
    }
    // latin, latinShown and verdicts run in parallel: index t is the same text in all three.
    const std::vector<LegacyVerdict> verdicts = ReadLegacyTexts(latin, assumption);
    for (std::size_t t = 0; t < latin.size(); ++t) {
        Id3v2Shown& out = *latinShown[t];
        const LegacyReading reading = verdicts[t].reading;
        out.readAs = LegacyReadingName(reading);
        out.undecided = reading == LegacyReading::Undecided;
        out.misdeclared = reading == LegacyReading::Cp932 || reading == LegacyReading::Utf8;
        // A text that does not convert under its reading falls back to the Undecided conversion.
        // That argument is evaluated for every text, so it must always hold a value.
        out.utf8 = LegacyToUtf8(latin[t], reading).value_or(*LegacyToUtf8(latin[t], LegacyReading::Undecided));
    }
    return shown;
}

}   // namespace vorlix::cli
