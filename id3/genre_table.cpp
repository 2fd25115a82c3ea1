#include "id3/genre_table.h"

#include <cstring>

#include "base/byte_stream.h"
#include "base/path_buffer.h"

namespace vorlix {

namespace {

constexpr int kHighestNumber = 255;

// The number formed by the leading digits of text; anything above 255 gives
// 256, so that long digit runs cannot overflow.
int LeadingNumber(const char* text) {
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kHighestNumber) return kHighestNumber + 1;
    }
    return value;
}

}   // namespace

// Lines of the form "<digits>[non-spaces] <name>"; everything else is ignored,
// so the file may hold comments and blank lines.
void GenreTable::Load(const char* path) {
    ByteStream file(path, StreamMode::ReadText);
    char line[PathBuffer::kSize];
    // A line longer than the buffer is taken in pieces, each read as a line of its own.
    while (!file.AtEnd() && !file.Failed()) {
        if (file.ReadLineConsumingFeed(line) == 0) continue;
        char* space = std::strchr(line, ' ');
        if (space == nullptr || line[0] < '0' || line[0] > '9') continue;
        *space = '\0';
        const int number = LeadingNumber(line);
        if (number > kHighestNumber) continue;
        // Cut by bytes: a double-byte character across the limit loses its second byte.
        CopyCut(names[number], space + 1);
    }
}

int GenreTable::FindByName(const char* text) const {
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    int i = 0;
    for (; i < kSearchedEntries; ++i) {
        // strncmp stops at the entry's terminator, so a shorter name never matches.
        if (std::strncmp(names[i], text, length) == 0) break;
    }
    return i < kNoMatch ? i : kNoMatch;
}

}   // namespace vorlix
