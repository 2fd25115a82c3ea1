// Where the tags around the audio sit: ID3v2 tags at the start, and at the
// end ID3v1, Lyrics3 (v1 and v2), APE and appended ID3v2 tags in whatever
// order writers leave them (one ID3v1 tag, last or before any of the others;
// Lyrics3 v1 only right before it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/byte_source.h"

namespace vorlix::format {

enum class TagKind : std::uint8_t { Id3v2, Id3v1, Lyrics3v1, Lyrics3v2, Ape };

struct TagPlace {
    TagKind kind = TagKind::Id3v2;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct TagLayout {
    std::vector<TagPlace> leading;    // in file order, ending at audioStart
    std::vector<TagPlace> trailing;   // in file order, starting at audioEnd
    std::uint64_t audioStart = 0;
    std::uint64_t audioEnd = 0;   // audioStart <= audioEnd <= the source's size
};

struct TagSearch {
    TagLayout layout;
    std::optional<Failure> error;   // a read failed: the layout is not the file's
};

// Reads only the head and the tail of the source. A read that fails is an
// error, never taken for the absence of a tag: a tag missed would be split
// as audio, a tag's bytes copied as frames.
TagSearch LocateTags(ByteSource& source);

// An APE tag (version 1 or 2, with or without its header) whose footer ends at end.
std::optional<TagPlace> ApeEndingAt(std::span<const std::uint8_t> footer, std::uint64_t start, std::uint64_t end);

const char* TagName(TagKind kind);

// A source whose first and last bytes are each read once, in one call, when
// a read first reaches into them, and given from memory after: the tag
// search probes a few bytes at a time at the start (ID3v2 headers) and at
// the end (ID3v1, Lyrics3, APE and ID3v2 footers), and a tag read at the
// start begins with the bytes it looked at. head: the first bytes, as a
// reader of a tag's texts takes them at once; tail: an ID3v1 tag and the
// footers before it. A read that begins in the head and goes on past it
// reads only the rest; any other read goes to the source. A failed read of
// either is that read's failure, tried again by the next read there.
class EndsCachedSource : public ByteSource {
public:
    static constexpr std::size_t kHead = 4096;
    static constexpr std::size_t kTail = 160;
    explicit EndsCachedSource(ByteSource& source) : source_(source) {}
    std::uint64_t Size() const override { return source_.Size(); }
    ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    ByteSource& source_;
    std::vector<std::uint8_t> head_, tail_;   // empty until read
    std::uint64_t tailStart_ = 0;
};   // "ID3v2", "ID3v1", "Lyrics3 v1", "Lyrics3 v2", "APE"

}   // namespace vorlix::format
