#include "text/legacy_text.h"

#include <algorithm>

#include "text/cp932_text.h"

namespace vorlix {
namespace {

// CP1252's characters for 0x80-0x9F; 0 where it defines none (81, 8D, 8F,
// 90, 9D). In Latin-1 these bytes are C1 controls, which no text holds.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsC1(std::uint8_t b) { return b >= 0x80 && b <= 0x9F; }
bool UndefinedInCp1252(std::uint8_t b) { return IsC1(b) && kCp1252High[b - 0x80] == 0; }
bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What a character of the code page 932 reading is, for the evidence.
enum class JapaneseClass : std::uint8_t {
    AsciiLetter,
    OtherAscii,
    Kana,         // full-width hiragana and katakana, and the full-width forms around them
    Kanji,        // JIS level 1 or 2
    OtherKanji,   // the NEC and IBM extension rows: rare in real text
    HalfKana,     // half-width katakana, which Latin capitals (À-ß) also read as
    Other,        // Greek, Cyrillic, box drawing, ...
};

struct JapaneseChar {
    JapaneseClass kind = JapaneseClass::Other;
    std::uint16_t code = 0;   // a single byte, or lead << 8 | trail
};

// A kanji that a European word makes: an accented small letter (à-ï, or
// ú, û, ü, which lead the IBM rows) or an opening or closing quote (‘ ’ “)
// as its lead byte, and an ASCII letter as its trail (é then r, ’ then t).
// Frédéric reads as two of them in a row, brûlée ends in one.
bool LatinLooking(const JapaneseChar& c) {
    const auto lead = static_cast<std::uint8_t>(c.code >> 8);
    const auto trail = static_cast<std::uint8_t>(c.code);
    const bool latinLead = (lead >= 0xE0 && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC) || (lead >= 0x91 && lead <= 0x93);
    return latinLead && IsAsciiLetter(trail);
}

JapaneseClass ClassOf(char32_t c, std::uint16_t code) {
    if (c < 0x80) return IsAsciiLetter(c) ? JapaneseClass::AsciiLetter : JapaneseClass::OtherAscii;
    if ((c >= 0x3041 && c <= 0x309E) || (c >= 0x30A1 && c <= 0x30FE)) return JapaneseClass::Kana;
    // Ideographic space, 、。「」 and the full-width letters and digits.
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E)) return JapaneseClass::Kana;
    if (c >= 0xFF61 && c <= 0xFF9F) return JapaneseClass::HalfKana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) {
        // Level 1 is 889F-9872, level 2 989F-EAA4; beyond are the extensions.
        return code >= 0x889F && code <= 0xEAA4 ? JapaneseClass::Kanji : JapaneseClass::OtherKanji;
    }
    return JapaneseClass::Other;
}

// The text read as code page 932; nothing when a byte reads as no defined
// character: a lead byte without its trail, an undefined code, a code of the
// user-defined area (F040-F9FC) or a single byte 80, A0, FD-FF, which
// Windows maps to private or control characters. An accented letter at a
// text's end, or ö, ñ, ù and the like before any byte, make it so.
std::optional<std::vector<JapaneseChar>> Cp932Reading(std::string_view bytes) {
    std::vector<JapaneseChar> chars;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        std::uint16_t code = b;
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead) {
            if (i + 1 == bytes.size()) return std::nullopt;
            code = static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(bytes[++i]));
        }
        const auto c = Cp932Character(code);
        if (!c || (*c >= 0x80 && *c <= 0x9F) || (*c >= 0xE000 && *c <= 0xF8FF)) return std::nullopt;
        chars.push_back({ClassOf(*c, code), code});
    }
    return chars;
}

// Whether the text read as Latin-1/CP1252 looks like a European name: the
// characters above 0x7F stand alone, or in runs of up to three accented
// letters with an ASCII letter beside the run (ção, Bjørk). Chinese in GBK,
// and Japanese kana read so, give long runs of accented letters and symbols
// with no ASCII letter beside them.
bool EuropeanShape(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto accented = [](std::uint8_t b) {
        return (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A ||
               b == 0x9C || b == 0x9E || b == 0x9F;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (byte(i) < 0x80) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool letters = true;
        while (end < bytes.size() && byte(end) >= 0x80) {
            if (UndefinedInCp1252(byte(end))) return false;
            letters = letters && accented(byte(end));
            ++end;
        }
        const std::size_t run = end - i;
        const bool letterBefore = i > 0 && IsAsciiLetter(byte(i - 1));
        const bool letterAfter = end < bytes.size() && IsAsciiLetter(byte(end));
        if (run > 3) return false;
        if (run > 1 && (!letters || !(letterBefore || letterAfter))) return false;
        i = end;
    }
    return true;
}

// The script of a character of two UTF-8 bytes (U+0080-U+07FF): Latin,
// Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac; 0 for the modifiers
// and combining marks that go with any.
int ScriptOf(char32_t c) {
    if (c < 0x250) return 1;
    if (c < 0x370) return 0;
    if (c < 0x400) return 2;
    if (c < 0x530) return 3;
    if (c < 0x590) return 4;
    if (c < 0x600) return 5;
    if (c < 0x700) return 6;
    return 7;
}

// Whole UTF-8 sequences of two bytes or more, the two-byte ones of one
// script. Chinese in GBK makes valid two-byte sequences now and then, but
// of mixed scripts (薛之谦 reads as Cyrillic, Hebrew and Latin).
bool IsMultibyteUtf8(std::string_view bytes) {
    bool multibyte = false;
    int script = -1;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t before = at;
        const auto c = NextUtf8Character(bytes, at);
        if (!c) return false;
        if (at - before == 1) continue;
        multibyte = true;
        if (at - before > 2) continue;
        const int s = ScriptOf(*c);
        if (s == 0) continue;
        if (script >= 0 && s != script) return false;
        script = s;
    }
    return multibyte;
}

LegacyReading LatinReading(std::string_view bytes) {
    const bool c1 = std::any_of(bytes.begin(), bytes.end(), [](char c) { return IsC1(static_cast<std::uint8_t>(c)); });
    return c1 ? LegacyReading::Cp1252 : LegacyReading::Latin1;
}

// The Japanese evidence in a code page 932 reading, strongest first.
const char* JapaneseEvidence(const std::vector<JapaneseChar>& chars) {
    const auto is = [&](std::size_t i, JapaneseClass kind) { return i < chars.size() && chars[i].kind == kind; };
    // No Latin text reads as full-width kana: their lead bytes 82 and 83
    // would be CP1252's low quote and florin, before the trail byte.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (is(i, JapaneseClass::Kana)) return "full-width kana";
    }
    // A Latin text makes kanji of accented letters and quotes, mostly
    // between other letters. Two kanji in a row that are not both such, or
    // a kanji with no Latin letter beside it, are Japanese. Beside means the
    // byte before its lead or after its trail (in brûlée the é of ée has
    // the l of ûl before it), or half-width kana, the reading of Latin
    // capitals.
    const auto letterByte = [](std::uint16_t code) { return code < 0x80 && IsAsciiLetter(code); };
    const auto latinBefore = [&](std::size_t i) {
        if (i == 0) return false;
        const std::uint16_t before = chars[i - 1].code;
        return letterByte(before > 0xFF ? before & 0xFF : before) || chars[i - 1].kind == JapaneseClass::HalfKana;
    };
    const auto latinAfter = [&](std::size_t i) {
        if (i + 1 >= chars.size()) return false;
        const std::uint16_t after = chars[i + 1].code;
        return letterByte(after > 0xFF ? after >> 8 : after) || chars[i + 1].kind == JapaneseClass::HalfKana;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!is(i, JapaneseClass::Kanji)) continue;
        if (is(i + 1, JapaneseClass::Kanji) && !(LatinLooking(chars[i]) && LatinLooking(chars[i + 1]))) {
            return "two kanji of JIS level 1 or 2 in a row";
        }
        if (!latinBefore(i) && !latinAfter(i)) return "a kanji of JIS level 1 or 2 with no Latin letter beside it";
    }
    return nullptr;
}

}   // namespace

const char* LegacyReadingName(LegacyReading reading) {
    switch (reading) {
    case LegacyReading::Ascii: return "ascii";
    case LegacyReading::Latin1: return "latin1";
    case LegacyReading::Cp1252: return "cp1252";
    case LegacyReading::Cp932: return "cp932";
    case LegacyReading::Utf8: return "utf8";
    case LegacyReading::Undecided: return "undecided";
    }
    return "undecided";
}

LegacyVerdict JudgeLegacyText(std::string_view bytes) {
    LegacyVerdict v;
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
        return {LegacyReading::Ascii, false, true, "ASCII alone"};
    }
    // Whole UTF-8 sequences: a Latin text would need an accented capital
    // followed by a symbol or C1 control for each (Ã©), and code page 932
    // text breaks the sequences within a character or two.
    if (IsMultibyteUtf8(bytes)) return {LegacyReading::Utf8, true, false, "whole UTF-8 sequences"};
    const auto japanese = Cp932Reading(bytes);
    v.cp932Possible = japanese.has_value();
    const bool latinImpossible = std::any_of(bytes.begin(), bytes.end(), [](char c) { return UndefinedInCp1252(static_cast<std::uint8_t>(c)); });
    if (latinImpossible) {
        if (!japanese) return {LegacyReading::Undecided, false, false, "neither code page 932 nor Latin: C1 controls and no Japanese"};
        return {LegacyReading::Cp932, true, true, "bytes 81, 8D, 8F, 90 or 9D: C1 controls that CP1252 leaves undefined"};
    }
    const bool european = EuropeanShape(bytes);
    if (!japanese) {
        if (european) return {LatinReading(bytes), true, false, "no code page 932 text: a lead byte without its trail, a user-defined code"};
        return {LegacyReading::Undecided, false, false, "neither a European name nor code page 932 text"};
    }
    if (const char* evidence = JapaneseEvidence(*japanese)) return {LegacyReading::Cp932, true, true, evidence};
    if (european) return {LatinReading(bytes), false, true, "a European name, also valid code page 932"};
    return {LegacyReading::Undecided, false, true, "code page 932 without Japanese evidence, and no European name"};
}

std::vector<LegacyVerdict> JudgeLegacyTexts(std::span<const std::string_view> texts) {
    std::vector<LegacyVerdict> verdicts;
    bool japanese = false, latin = false;
    for (const std::string_view text : texts) {
        verdicts.push_back(JudgeLegacyText(text));
        const LegacyVerdict& v = verdicts.back();
        if (!v.strong) continue;
        japanese = japanese || v.reading == LegacyReading::Cp932;
        latin = latin || v.reading == LegacyReading::Latin1 || v.reading == LegacyReading::Cp1252;
    }
    // The vote: only a tag whose strong texts agree sways its weak ones.
    if (japanese == latin) return verdicts;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        LegacyVerdict& v = verdicts[i];
        if (v.strong || v.reading == LegacyReading::Ascii) continue;
        if (japanese && v.cp932Possible) {
            v.reading = LegacyReading::Cp932;
            v.reason = "code page 932, as the other texts of its tag";
        } else if (latin && v.reading == LegacyReading::Undecided && EuropeanShape(texts[i])) {
            v.reading = LatinReading(texts[i]);
            v.reason = "Latin, as the other texts of its tag";
        }
    }
    return verdicts;
}

std::vector<LegacyVerdict> ReadLegacyTexts(std::span<const std::string_view> texts, LegacyAssumption assumption) {
    if (assumption == LegacyAssumption::Auto) return JudgeLegacyTexts(texts);
    std::vector<LegacyVerdict> verdicts;
    for (const std::string_view text : texts) {
        LegacyVerdict v = JudgeLegacyText(text);
        if (v.reading == LegacyReading::Ascii) {
            verdicts.push_back(v);
            continue;
        }
        LegacyReading wanted = LegacyReading::Cp932;
        if (assumption == LegacyAssumption::Latin1) wanted = LatinReading(text);
        if (assumption == LegacyAssumption::Utf8) wanted = LegacyReading::Utf8;
        const bool fits = LegacyToUtf8(text, wanted).has_value();
        v.reading = fits ? wanted : LegacyReading::Undecided;
        v.reason = fits ? "as assumed" : "no text of the assumed encoding";
        verdicts.push_back(v);
    }
    return verdicts;
}

std::optional<std::string> LegacyToUtf8(std::string_view bytes, LegacyReading reading) {
    std::string out;
    switch (reading) {
    case LegacyReading::Cp932: {
        if (!Cp932Reading(bytes)) return std::nullopt;
        Utf8Reading read = Cp932ToUtf8(bytes);
        if (!read.exact) return std::nullopt;
        return std::move(read.utf8);
    }
    case LegacyReading::Utf8:
        for (std::size_t at = 0; at < bytes.size();) {
            if (!NextUtf8Character(bytes, at)) return std::nullopt;
        }
        return std::string(bytes);
    case LegacyReading::Cp1252:
    case LegacyReading::Latin1:
    case LegacyReading::Ascii:
    case LegacyReading::Undecided:
        for (const char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            if (reading == LegacyReading::Ascii && b >= 0x80) return std::nullopt;
            // Latin-1 is read with CP1252's punctuation, as browsers and
            // players read it; its undefined codes stay C1 controls.
            const bool windows = IsC1(b) && kCp1252High[b - 0x80] != 0;
            AppendUtf8(out, windows ? kCp1252High[b - 0x80] : b);
        }
        return out;
    }
    return std::nullopt;
}

}   // namespace vorlix
