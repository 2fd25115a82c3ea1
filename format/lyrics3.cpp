#include "format/lyrics3.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "format/id3.h"

namespace vorlix::format {
namespace {

constexpr std::string_view kBegin = "LYRICSBEGIN";
constexpr std::string_view kEnd1 = "LYRICSEND";
constexpr std::string_view kEnd2 = "LYRICS200";
constexpr std::uint64_t kMarker = 9;
constexpr std::uint64_t kSizeDigits = 6;
// Both markers around a version-1 text; size digits and end marker after a version-2 area.
constexpr std::uint64_t kVersion1Frame = 11 + 9;
constexpr std::uint64_t kVersion2Trailer = kSizeDigits + kMarker;
// The longest version-1 text the format allows, and the window the lyrics
// reader searches: room for the markers and 5089 bytes of text.
constexpr std::uint64_t kLayoutMaxText = 5100;
constexpr std::uint64_t kReaderWindow = 5109;

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads [offset, offset + out.size()) whole; the first failure is kept.
bool Read(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out, Lyrics3Search& search) {
    if (const FileError error = source.ReadFully(offset, out)) {
        search.error = ReadFailed(offset, error);
        return false;
    }
    return true;
}

void FindVersion2(ByteSource& source, std::uint64_t start, std::uint64_t end, Lyrics3Rule rule, Lyrics3Search& search) {
    if (end - start < kVersion2Trailer) return;
    std::array<std::uint8_t, kSizeDigits> digits{};
    if (!Read(source, end - kVersion2Trailer, digits, search)) return;
    const auto tagSize = Lyrics3v2Size(digits);
    // The size counts "LYRICSBEGIN": less is no tag, and the tag lies inside what is given.
    if (!tagSize || *tagSize < kBegin.size() || *tagSize + kVersion2Trailer > end - start) return;
    const std::uint64_t offset = end - kVersion2Trailer - *tagSize;
    if (rule == Lyrics3Rule::Layout) {
        std::array<std::uint8_t, kBegin.size()> begin{};
        if (!Read(source, offset, begin, search) || AsText(begin) != kBegin) return;
    }
    search.place = Lyrics3Place{Lyrics3Version::Two, offset, *tagSize + kVersion2Trailer, offset + kBegin.size(),
                                *tagSize - kBegin.size()};
}

void FindVersion1ByLayout(ByteSource& source, std::uint64_t start, std::uint64_t end, Lyrics3Search& search) {
    const std::uint64_t span = std::min<std::uint64_t>(end - start, kLayoutMaxText + kVersion1Frame);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(span));
    if (!Read(source, end - span, tail, search)) return;
    // The text before the end marker holds the last "LYRICSBEGIN".
    const std::size_t at = AsText(tail).substr(0, tail.size() - kMarker).rfind(kBegin);
    if (at == std::string_view::npos) return;
    const std::uint64_t offset = end - span + at;
    search.place = Lyrics3Place{Lyrics3Version::One, offset, end - offset, offset + kBegin.size(),
                                end - offset - kVersion1Frame};
}

void FindVersion1ByReader(ByteSource& source, std::uint64_t end, Lyrics3Search& search) {
    const std::uint64_t from = end > kReaderWindow ? end - kReaderWindow : 0;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(source.Size() - from));
    if (!Read(source, from, window, search)) return;
    const auto text = Lyrics3v1TextIn(window);
    if (!text) return;
    const std::uint64_t offset = from + text->offset - kBegin.size();
    search.place =
        Lyrics3Place{Lyrics3Version::One, offset, text->length + kVersion1Frame, from + text->offset, text->length};
}

}   // namespace

Lyrics3Version Lyrics3EndMarker(std::span<const std::uint8_t> marker) {
    if (marker.size() < kMarker) return Lyrics3Version::None;
    const std::string_view text = AsText(marker.first(kMarker));
    if (text == kEnd1) return Lyrics3Version::One;
    if (text == kEnd2) return Lyrics3Version::Two;
    return Lyrics3Version::None;
}

std::optional<std::uint32_t> Lyrics3v2Size(std::span<const std::uint8_t> digits) {
    if (digits.size() < kSizeDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kSizeDigits; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        value = value * 10 + (digits[i] - '0');
    }
    return value;
}

std::optional<WindowText> Lyrics3v1TextIn(std::span<const std::uint8_t> window) {
    const std::string_view bytes = AsText(window);
    const std::size_t begin = bytes.find(kBegin);
    if (begin == std::string_view::npos) return std::nullopt;
    const std::size_t text = begin + kBegin.size();
    // The lyrics hold no NUL: an end marker counts only before the first NUL.
    const std::string_view candidates = bytes.substr(0, std::min(bytes.find('\0', text), bytes.size()));
    std::size_t end = candidates.find(kEnd1, text);
    if (end == std::string_view::npos) end = candidates.find(kEnd2, text);
    if (end == std::string_view::npos) return std::nullopt;
    return WindowText{text, end - text};
}

Lyrics3Search FindLyrics3(ByteSource& source, std::uint64_t start, std::uint64_t end, bool hasId3v1, Lyrics3Rule rule) {
    Lyrics3Search search;
    if (end > source.Size() || start > end || end - start < kMarker) return search;
    // The reader first looks 128 bytes before the end for an ID3v1 tag; in a
    // shorter file that leaves its stream failed, and no marker is read.
    if (rule == Lyrics3Rule::Reader && source.Size() < kId3v1Size) return search;
    std::array<std::uint8_t, kMarker> marker{};
    if (!Read(source, end - kMarker, marker, search)) return search;
    const auto version = Lyrics3EndMarker(marker);
    if (version == Lyrics3Version::Two) {
        FindVersion2(source, start, end, rule, search);
    } else if (version == Lyrics3Version::One && rule == Lyrics3Rule::Reader) {
        FindVersion1ByReader(source, end, search);
    } else if (version == Lyrics3Version::One && hasId3v1 && end - start >= kVersion1Frame) {
        FindVersion1ByLayout(source, start, end, search);
    }
    return search;
}

}   // namespace vorlix::format
