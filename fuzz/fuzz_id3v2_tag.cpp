// The ID3v2 reader on any bytes taken as a tag: it reads within them, its
// frames lie one after the other inside the tag, every text decodes; the
// pictures it gives, written into a new 2.4 tag, read back as they were,
// and the same bytes read through a source give the same pictures.
#include <vector>

#include "format/byte_source.h"
#include "format/id3v2_tag.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix::format;

namespace {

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
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckTag(bytes);

    const std::vector<Id3v2Frame> pictures = ReadId3v2Pictures(bytes);
    for (const Id3v2Frame& picture : pictures) FUZZ_CHECK(picture.id == "APIC" && !picture.body.empty());

    MemorySource source(bytes);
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
