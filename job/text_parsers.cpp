/*
 * Scans text from the front and turns it into a path or a number, keeping nothing between calls.
 * ParseCommandLine and ParseDecimalField leave their target untouched when there is nothing to
 * read, so a caller can preset it; NumberOrDefault takes that default as an argument.
 */
#include "job/text_parsers.h"

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "base/code_page.h"

namespace vorlix {

void ParseCommandLine(const char* text, PathBuffer& destination) {
    std::size_t position = 0;
    // For example, /p "C:\a b.mp3" skips to position 3 and stores C:\a b.mp3.
    if (text[0] == '/') {
        position = 1;
        if (text[1] == 'p' || text[1] == 'P') position = 2;
    }
    while (text[position] == ' ' || text[position] == '\t') ++position;
    if (text[position] == '\0') return;
    // '"' never occurs inside a double-byte character, so dropping it keeps characters whole.
    std::string unquoted;
    for (const char* p = text + position; *p != '\0'; ++p) {
        if (*p != '"') unquoted.push_back(*p);
    }
    destination.AssignCut(std::string_view(unquoted).substr(0, WholeCharacterLength(unquoted, PathBuffer::kMaxLength)));
}

bool ParseDecimalField(const char* text, std::int32_t& value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Growth stops once magnitude passes 2147483648, while the loop still consumes the digits.
        // The most it can reach is 21474836489, far inside 64 bits, and -2147483648 still comes
        // through exactly.
        if (magnitude <= kHigh + 1) magnitude = magnitude * 10 + (*p - '0');
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < kLow) signedValue = kLow;
    if (signedValue > kHigh) signedValue = kHigh;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

int NumberOrDefault(const char* text, int fallback) {
    int value = 0;
    return std::sscanf(text, "%d", &value) == 1 ? value : fallback;
}

}   // namespace vorlix
