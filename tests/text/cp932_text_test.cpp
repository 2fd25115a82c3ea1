#include "text/cp932_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix {
namespace {

std::string Utf8(char32_t character) {
    std::string text;
    AppendUtf8(text, character);
    return text;
}

// What Windows writes for a character on code page 932 without best fit, and
// what it reads for a code: the cases where converters differ from it.
TEST(Cp932Text, WritesAndReadsAsWindows) {
    struct Case {
        char32_t character;
        std::optional<std::uint16_t> code;   // nothing: no code, refused
    };
    const Case cases[] = {
        {U'A', 0x41},           {U'\\', 0x5C},          {U'~', 0x7E},           {0xFF71, 0xB1},   // ｱ
        {0x3042, 0x82A0},       {0x8868, 0x955C},       {0x30BD, 0x835C},                         // あ 表 ソ
        {0xFF5E, 0x8160},       {0x301C, std::nullopt},                                           // ～, WAVE DASH
        {0x2225, 0x8161},       {0x2016, std::nullopt},                           // ∥, DOUBLE VERTICAL LINE
        {0xFF0D, 0x817C},       {0x2212, std::nullopt},                           // －, MINUS SIGN
        {0xFFE0, 0x8191},       {0x00A2, std::nullopt},                           // ￠, CENT SIGN
        {0x00A5, std::nullopt}, {0x203E, std::nullopt}, {0x00E9, std::nullopt},   // ¥ ‾ é
        {0x2252, 0x81E0},       {0x2160, 0x8754},       {0x2170, 0xFA40},         // ≒ Ⅰ ⅰ
        {0xFFE2, 0x81CA},       {0x2235, 0x81E6},       {0xFFE4, 0xFA55},         // ￢ ∵ ￤
        {0x7E8A, 0xFA5C},       {0x2116, 0x8782},       {0x3231, 0x878A},         // 纊 № ㈱
        {0x0080, 0x80},         {0xF8F0, 0xA0},         {0xF8F1, 0xFD},         {0xF8F3, 0xFF},
        {0xE000, 0xF040},       {0xE757, 0xF9FC},       {0xE758, std::nullopt}, {0x1F600, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932Code(c.character), c.code) << std::hex << "U+" << static_cast<std::uint32_t>(c.character);
        if (c.code) {
            EXPECT_EQ(Cp932Character(*c.code), c.character) << std::hex << *c.code;
        }
    }
    // Codes that read as a character written otherwise: the NEC selection of
    // the IBM extensions and the NEC row 13 copies of JIS characters.
    const std::pair<std::uint16_t, char32_t> others[] = {{0xED40, 0x7E8A}, {0xEEEF, 0x2170}, {0x8790, 0x2252},
                                                         {0xFA4A, 0x2160}, {0xEEF9, 0xFFE2}, {0x879A, 0x2235}};
    for (const auto& [code, character] : others) EXPECT_EQ(Cp932Character(code), character) << std::hex << code;
    // Codes of no character.
    for (const std::uint16_t code : {0x81, 0x9F, 0xE0, 0xFC, 0x8540, 0x81AD, 0xEB40, 0x817F, 0x8130, 0xFD40}) {
        EXPECT_EQ(Cp932Character(code), std::nullopt) << std::hex << code;
    }
}

// Every code that reads as a character is written back as a code that reads
// as the same character: the two directions of the table agree.
TEST(Cp932Text, EveryCharacterRoundTrips) {
    int characters = 0;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto character = Cp932Character(static_cast<std::uint16_t>(code));
        if (!character) continue;
        ++characters;
        const auto written = Cp932Code(*character);
        ASSERT_TRUE(written) << std::hex << code;
        EXPECT_EQ(Cp932Character(*written), character) << std::hex << code;
        const std::string utf8 = Utf8(*character);
        const Cp932Encoding encoded = Utf8ToCp932(utf8);
        ASSERT_TRUE(encoded.Ok()) << std::hex << code;
        EXPECT_EQ(Cp932ToUtf8(encoded.bytes).utf8, utf8) << std::hex << code;
    }
    // 128 ASCII, 63 half-width katakana, 0x80, 0xA0, 0xFD-0xFF and 9605 double-byte codes.
    EXPECT_EQ(characters, 9800);
}

TEST(Cp932Text, TextsConvertAndRefuseAtTheFirstCharacterWithoutCode) {
    const Cp932Encoding song = Utf8ToCp932("夜の歌 ～ live");
    ASSERT_TRUE(song.Ok());
    EXPECT_EQ(song.bytes, "\x96\xe9\x82\xcc\x89\xcc \x81\x60 live");

    const Cp932Encoding cafe = Utf8ToCp932("ab〜cé");
    EXPECT_FALSE(cafe.Ok());
    EXPECT_EQ(cafe.refused, U'\u301c');
    EXPECT_EQ(cafe.refusedAt, 2u);
    EXPECT_EQ(cafe.bytes, "ab");

    const struct {
        const char* bytes;
        std::size_t at;
    } notUtf8[] = {
        {"ab\xe9", 2},             // Latin-1, not UTF-8
        {"\xc0\x80", 0},           // an overlong NUL
        {"a\xed\xa0\x80", 1},      // a surrogate
        {"\xf4\x90\x80\x80", 0},   // beyond U+10FFFF
        {"\xe3\x81", 0},           // cut short
        {"\x80", 0},               // a continuation byte alone
    };
    for (const auto& c : notUtf8) {
        const Cp932Encoding result = Utf8ToCp932(c.bytes);
        EXPECT_TRUE(result.notUtf8) << c.bytes;
        EXPECT_EQ(result.refusedAt, c.at) << c.bytes;
    }
}

TEST(Cp932Text, BytesOfNoCharacterShowAsReplacements) {
    const struct {
        std::string bytes;
        std::string shown;
        bool exact;
    } cases[] = {
        {"\x83\x5c\x95\x5c", "ソ表", true}, {"\xb1\x80\xa0", "ｱ\u0080\uf8f0", true},
        {"a\x82", "a\ufffd", false},         // a lead byte at the end
        {"\x82\x0a", "\ufffd\n", false},     // a lead byte before a control character
        {"\x85\x40x", "\ufffdx", false},     // a pair of no character reads as one
        {"\x82\x7f", "\ufffd\x7f", false},   // 0x7F is no trail byte
    };
    for (const auto& c : cases) {
        const Utf8Reading reading = Cp932ToUtf8(c.bytes);
        EXPECT_EQ(reading.utf8, c.shown) << c.bytes;
        EXPECT_EQ(reading.exact, c.exact) << c.bytes;
    }
}

}   // namespace
}   // namespace vorlix
