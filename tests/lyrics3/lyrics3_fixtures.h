// Lyrics3 and ID3v1 endings built by the format itself, independently of the
// writer under test.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

namespace vorlix::testing {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// "LYRICSBEGIN", each field as ID, five-digit size and data, the six-digit
// tag size, "LYRICS200".
inline Bytes Version2Tag(const FieldList& fields) {
    std::string area;
    for (const auto& [id, data] : fields) {
        char size[16];
        std::snprintf(size, sizeof size, "%05zu", data.size());
        area += id + size + data;
    }
    char tagSize[16];
    std::snprintf(tagSize, sizeof tagSize, "%06zu", area.size() + 11);
    return BytesOf("LYRICSBEGIN" + area + tagSize + "LYRICS200");
}

// The fields of a freshly started model, with some replaced, in slot order.
inline FieldList BuiltIns(const FieldList& changed = {}) {
    FieldList fields = {{"IND", "11"}, {"LYR", ""}, {"EAR", ""}, {"EAL", ""},
                        {"ETT", ""},   {"AUT", ""}, {"INF", ""}, {"IMG", ""}};
    for (const auto& [id, data] : changed) {
        bool replaced = false;
        for (auto& field : fields) {
            if (field.first == id) {
                field.second = data;
                replaced = true;
            }
        }
        if (!replaced) fields.emplace_back(id, data);
    }
    return fields;
}

inline Bytes Version1Tag(const std::string& lyrics) { return BytesOf("LYRICSBEGIN" + lyrics + "LYRICSEND"); }

// A 128-byte ID3v1 tag with the given title and a genre byte.
inline Bytes Id3v1Block(const std::string& title, std::uint8_t genre = 17) {
    Bytes block(128, 0);
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    for (std::size_t i = 0; i < title.size() && i < 30; ++i) block[3 + i] = static_cast<std::uint8_t>(title[i]);
    block[127] = genre;
    return block;
}

inline std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}   // namespace vorlix::testing
