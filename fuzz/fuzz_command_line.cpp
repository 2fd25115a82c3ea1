// ParseCommandLine on any text: the destination is left alone when nothing
// follows the switch and the blanks, and otherwise holds the rest without
// double quotes, cut to what a path buffer holds.
#include <cstring>
#include <string>

#include "job/text_parsers.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();

    PathBuffer destination;
    std::memset(destination.text, 'S', sizeof destination.text);
    destination.text[PathBuffer::kMaxLength] = '\0';
    const PathBuffer untouched = destination;
    ParseCommandLine(c, destination);

    std::size_t position = 0;
    if (c[0] == '/') position = (c[1] == 'p' || c[1] == 'P') ? 2 : 1;
    while (c[position] == ' ' || c[position] == '\t') ++position;
    if (c[position] == '\0') {
        FUZZ_CHECK(std::memcmp(destination.text, untouched.text, sizeof destination.text) == 0);
        return 0;
    }
    std::string expected;
    for (const char* p = c + position; *p != '\0'; ++p) {
        if (*p != '"') expected.push_back(*p);
    }
    FUZZ_CHECK(std::memchr(destination.text, '\0', sizeof destination.text) != nullptr);
    const std::string got = destination.text;
    if (expected.size() <= PathBuffer::kMaxLength) {
        FUZZ_CHECK(got == expected);
    } else {
        // Cut, at most three bytes short so that a UTF-8 character stays whole.
        FUZZ_CHECK(got.size() + 3 >= PathBuffer::kMaxLength && expected.compare(0, got.size(), got) == 0);
    }
    return 0;
}
