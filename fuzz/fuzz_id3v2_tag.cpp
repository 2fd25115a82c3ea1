// The ID3v2 reader on any bytes taken as a tag: it reads within them, its
// frames lie one after the other inside the tag, every text decodes; a tag
// without faults written again with its text frames in Unicode reads back
// with the same texts and every other frame's stored bytes; the pictures it gives, written into a new 2.4 tag, read back as they were,
// and the same bytes read through a source give the same pictures.
#include <algorithm>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "format/id3v2_tag.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix::format;

namespace {

std::vector<std::uint8_t> Stored(std::span<const std::uint8_t> tag, const Id3v2FrameRead& frame) {
    const auto bytes = tag.subspan(frame.storedOffset, frame.storedSize);
    return {bytes.begin(), bytes.end()};
}

void CheckRewrite(std::span<const std::uint8_t> tag, const Id3v2TagRead& read) {
    std::vector<Id3v2Replacement> replacements;
    std::vector<std::vector<std::string>> meant(read.frames.size());
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
        const Id3v2FrameRead& frame = read.frames[i];
        if (!frame.readable || frame.kind == Id3v2FrameKind::Other) continue;
        bool exact = true;
        for (const Id3v2Text& value : frame.values) {
            const Id3v2Decoded decoded = DecodeId3v2Text(value);
            exact = exact && decoded.exact && decoded.utf8.find('\0') == std::string::npos;
            meant[i].push_back(decoded.utf8);
        }
        const Id3v2Decoded description = DecodeId3v2Text(frame.description);
        if (!exact || !description.exact || description.utf8.find('\0') != std::string::npos) {
            meant[i].clear();
            continue;
        }
        replacements.push_back({i, RenderUnicodeFrameBody(frame, read.version, description.utf8, meant[i])});
    }
    const std::vector<std::uint8_t> rewritten = RewriteId3v2Tag(tag, read, replacements);
    if (rewritten.empty()) return;   // too large for a tag's size
    const auto again = ReadId3v2Tag(rewritten);
    FUZZ_CHECK(again && again->version == read.version && again->frames.size() == read.frames.size());
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
        const bool replaced = std::any_of(replacements.begin(), replacements.end(), [i](const Id3v2Replacement& r) { return r.frame == i; });
        if (!replaced) {
            // Under the whole tag's unsynchronisation a frame ending in FF
            // takes the padding's first zero as its own: the same content.
            if (read.version < 4 && (read.flags & 0x80)) {
                FUZZ_CHECK(Resynchronise(Stored(rewritten, again->frames[i])) == Resynchronise(Stored(tag, read.frames[i])));
            } else {
                FUZZ_CHECK(Stored(rewritten, again->frames[i]) == Stored(tag, read.frames[i]));
            }
            continue;
        }
        std::vector<std::string> now;
        for (const Id3v2Text& value : again->frames[i].values) now.push_back(DecodeId3v2Text(value).utf8);
        // An empty last value is no value once written without its terminator.
        std::vector<std::string> expected = meant[i];
        while (expected.size() > 1 && expected.back().empty()) expected.pop_back();
        while (now.size() > 1 && now.back().empty()) now.pop_back();
        FUZZ_CHECK(now == expected);
    }
}

// The tag read for its texts, where it is read so, finds the frames the
// whole read finds, with the same texts and sizes.
void CheckTextsRead(std::span<const std::uint8_t> bytes, const Id3v2TagRead& whole) {
    if (whole.storedSize < 10) return;
    vorlix::MemorySource source(bytes);
    const auto texts = ReadId3v2TagTexts(source, 0, whole.storedSize, 0);
    if (!texts || texts->error) return;
    FUZZ_CHECK(texts->tag.frames.size() == whole.frames.size());
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        const Id3v2FrameRead &a = texts->tag.frames[i], &b = whole.frames[i];
        FUZZ_CHECK(a.id == b.id && a.storedOffset == b.storedOffset && a.storedSize == b.storedSize);
        FUZZ_CHECK(a.body.size() + a.unread == b.body.size() && std::equal(a.body.begin(), a.body.end(), b.body.begin()));
        FUZZ_CHECK(a.mime == b.mime && a.description.bytes == b.description.bytes && a.pictureOffset == b.pictureOffset);
        FUZZ_CHECK(a.values.size() == b.values.size());
        for (std::size_t v = 0; v < a.values.size(); ++v) FUZZ_CHECK(a.values[v].bytes == b.values[v].bytes);
    }
    FUZZ_CHECK(texts->tag.framesEnd == whole.framesEnd && texts->tag.faults.empty());
}

void CheckTag(std::span<const std::uint8_t> bytes) {
    const auto read = ReadId3v2Tag(bytes);
    if (!read) return;
    FUZZ_CHECK(read->storedSize <= bytes.size());
    std::size_t end = 10 + read->extendedSize;
    for (const Id3v2FrameRead& frame : read->frames) {
        FUZZ_CHECK(frame.storedOffset == end);
        FUZZ_CHECK(frame.storedSize >= (read->version == 2 ? 6u : 10u));
        end += frame.storedSize;
        FUZZ_CHECK(frame.readable || frame.body.empty());
        FUZZ_CHECK(frame.kind != Id3v2FrameKind::Picture || frame.pictureOffset <= frame.body.size());
        for (const Id3v2Text& value : frame.values) {
            const Id3v2Decoded decoded = DecodeId3v2Text(value);
            FUZZ_CHECK(decoded.exact || decoded.utf8.find("\xEF\xBF\xBD") != std::string::npos);
        }
        DecodeId3v2Text(frame.description);
    }
    FUZZ_CHECK(read->framesEnd == end && end <= read->storedSize);
    if (read->faults.empty()) CheckRewrite(bytes.first(read->storedSize), *read);
    CheckTextsRead(bytes, *read);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckTag(bytes);

    const std::vector<Id3v2Frame> pictures = ReadId3v2Pictures(bytes);
    for (const Id3v2Frame& picture : pictures) FUZZ_CHECK(picture.id == "APIC" && !picture.body.empty());

    vorlix::MemorySource source(bytes);
    const PictureRead read = ReadLeadingPictures(source);
    FUZZ_CHECK(!read.error);
    FUZZ_CHECK(read.pictures.size() == pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) FUZZ_CHECK(read.pictures[i].body == pictures[i].body);

    const std::vector<std::uint8_t> tag = RenderId3v24Tag(Id3v2Texts{"title", "", "", "", "", ""}, pictures);
    const std::vector<Id3v2Frame> again = ReadId3v2Pictures(tag);
    FUZZ_CHECK(again.size() == pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) FUZZ_CHECK(again[i].body == pictures[i].body);
    return 0;
}
