// The Lyrics3 tag at the end of an MP3 file, before the ID3v1 tag when there
// is one. Version 1: "LYRICSBEGIN", the lyrics, "LYRICSEND"; it has no size,
// so its start is searched for. Version 2.00: "LYRICSBEGIN", the field area,
// the tag's size in six decimal digits (the area and "LYRICSBEGIN") and
// "LYRICS200".
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "format/byte_source.h"

namespace vorlix::format {

// A tag's version by its end marker; None where a file has no tag. The
// numbers are those the lyrics model keeps.
enum class Lyrics3Version : std::int32_t {
    None = 0,
    One = 1,   // end marker "LYRICSEND"
    Two = 2,   // end marker "LYRICS200"
};

// How a tag's start is found.
enum class Lyrics3Rule : std::uint8_t {
    // Version 1 only before an ID3v1 tag (the format ties it to one), its
    // start the last "LYRICSBEGIN" within the longest text the format allows
    // (5100 bytes); version 2 only when "LYRICSBEGIN" stands where its size says.
    Layout,
    // The lyrics reader's rule. Version 1: the window is the last 5109 bytes
    // before the tag's end and everything after it (an ID3v1 tag included),
    // or the whole file when it is shorter; the tag runs from the first
    // "LYRICSBEGIN" in the window to the first "LYRICSEND" after it (else
    // the first "LYRICS200") with no NUL byte between. Version 2: by its
    // size alone, "LYRICSBEGIN" not compared. A file shorter than an ID3v1
    // tag has none.
    Reader,
};

struct Lyrics3Place {
    Lyrics3Version version = Lyrics3Version::Two;
    std::uint64_t offset = 0;          // of "LYRICSBEGIN"
    std::uint64_t size = 0;            // through the end marker
    std::uint64_t contentOffset = 0;   // the lyrics (version 1) or the field area (version 2)
    std::uint64_t contentSize = 0;
};

struct Lyrics3Search {
    std::optional<Lyrics3Place> place;   // none: no tag ends there by the rule
    std::optional<Failure> error;    // a read failed: nothing is known
};

// The tag that ends at end (where the ID3v1 tag starts, or the file ends);
// none of it lies before start. hasId3v1: an ID3v1 tag follows end.
Lyrics3Search FindLyrics3(ByteSource& source, std::uint64_t start, std::uint64_t end, bool hasId3v1, Lyrics3Rule rule);

// The version nine bytes name as an end marker; None when they name neither.
Lyrics3Version Lyrics3EndMarker(std::span<const std::uint8_t> marker);
// The six digits of a version-2 size; empty when any is no digit.
std::optional<std::uint32_t> Lyrics3v2Size(std::span<const std::uint8_t> digits);

// The lyrics a version-1 window holds by the reader's rule: the offset of
// the text in the window and its length; empty when there is none.
struct WindowText {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<WindowText> Lyrics3v1TextIn(std::span<const std::uint8_t> window);

}   // namespace vorlix::format
