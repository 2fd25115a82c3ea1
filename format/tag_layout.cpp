#include "format/tag_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "format/id3.h"
#include "format/lyrics3.h"

namespace vorlix::format {
namespace {

constexpr std::uint64_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 1u << 31;
constexpr std::uint32_t kApeIsHeader = 1u << 29;

// The source and the first read that failed. Every probe reads only within
// the span it checks, so a read that gives less than asked is a failure.
class Probe {
public:
    explicit Probe(ByteSource& source) : source_(source) {}

    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (error_) return false;
        const FileError error = source_.ReadFully(offset, out);
        if (!error) return true;
        error_ = ReadFailed(offset, error);
        return false;
    }
    void Fail(const Failure& failure) {
        if (!error_) error_ = failure;
    }
    ByteSource& source() { return source_; }
    const std::optional<Failure>& error() const { return error_; }

private:
    ByteSource& source_;
    std::optional<Failure> error_;
};

std::uint32_t LittleEndian32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

void LocateLeading(Probe& probe, TagLayout& layout) {
    std::array<std::uint8_t, kId3v2HeaderSize> head{};
    while (layout.audioEnd - layout.audioStart >= kId3v2HeaderSize && probe.Read(layout.audioStart, head)) {
        const std::uint64_t size = Id3v2TagSize(head);
        if (size == 0 || size > layout.audioEnd - layout.audioStart) return;
        layout.leading.push_back({TagKind::Id3v2, layout.audioStart, size});
        layout.audioStart += size;
    }
}

std::optional<TagPlace> ApeAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    if (end - start < kApeFooterSize) return std::nullopt;
    std::array<std::uint8_t, kApeFooterSize> footer{};
    if (!probe.Read(end - kApeFooterSize, footer)) return std::nullopt;
    return ApeEndingAt(footer, start, end);
}

std::optional<TagPlace> Lyrics3At(Probe& probe, std::uint64_t start, std::uint64_t end, bool afterId3v1) {
    const Lyrics3Search search = FindLyrics3(probe.source(), start, end, afterId3v1, Lyrics3Rule::Layout);
    if (search.error) probe.Fail(*search.error);
    if (!search.place) return std::nullopt;
    const TagKind kind = search.place->version == Lyrics3Version::One ? TagKind::Lyrics3v1 : TagKind::Lyrics3v2;
    return TagPlace{kind, search.place->offset, search.place->size};
}

std::optional<TagPlace> AppendedId3v2At(Probe& probe, std::uint64_t start, std::uint64_t end) {
    if (end - start < kId3v2HeaderSize) return std::nullopt;
    std::array<std::uint8_t, kId3v2HeaderSize> bytes{};
    if (!probe.Read(end - kId3v2HeaderSize, bytes)) return std::nullopt;
    const auto footer = ReadId3v2Footer(bytes);
    if (!footer || footer->TagSize() > end - start) return std::nullopt;
    return TagPlace{TagKind::Id3v2, end - footer->TagSize(), footer->TagSize()};
}

bool Id3v1EndsAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    std::array<std::uint8_t, 3> marker{};
    return end - start >= kId3v1Size && probe.Read(end - kId3v1Size, marker) && IsId3v1Marker(marker);
}

// From the end backwards, one tag at a time. The ID3v1 tag is looked for at
// each step, once: a writer that appends an ID3v2, APE or Lyrics3 tag to a
// file that has one leaves it behind the new tag, and a player that expects
// it last wrote it after them; taken for audio, its 128 bytes would end a
// piece after its last frame and the tags after it would be lost to it.
void LocateTrailing(Probe& probe, TagLayout& layout) {
    std::vector<TagPlace> found;   // from the end backwards
    std::uint64_t end = layout.audioEnd;
    std::optional<std::uint64_t> id3v1Start;
    while (!probe.error()) {
        if (!id3v1Start && Id3v1EndsAt(probe, layout.audioStart, end)) {
            found.push_back({TagKind::Id3v1, end - kId3v1Size, kId3v1Size});
            end -= kId3v1Size;
            id3v1Start = end;
            continue;
        }
        if (probe.error()) break;
        // A Lyrics3 v1 tag has no size of its own: it is known only right before an ID3v1 tag.
        std::optional<TagPlace> tag = Lyrics3At(probe, layout.audioStart, end, id3v1Start == end);
        if (!tag && !probe.error()) tag = ApeAt(probe, layout.audioStart, end);
        if (!tag && !probe.error()) tag = AppendedId3v2At(probe, layout.audioStart, end);
        if (!tag || probe.error()) break;
        found.push_back(*tag);
        end = tag->offset;
    }
    layout.audioEnd = end;
    layout.trailing.assign(found.rbegin(), found.rend());
}

}   // namespace

std::optional<TagPlace> ApeEndingAt(std::span<const std::uint8_t> footer, std::uint64_t start, std::uint64_t end) {
    if (footer.size() < kApeFooterSize || std::memcmp(footer.data(), "APETAGEX", 8) != 0) return std::nullopt;
    const std::uint32_t flags = LittleEndian32(&footer[20]);
    if (flags & kApeIsHeader) return std::nullopt;   // a header, not a footer
    // The size counts the items and the footer; the header, when there is one, comes on top.
    const std::uint64_t size = LittleEndian32(&footer[12]) + ((flags & kApeHasHeader) ? kApeFooterSize : 0);
    if (size < kApeFooterSize || size > end - start) return std::nullopt;
    return TagPlace{TagKind::Ape, end - size, size};
}

TagSearch LocateTags(ByteSource& source) {
    Probe probe(source);
    TagSearch search;
    search.layout.audioEnd = source.Size();
    LocateLeading(probe, search.layout);
    if (!probe.error()) LocateTrailing(probe, search.layout);
    search.error = probe.error();
    return search;
}

ReadResult EndsCachedSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t size = source_.Size();
    if (out.empty() || offset >= size) return source_.ReadAt(offset, out);
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(kHead, size));
    if (offset < headSize) {
        if (head_.empty()) {
            std::vector<std::uint8_t> head(headSize);
            if (const FileError error = source_.ReadFully(0, head)) return {0, error};
            head_ = std::move(head);
        }
        const std::size_t held = std::min(out.size(), headSize - static_cast<std::size_t>(offset));
        std::memcpy(out.data(), head_.data() + offset, held);
        if (held == out.size()) return {held, {}};
        const ReadResult rest = source_.ReadAt(offset + held, out.subspan(held));
        if (rest.error) return rest;
        return {held + rest.count, {}};
    }
    const std::uint64_t tailStart = size > kTail ? size - kTail : 0;
    if (offset < tailStart || out.size() > size - offset) return source_.ReadAt(offset, out);
    if (tail_.empty() || tailStart_ != tailStart) {
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailStart));
        if (const FileError error = source_.ReadFully(tailStart, tail)) return {0, error};
        tail_ = std::move(tail);
        tailStart_ = tailStart;
    }
    std::memcpy(out.data(), tail_.data() + (offset - tailStart), out.size());
    return {out.size(), {}};
}

const char* TagName(TagKind kind) {
    switch (kind) {
    case TagKind::Id3v2:
        return "ID3v2";
    case TagKind::Id3v1:
        return "ID3v1";
    case TagKind::Lyrics3v1:
        return "Lyrics3 v1";
    case TagKind::Lyrics3v2:
        return "Lyrics3 v2";
    case TagKind::Ape:
        return "APE";
    }
    return "?";
}

}   // namespace vorlix::format
