// Id3v1Tag::Parse on any 128-byte block, and ReadId3v1Tag on a file made of
// the input. A parsed tag written back over itself must give the same bytes.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "id3/id3v1_tag.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

namespace {

// The record lives for the whole run, as the program's does: a block that is
// no tag leaves the fields of the tag before.
Id3v1Tag id3v1Tag;

void CheckTerminated() {
    FUZZ_CHECK(id3v1Tag.magic[3] == '\0');
    FUZZ_CHECK(id3v1Tag.title[30] == '\0');
    FUZZ_CHECK(id3v1Tag.artist[30] == '\0');
    FUZZ_CHECK(id3v1Tag.album[30] == '\0');
    FUZZ_CHECK(id3v1Tag.year[4] == '\0');
    FUZZ_CHECK(id3v1Tag.comment[30] == '\0');
    FUZZ_CHECK(id3v1Tag.genre[1] == 0);
}

bool EndsInTag(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kId3v1TagSize && std::memcmp(bytes.data() + bytes.size() - kId3v1TagSize, "TAG", 3) == 0;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    // The block: the first 128 bytes, zero-padded.
    std::uint8_t block[kId3v1TagSize] = {};
    std::memcpy(block, data, std::min(size, kId3v1TagSize));
    const Id3v1Tag before = id3v1Tag;
    const bool parsed = id3v1Tag.Parse(block);
    FUZZ_CHECK(parsed == (std::memcmp(block, "TAG", 3) == 0));
    FUZZ_CHECK(parsed == id3v1Tag.present);
    CheckTerminated();
    if (parsed) {
        FUZZ_CHECK(std::memcmp(id3v1Tag.title, block + 3, 30) == 0);
        FUZZ_CHECK(id3v1Tag.genre[0] == block[127]);
        FUZZ_CHECK(id3v1Tag.track == (block[125] == 0 ? block[126] : 0));
    } else if (block[0] == 0) {
        // A block that begins with a zero byte empties every text.
        FUZZ_CHECK(id3v1Tag.magic[0] == '\0' && id3v1Tag.title[0] == '\0' && id3v1Tag.artist[0] == '\0');
        FUZZ_CHECK(id3v1Tag.album[0] == '\0' && id3v1Tag.year[0] == '\0' && id3v1Tag.comment[0] == '\0');
        FUZZ_CHECK(id3v1Tag.genre[0] == 0 && id3v1Tag.track == 0);
    } else {
        // Any other block that is not a tag leaves the fields of the tag before.
        FUZZ_CHECK(std::memcmp(id3v1Tag.magic, block, 3) == 0);
        FUZZ_CHECK(std::memcmp(id3v1Tag.title, before.title, sizeof before.title) == 0);
        FUZZ_CHECK(std::memcmp(id3v1Tag.comment, before.comment, sizeof before.comment) == 0);
        FUZZ_CHECK(id3v1Tag.genre[0] == before.genre[0] && id3v1Tag.track == before.track);
    }

    // The whole input as a file: read its tag, then write the record back.
    const std::string path = ScratchFile("tag.mp3");
    WriteWholeFile(path, input);
    const bool present = ReadId3v1Tag(path.c_str(), id3v1Tag).found;
    FUZZ_CHECK(present == EndsInTag(input));
    CheckTerminated();
    if (present) {
        // A tag read and written back unchanged gives the same file.
        id3v1Tag.Write(path.c_str());
        const Bytes after = ReadWholeFile(path);
        FUZZ_CHECK(after.size() == size);
        FUZZ_CHECK(std::memcmp(after.data(), data, size) == 0);
        FUZZ_CHECK(id3v1Tag.present);
    } else {
        // Without a tag the record is appended: the file grows by one tag and keeps its bytes.
        id3v1Tag.Write(path.c_str());
        const Bytes after = ReadWholeFile(path);
        FUZZ_CHECK(after.size() == size + kId3v1TagSize);
        FUZZ_CHECK(size == 0 || std::memcmp(after.data(), data, size) == 0);
        FUZZ_CHECK(std::memcmp(after.data() + size, "TAG", 3) == 0);
        FUZZ_CHECK(ReadId3v1Tag(path.c_str(), id3v1Tag));
    }
    return 0;
}
