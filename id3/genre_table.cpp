#include "id3/genre_table.h"

#include <cstring>
#include <string>

#include "base/byte_stream.h"
#include "base/path_buffer.h"
#include "text/cp932_text.h"

namespace vorlix {

namespace {

constexpr int kHighestNumber = 255;
// A line is read in pieces of at most 259 characters, whatever a path holds.
constexpr std::size_t kLineSize = 260;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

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
// so the file may hold comments and blank lines. The file is code page 932,
// the names' own encoding; one that begins with a UTF-8 byte order mark is
// UTF-8 (as an editor saves it), and its names are taken to code page 932.
void GenreTable::Load(const char* path) {
    ByteStream file(path, StreamMode::ReadText);
    char line[kLineSize];
    bool utf8 = false;
    bool first = true;
    // A line longer than the buffer is taken in pieces, each read as a line of its own.
    while (!file.AtEnd() && !file.Failed()) {
        if (file.ReadLineConsumingFeed(line) == 0) continue;
        char* text = line;
        if (first && std::strncmp(line, kUtf8Bom, 3) == 0) {
            utf8 = true;
            text += 3;
        }
        first = false;
        char* space = std::strchr(text, ' ');
        if (space == nullptr || text[0] < '0' || text[0] > '9') continue;
        *space = '\0';
        const int number = LeadingNumber(text);
        if (number > kHighestNumber) continue;
        std::string name = space + 1;
        if (utf8) {
            // A name the code page cannot spell could never be shown as it
            // is written nor stored: its line names nothing.
            Cp932Encoding encoded = Utf8ToCp932(name);
            if (!encoded.Ok()) continue;
            name = std::move(encoded.bytes);
        }
        // Cut by bytes: a double-byte character across the limit loses its second byte.
        CopyCut(names[number], name);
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
