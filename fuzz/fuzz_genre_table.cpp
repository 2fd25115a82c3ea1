// GenreTable::Load on a genre file made of the input, then FindByName with
// texts taken from the input.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "id3/genre_table.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFile("genre.ini");
    WriteWholeFile(path, std::span<const std::uint8_t>(data, size));

    GenreTable table;
    table.Load(path.c_str());
    for (int i = 0; i < GenreTable::kEntries; ++i) {
        FUZZ_CHECK(std::memchr(table.Entry(i), '\0', GenreTable::kNameSize) != nullptr);
        // Names are the rest of a line: never a line feed, never longer than 25 bytes.
        FUZZ_CHECK(std::strchr(table.Entry(i), '\n') == nullptr);
        FUZZ_CHECK(std::strlen(table.Entry(i)) <= 25);
    }
    if (size == 0) {
        for (int i = 0; i < GenreTable::kEntries; ++i) FUZZ_CHECK(table.Entry(i)[0] == '\0');
    }

    // Every line of the input, and each name loaded, as a search text.
    auto check = [&](const char* text) {
        const int found = table.FindByName(text);
        FUZZ_CHECK(found >= 0 && found <= GenreTable::kNoMatch);
        const std::size_t n = std::strlen(text);
        int first = GenreTable::kNoMatch;
        for (int i = 0; i < GenreTable::kSearchedEntries; ++i) {
            if (std::strlen(table.Entry(i)) >= n && std::memcmp(table.Entry(i), text, n) == 0) {
                first = i;
                break;
            }
        }
        FUZZ_CHECK(found == std::min(first, static_cast<int>(GenreTable::kNoMatch)));
    };
    std::string text;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            check(text.c_str());
            text.clear();
        } else if (data[i] != '\0') {
            text.push_back(static_cast<char>(data[i]));
        }
    }
    for (int i = 0; i < GenreTable::kEntries; ++i) check(table.Entry(i));
    return 0;
}
