// The frame mode's time text on any text. A text is a time exactly when it
// has the form [[HH:]MM:]SS[.fraction]: up to three parts of digits split by
// colons, a dot only in the last part, each part with a digit, and the parts
// after a colon below 60. A time is finite and not negative, never more than
// its parts allow, and the clock text of it reads back as it to the
// millisecond.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cli/time_text.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;

namespace {

struct Form {
    bool valid = false;
    double bound = 0;   // an upper bound of the value: each part rounded up
};

// The grammar, character by character.
Form FormOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() > 3) return {};
    Form form{true, 0};
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const bool last = p + 1 == parts.size();
        int digits = 0, dots = 0;
        double whole = 0;
        for (const char c : parts[p]) {
            if (c >= '0' && c <= '9') {
                ++digits;
                if (dots == 0) whole = whole * 10 + (c - '0');
            } else if (c == '.' && last) {
                ++dots;
            } else {
                return {};
            }
        }
        if (digits == 0 || dots > 1) return {};
        if (p > 0 && whole >= 60) return {};
        form.bound = form.bound * 60 + whole + 1;
    }
    return form;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto time = cli::ParseTime(text);
    const Form form = FormOf(text);
    if (!form.valid) {
        FUZZ_CHECK(!time.has_value());
        return 0;
    }
    // Only a number too long for a double is refused in the form.
    FUZZ_CHECK(time.has_value() || !std::isfinite(form.bound));
    if (!time) return 0;
    // The bound adds its parts up digit by digit: a rounding apart from the
    // conversion's.
    FUZZ_CHECK(std::isfinite(*time) && *time >= 0 && *time <= form.bound * (1 + 1e-12));
    if (*time < 1e12) {
        const auto again = cli::ParseTime(cli::ClockText(*time));
        FUZZ_CHECK(again.has_value() && std::fabs(*again - *time) <= 0.0005 + *time * 1e-15);
    }
    return 0;
}
