#include "frames/tag_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace vorlix::frames {
namespace {

constexpr std::uint64_t kId3v1Size = 128;
constexpr std::uint64_t kId3v2HeaderSize = 10;
constexpr std::uint64_t kApeFooterSize = 32;
constexpr std::uint64_t kLyrics3v1MaxText = 5100;
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyricsEnd = "LYRICSEND";
constexpr std::string_view kLyrics200 = "LYRICS200";

// The source and the first read that failed. Every probe reads only within
// the span it checks, so a read that gives less than asked is a failure.
class Probe {
public:
    explicit Probe(ByteSource& source) : source_(source) {}

    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (error_) return false;
        const FileError error = source_.ReadFully(offset, out);
        if (!error) return true;
        error_ = FrameError{ErrorCause::ReadFailed, offset, {}, error};
        return false;
    }
    const std::optional<FrameError>& error() const { return error_; }

private:
    ByteSource& source_;
    std::optional<FrameError> error_;
};

bool Holds(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

std::uint32_t SyncSafe(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 21 | std::uint32_t{b[1]} << 14 | std::uint32_t{b[2]} << 7 | b[3];
}

std::uint32_t LittleEndian32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// The size of an ID3v2 tag whose header (or footer, with "3DI") is in bytes:
// header, body and footer. Empty when the bytes are not one.
std::optional<std::uint64_t> Id3v2Size(std::span<const std::uint8_t, kId3v2HeaderSize> b, std::string_view marker) {
    if (!Holds(b, 0, marker)) return std::nullopt;
    if (b[3] < 2 || b[3] > 4 || b[4] == 0xFF) return std::nullopt;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return std::nullopt;
    const bool footer = b[3] == 4 && (b[5] & 0x10) != 0;
    return kId3v2HeaderSize + SyncSafe(&b[6]) + (footer ? kId3v2HeaderSize : 0);
}

void LocateLeading(Probe& probe, TagLayout& layout) {
    std::array<std::uint8_t, kId3v2HeaderSize> head{};
    while (layout.audioEnd - layout.audioStart >= kId3v2HeaderSize && probe.Read(layout.audioStart, head)) {
        const auto size = Id3v2Size(head, "ID3");
        if (!size || *size > layout.audioEnd - layout.audioStart) return;
        layout.leading.push_back({TagKind::Id3v2, layout.audioStart, *size});
        layout.audioStart += *size;
    }
}

// A tag that ends at end, found by its last bytes; empty when there is none.
std::optional<TagPlace> ApeEndingAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    if (end - start < kApeFooterSize) return std::nullopt;
    std::array<std::uint8_t, kApeFooterSize> footer{};
    if (!probe.Read(end - kApeFooterSize, footer) || !Holds(footer, 0, "APETAGEX")) return std::nullopt;
    const std::uint32_t flags = LittleEndian32(&footer[20]);
    if (flags & (1u << 29)) return std::nullopt;   // a header, not a footer
    const std::uint64_t size = LittleEndian32(&footer[12]) + ((flags & (1u << 31)) ? kApeFooterSize : 0);
    if (size < kApeFooterSize || size > end - start) return std::nullopt;
    return TagPlace{TagKind::Ape, end - size, size};
}

std::optional<TagPlace> Lyrics3v2EndingAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    constexpr std::uint64_t kTrailer = 6 + kLyrics200.size();
    if (end - start < kTrailer + kLyricsBegin.size()) return std::nullopt;
    std::array<std::uint8_t, kTrailer> trailer{};
    if (!probe.Read(end - kTrailer, trailer) || !Holds(trailer, 6, kLyrics200)) return std::nullopt;
    std::uint64_t body = 0;
    for (int i = 0; i < 6; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9') return std::nullopt;
        body = body * 10 + (trailer[i] - '0');
    }
    const std::uint64_t size = body + kTrailer;
    if (body < kLyricsBegin.size() || size > end - start) return std::nullopt;
    std::array<std::uint8_t, 11> begin{};
    if (!probe.Read(end - size, begin) || !Holds(begin, 0, kLyricsBegin)) return std::nullopt;
    return TagPlace{TagKind::Lyrics3v2, end - size, size};
}

// Version 1 has no size: its start is the last "LYRICSBEGIN" within the
// longest text the format allows.
std::optional<TagPlace> Lyrics3v1EndingAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    const std::uint64_t span =
        std::min<std::uint64_t>(end - start, kLyrics3v1MaxText + kLyricsBegin.size() + kLyricsEnd.size());
    if (span < kLyricsBegin.size() + kLyricsEnd.size()) return std::nullopt;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(span));
    if (!probe.Read(end - span, tail) || !Holds(tail, tail.size() - kLyricsEnd.size(), kLyricsEnd)) {
        return std::nullopt;
    }
    for (std::size_t at = tail.size() - kLyricsEnd.size() - kLyricsBegin.size() + 1; at-- > 0;) {
        if (Holds(tail, at, kLyricsBegin)) return TagPlace{TagKind::Lyrics3v1, end - span + at, span - at};
    }
    return std::nullopt;
}

std::optional<TagPlace> AppendedId3v2EndingAt(Probe& probe, std::uint64_t start, std::uint64_t end) {
    if (end - start < kId3v2HeaderSize) return std::nullopt;
    std::array<std::uint8_t, kId3v2HeaderSize> footer{};
    if (!probe.Read(end - kId3v2HeaderSize, footer)) return std::nullopt;
    const auto size = Id3v2Size(footer, "3DI");
    if (!size || *size > end - start) return std::nullopt;
    return TagPlace{TagKind::Id3v2, end - *size, *size};
}

void LocateTrailing(Probe& probe, TagLayout& layout) {
    std::vector<TagPlace> found;   // from the end backwards
    std::uint64_t end = layout.audioEnd;
    std::array<std::uint8_t, 3> marker{};
    if (end - layout.audioStart >= kId3v1Size && probe.Read(end - kId3v1Size, marker) &&
        Holds(marker, 0, "TAG")) {
        found.push_back({TagKind::Id3v1, end - kId3v1Size, kId3v1Size});
        end -= kId3v1Size;
    }
    const bool hasId3v1 = !found.empty();
    const std::uint64_t id3v1Start = end;
    for (;;) {
        std::optional<TagPlace> tag = Lyrics3v2EndingAt(probe, layout.audioStart, end);
        if (!tag) tag = ApeEndingAt(probe, layout.audioStart, end);
        if (!tag) tag = AppendedId3v2EndingAt(probe, layout.audioStart, end);
        if (!tag && hasId3v1 && end == id3v1Start) tag = Lyrics3v1EndingAt(probe, layout.audioStart, end);
        if (!tag || probe.error()) break;
        found.push_back(*tag);
        end = tag->offset;
    }
    layout.audioEnd = end;
    layout.trailing.assign(found.rbegin(), found.rend());
}

}   // namespace

TagSearch LocateTags(ByteSource& source) {
    Probe probe(source);
    TagSearch search;
    search.layout.audioEnd = source.Size();
    LocateLeading(probe, search.layout);
    if (!probe.error()) LocateTrailing(probe, search.layout);
    search.error = probe.error();
    return search;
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

}   // namespace vorlix::frames
