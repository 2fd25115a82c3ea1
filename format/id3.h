// The ID3 tags' own layouts: the 10-byte ID3v2 header (and the footer that
// version 4 may add at the tag's end), and the 128-byte ID3v1 tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorlix::format {

inline constexpr std::size_t kId3v2HeaderSize = 10;   // a footer has the same size

// The ID3v1 tag: the marker "TAG", title, artist and album, year, comment
// and the genre byte, each field at a fixed offset of the 128 bytes.
inline constexpr std::size_t kId3v1Size = 128;
inline constexpr char kId3v1Marker[] = "TAG";
inline constexpr std::size_t kId3v1MarkerSize = 3;
inline constexpr std::size_t kId3v1TextWidth = 30;   // title, artist, album, comment
inline constexpr std::size_t kId3v1YearWidth = 4;
inline constexpr std::size_t kId3v1TitleOffset = 3;
inline constexpr std::size_t kId3v1ArtistOffset = 33;
inline constexpr std::size_t kId3v1AlbumOffset = 63;
inline constexpr std::size_t kId3v1YearOffset = 93;
inline constexpr std::size_t kId3v1CommentOffset = 97;
inline constexpr std::size_t kId3v1GenreOffset = 127;
// ID3v1.1: a zero at comment byte 28 turns comment byte 29 into the track number.
inline constexpr std::size_t kId3v1TrackMarkerIndex = 28;
inline constexpr std::size_t kId3v1TrackIndex = 29;

// Which headers count as an ID3v2 tag.
enum class Id3v2Rule : std::uint8_t {
    // Versions 2 to 4, a revision below 0xFF; the footer flag counts in
    // version 4 only, the one version that defines a footer.
    Standard,
    // The header display's rule: any version and revision below 0xFF, and
    // the footer flag counted in every version.
    HeaderDisplay,
};

struct Id3v2Header {
    std::uint8_t version = 0;
    std::uint8_t revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t bodySize = 0;   // the syncsafe size: neither header nor footer
    bool footer = false;          // a footer follows the body, as the rule reads the flag

    // Header, body and footer.
    std::uint64_t TagSize() const { return kId3v2HeaderSize + bodySize + (footer ? kId3v2HeaderSize : 0); }
};

// The header at the start of bytes ("ID3"); empty when the bytes are none by the rule.
std::optional<Id3v2Header> ReadId3v2Header(std::span<const std::uint8_t> bytes, Id3v2Rule rule = Id3v2Rule::Standard);
// The footer ("3DI") at the start of bytes, for a tag appended at a file's end.
std::optional<Id3v2Header> ReadId3v2Footer(std::span<const std::uint8_t> bytes);
// What every reader skips at a file's start: the size of the tag its first
// bytes announce, 0 when they announce none.
std::uint64_t Id3v2TagSize(std::span<const std::uint8_t> head, Id3v2Rule rule = Id3v2Rule::Standard);

// The ID3v1 marker: the three bytes "TAG", upper case, at the start of the block.
bool IsId3v1Marker(std::span<const std::uint8_t> block);

}   // namespace vorlix::format
