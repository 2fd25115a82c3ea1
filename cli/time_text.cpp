/*
 * Turns clock-style text into seconds and seconds back into text. ParseTime splits at the colons,
 * has ParseNumber check each part and adds them up in base 60; ClockText goes the other way
 * through whole milliseconds.
 */
#include "cli/time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vorlix::cli {
namespace {

// Digits with at most one dot and at least one digit.
std::optional<double> ParseNumber(const std::string& text, bool allowFraction) {
    bool digit = false;
    bool dot = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && allowFraction && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    // strtod alone would also take signs, exponents and "inf"; the loop above has ruled them out.
    // "5." and ".5" pass, "." does not.
    return std::strtod(text.c_str(), nullptr);
}

}   // namespace

std::optional<double> ParseTime(const std::string& text) {
    // Starts with one part, so an empty text or a stray colon leaves an empty part, which
    // ParseNumber refuses.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ':') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const auto value = ParseNumber(parts[i], last);
        if (!value) return std::nullopt;
        // Minutes and seconds after a colon stay below 60.
        if (i > 0 && *value >= 60) return std::nullopt;
        // "1:02:03.25" runs through 1, 62 and 3723.25.
        seconds = seconds * 60 + *value;
    }
    // Hundreds of digits read as infinity: no time.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

std::string ClockText(double seconds) {
    // Rounding once, before the split, lets the carry reach the minutes: 59.9996 gives 01:00.000.
    // Seconds must not be negative.
    const auto millis = static_cast<std::uint64_t>(std::llround(seconds * 1000));
    const std::uint64_t hours = millis / 3600000;
    const unsigned minutes = static_cast<unsigned>(millis / 60000 % 60);
    const unsigned secs = static_cast<unsigned>(millis / 1000 % 60);
    const unsigned ms = static_cast<unsigned>(millis % 1000);
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u", static_cast<unsigned long long>(hours), minutes, secs,
                      ms);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u.%03u", minutes, secs, ms);
    }
    return text;
}

}   // namespace vorlix::cli
