// Building ID3v1 tags byte by byte for the tests of this folder.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "support/test_files.h"

namespace vorlix::testing {

// A comment field: the text, zero-padded to its 30 bytes.
inline Bytes Comment(std::string_view text) {
    Bytes field(30, 0);
    std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), 30));
    return field;
}

// A 128-byte tag; each text is zero-padded to its field, the comment given as its full 30 bytes.
inline Bytes MakeTag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                     const Bytes& comment30, std::uint8_t genre, std::string_view marker = "TAG") {
    Bytes tag(128, 0);
    auto put = [&](std::size_t offset, std::string_view text, std::size_t width) {
        std::memcpy(tag.data() + offset, text.data(), std::min(text.size(), width));
    };
    put(0, marker, 3);
    put(3, title, 30);
    put(33, artist, 30);
    put(63, album, 30);
    put(93, year, 4);
    std::memcpy(tag.data() + 97, comment30.data(), 30);
    tag[127] = genre;
    return tag;
}

// The same with an ID3v1.1 track number in comment bytes 28 and 29.
inline Bytes MakeTagWithTrack(std::string_view title, std::string_view artist, std::string_view album,
                              std::string_view year, std::string_view comment, std::uint8_t genre, std::uint8_t track) {
    Bytes tag = MakeTag(title, artist, album, year,
                        Comment(comment.substr(0, std::min<std::size_t>(comment.size(), 28))), genre);
    tag[125] = 0;
    tag[126] = track;
    return tag;
}

inline constexpr std::string_view k30Characters = "abcdefghijklmnopqrstuvwxyz0123";

}   // namespace vorlix::testing
