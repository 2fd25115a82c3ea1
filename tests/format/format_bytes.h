// Bytes for the layout tests, built by hand from the formats' own tables.
#pragma once

#include "lyrics3/lyrics3_fixtures.h"
#include "support/test_files.h"

namespace vorlix::format::testing {

using vorlix::testing::Bytes;
using vorlix::testing::BytesOf;
using vorlix::testing::Concat;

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

// A version-2.00 tag of the fields given as ID and data.
inline Bytes Lyrics3v2(const vorlix::testing::FieldList& fields) { return vorlix::testing::Version2Tag(fields); }

}   // namespace vorlix::format::testing
