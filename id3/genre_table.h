#pragma once

namespace vorlix {

struct GenreTable {
    static constexpr int kEntries = 256;
    static constexpr int kNameSize = 26;   // 25 bytes and a terminator
    char names[kEntries][kNameSize] = {};

    void Load(const char* path);
    int FindByName(const char* text) const;
    const char* Entry(int number) const { return names[number]; }
};

extern GenreTable genreTable;

}  // namespace vorlix
