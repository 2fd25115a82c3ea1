// Id3v1Tag::Parse on any 128-byte block, and ReadId3v1Tag on a file made of
// the input merged into a record kept over the run, as the window program
// keeps it. A parsed tag written back over itself must give the same bytes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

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
    return bytes.size() >= format::kId3v1Size &&
           std::memcmp(bytes.data() + bytes.size() - format::kId3v1Size, "TAG", 3) == 0;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    // The block: the first 128 bytes, zero-padded.
    Id3v1Block block{};
    std::memcpy(block.data(), data, std::min(size, format::kId3v1Size));
    const std::optional<Id3v1Tag> parsed = Id3v1Tag::Parse(block);
    FUZZ_CHECK(parsed.has_value() == (std::memcmp(block.data(), "TAG", 3) == 0));
    if (parsed) {
        // Every byte of a tag renders back as it was.
        FUZZ_CHECK(parsed->Render() == block);
    }

    // The same block as a file's ending, merged into the record.
    const Id3v1Tag before = id3v1Tag;
    const std::string blockPath = ScratchFile("block.mp3");
    WriteWholeFile(blockPath, block);
    const Id3v1Read blockRead = ReadId3v1Tag(blockPath.c_str());
    FUZZ_CHECK(blockRead.found == parsed.has_value());
    FUZZ_CHECK(blockRead.block && *blockRead.block == block);
    MergeId3v1Read(id3v1Tag, blockRead);
    CheckTerminated();
    if (parsed) {
        FUZZ_CHECK(std::memcmp(id3v1Tag.title, block.data() + 3, 30) == 0);
        FUZZ_CHECK(id3v1Tag.genre[0] == block[127]);
        FUZZ_CHECK(id3v1Tag.track == (block[125] == 0 ? block[126] : 0));
    } else if (block[0] == 0) {
        // A block that begins with a zero byte empties every text.
        FUZZ_CHECK(id3v1Tag.magic[0] == '\0' && id3v1Tag.title[0] == '\0' && id3v1Tag.artist[0] == '\0');
        FUZZ_CHECK(id3v1Tag.album[0] == '\0' && id3v1Tag.year[0] == '\0' && id3v1Tag.comment[0] == '\0');
        FUZZ_CHECK(id3v1Tag.genre[0] == 0 && id3v1Tag.track == 0);
    } else {
        // Any other block that is not a tag leaves the fields of the tag before.
        FUZZ_CHECK(std::memcmp(id3v1Tag.magic, block.data(), 3) == 0);
        FUZZ_CHECK(std::memcmp(id3v1Tag.title, before.title, sizeof before.title) == 0);
        FUZZ_CHECK(std::memcmp(id3v1Tag.comment, before.comment, sizeof before.comment) == 0);
        FUZZ_CHECK(id3v1Tag.genre[0] == before.genre[0] && id3v1Tag.track == before.track);
    }

    // The whole input as a file: read its tag, then write the record back.
    const std::string path = ScratchFile("tag.mp3");
    WriteWholeFile(path, input);
    const Id3v1Read read = ReadId3v1Tag(path.c_str());
    const bool present = read.found;
    FUZZ_CHECK(present == EndsInTag(input));
    FUZZ_CHECK(read.block.has_value() == (size >= format::kId3v1Size));
    MergeId3v1Read(id3v1Tag, read);
    CheckTerminated();
    FUZZ_CHECK(WriteId3v1Tag(path.c_str(), id3v1Tag).Done());
    const Bytes after = ReadWholeFile(path);
    if (present) {
        // A tag read and written back unchanged gives the same file.
        FUZZ_CHECK(after.size() == size);
        FUZZ_CHECK(std::memcmp(after.data(), data, size) == 0);
    } else {
        // Without a tag the record is appended: the file grows by one tag and keeps its bytes.
        FUZZ_CHECK(after.size() == size + format::kId3v1Size);
        FUZZ_CHECK(size == 0 || std::memcmp(after.data(), data, size) == 0);
        FUZZ_CHECK(std::memcmp(after.data() + size, "TAG", 3) == 0);
        FUZZ_CHECK(ReadId3v1Tag(path.c_str()));
    }
    return 0;
}
