// The texts the window program reads by its own rules: the command line and
// the number fields.
#include "job/text_parsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorlix {
namespace {

// After "/" or "/p" and blanks, the rest without double quotes, cut whole.
TEST(CommandLine, Scan) {
    struct Case {
        std::string text;
        std::string result;   // "untouched" when the destination keeps its text
    } cases[] = {
        {"", "untouched"},
        {"  \t ", "untouched"},
        {"/p", "untouched"},
        {"/P   ", "untouched"},
        {"a.mp3", "a.mp3"},
        {"\"C:\\my songs\\a.mp3\"", "C:\\my songs\\a.mp3"},
        {"/p \"C:\\a.mp3\"", "C:\\a.mp3"},
        {"/Pa.mp3", "a.mp3"},
        {"/xa.mp3", "xa.mp3"},   // '/' before anything else skips the '/' alone
        {"p.mp3", "p.mp3"},
        {"\t \"a.mp3\" \"b.mp3\"", "a.mp3 b.mp3"},
        {"a.mp3 ", "a.mp3 "},
        {"\"\"", ""},
        {std::string(300, 'c'), std::string(259, 'c')},
        // The cut never leaves half a character.
        {std::string(257, 'c') + "\u3042", std::string(257, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PathBuffer destination;
        destination.Assign("untouched");
        ParseCommandLine(c.text.c_str(), destination);
        EXPECT_EQ(destination.view(), c.result);
    }
}

// As "%ld" reads: blanks, a sign, digits; held at the 32-bit limits. No digit
// leaves the value as it was, which an empty field relies on to keep its setting.
TEST(DecimalField, ReadsAsTheCLibraryAndHoldsAtTheLimits) {
    constexpr std::int32_t kBefore = 4711;
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;   // none: no digit read
    } cases[] = {
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"+ 3", std::nullopt},
        {"-5", -5},
        {"  +12abc", 12},
        {"\t\n\v\f\r7", 7},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = kBefore;
        EXPECT_EQ(ParseDecimalField(c.text, value), c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(kBefore));
    }
}

// The tag editor's boxes: a number at the start of the text counts, blanks
// before it included; anything else keeps what the editor had.
TEST(NumberField, TakesTheLeadingNumberOrKeepsTheFallback) {
    const std::pair<const char*, int> cases[] = {
        {"12", 12}, {" 7 rock", 7}, {"-3", -3}, {"", 99}, {"rock", 99}, {"+", 99},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NumberOrDefault(text, 99), expected);
    }
}

}   // namespace
}   // namespace vorlix
