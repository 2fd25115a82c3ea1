// Bytes for the layout tests, built by hand from the formats' own tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::format::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Bytes that hold neither a marker nor a NUL: 'a' to 'z' over and over.
inline Bytes Letters(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
    return bytes;
}

inline Bytes Id3v1Block() {
    Bytes block = BytesOf("TAG");
    block.resize(128, 0);
    return block;
}

inline Bytes Lyrics3v1(std::size_t textLength) {
    return Concat({BytesOf("LYRICSBEGIN"), Letters(textLength), BytesOf("LYRICSEND")});
}

// A version-2.00 tag of the fields given as ID followed by data.
inline Bytes Lyrics3v2(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string area;
    for (const auto& [id, data] : fields) {
        char size[8];
        std::snprintf(size, sizeof size, "%05zu", data.size());
        area += id + size + data;
    }
    char tagSize[8];
    std::snprintf(tagSize, sizeof tagSize, "%06zu", area.size() + 11);
    return BytesOf("LYRICSBEGIN" + area + tagSize + "LYRICS200");
}

}   // namespace vorlix::format::testing
