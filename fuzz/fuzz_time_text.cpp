// ParseTimeText on any text. Where no part of the time runs into numbers too
// large for a time, the result is hours * 3600 + minutes * 60 + seconds, each
// part read as the standard text-to-integer conversion reads it.
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stream/cut_by_time.h"

using namespace vorlix;

namespace {

struct Part {
    std::int64_t value = 0;
    bool small = true;   // at most 9 digits: no conversion can overflow
};

Part ReadPart(std::string_view text) {
    Part part;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits < 9) part.value = part.value * 10 + (text[i] - '0');
    }
    part.small = digits <= 9;
    if (negative) part.value = -part.value;
    return part;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The text ends at the first NUL, as a C text does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();
    const std::int32_t result = ParseTimeText(c);

    const std::string_view all(c);
    std::size_t colons = 0;
    for (char ch : all) colons += ch == ':';
    if (colons > 2) {
        FUZZ_CHECK(result == 0);
        return 0;
    }
    std::string_view hours, minutes, seconds = all;
    if (colons == 2) {
        const std::size_t a = all.find(':');
        const std::size_t b = all.find(':', a + 1);
        hours = all.substr(0, a);
        minutes = all.substr(a + 1, b - a - 1);
        seconds = all.substr(b + 1);
    } else if (colons == 1) {
        const std::size_t a = all.find(':');
        minutes = all.substr(0, a);
        seconds = all.substr(a + 1);
    }
    const Part h = ReadPart(hours), m = ReadPart(minutes), s = ReadPart(seconds);
    if (!h.small || !m.small || !s.small) return 0;
    const std::int64_t expected = h.value * 3600 + m.value * 60 + s.value;
    if (expected >= std::numeric_limits<std::int32_t>::min() && expected <= std::numeric_limits<std::int32_t>::max()) {
        FUZZ_CHECK(result == expected);
    }
    return 0;
}
