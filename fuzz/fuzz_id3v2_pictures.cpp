// ReadId3v2Pictures on any bytes taken as a source's leading tag: every
// picture it gives, written into a new 2.4 tag, reads back as it was, and
// the same bytes read through a source give the same pictures.
#include <vector>

#include "format/byte_source.h"
#include "format/id3v2_tag.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::vector<Id3v2Frame> pictures = ReadId3v2Pictures(bytes);
    std::uint64_t total = 0;
    for (const Id3v2Frame& picture : pictures) {
        FUZZ_CHECK(picture.id == "APIC" && !picture.body.empty());
        total += picture.body.size();
    }
    FUZZ_CHECK(total <= size);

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
