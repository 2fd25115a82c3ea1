// Genre names for the ID3v1 genre byte, loaded from the genre file next to
// the executable. The names are held in code page 932 (at most 25 bytes of
// it), as the file holds them; the tag editor shows them as UTF-8.
#pragma once

namespace vorlix {

struct GenreTable {
    static constexpr int kEntries = 256;
    static constexpr int kNameSize = 26;   // 25 bytes and a terminator
    // Entry 255 can be loaded but is never listed or found.
    static constexpr int kSearchedEntries = 255;
    static constexpr int kNoMatch = 254;
    char names[kEntries][kNameSize] = {};

    void Load(const char* path);
    int FindByName(const char* text) const;
    const char* Entry(int number) const { return names[number]; }
};

}   // namespace vorlix
