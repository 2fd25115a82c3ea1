/*
 * Converts between UTF-8 and code page 932 one character at a time, with a Unicode character as
 * the step between. Reading a code indexes the cp932 tables directly; writing looks the character
 * up in a reverse table built from those same tables on first use, so the two directions agree.
 * Failure is handled differently each way: encoding stops at the first character it cannot write
 * and reports its offset, while decoding puts in a replacement character, clears exact and goes on
 * to the end.
 */
#include "text/cp932_text.h"

#include <array>

#include "base/code_page.h"
#include "text/cp932_table.h"

namespace vorlix {
namespace {

// Packs the two lead byte ranges into consecutive table rows: 0x81-0x9F give 0-30 and 0xE0-0xFC
// give 31-59. Callers must check for -1 before using the result as an index.
int LeadIndex(unsigned lead) {
    if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(lead - 0x81);
    if (lead >= 0xE0 && lead <= 0xFC) return static_cast<int>(lead - 0xE0 + 0x1F);
    return -1;
}

// Every character's code, built once from the reading table: each code in
// order, then the codes Windows writes for the characters that several read as.
const std::array<std::uint16_t, 0x10000>& CodeOfCharacter() {
    // A function-local static is built on the first call, once even with several threads, and
    // handed out by reference. An entry left at 0 means the character has no code.
    static const auto table = [] {
        std::array<std::uint16_t, 0x10000> codes{};
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            const std::uint16_t character = cp932::kSingleByte[byte - 0x80];
            if (character != 0) codes[character] = static_cast<std::uint16_t>(byte);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            const int index = LeadIndex(lead);
            if (index < 0) continue;
            for (int trail = 0; trail < cp932::kTrailCount; ++trail) {
                const std::uint16_t character = cp932::kDoubleByte[index][trail];
                // The first code found stays, so a single byte wins over a pair and a lower pair
                // over a higher one, until the preferred codes overwrite it.
                if (character != 0 && codes[character] == 0) {
                    // Column 0 stands for trail byte 0x40: row 0, column 0x20 becomes 0x8160.
                    codes[character] = static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned>(trail + 0x40));
                }
            }
        }
        for (const auto& [character, code] : cp932::kPreferredCode) codes[character] = code;
        return codes;
    }();
    return table;
}

}   // namespace

std::optional<char32_t> Cp932Character(std::uint16_t code) {
    // ASCII never reaches the tables, where 0 means no character, so code 0 still reads as U+0000.
    if (code < 0x80) return code;
    if (code < 0x100) {
        const std::uint16_t character = cp932::kSingleByte[code - 0x80];
        return character != 0 ? std::optional<char32_t>(character) : std::nullopt;
    }
    const int lead = LeadIndex(code >> 8);
    const unsigned trail = code & 0xFFu;
    // Keeps both indexes inside the table. Trail byte 0x7F passes this test, so only a zero entry
    // can refuse it.
    if (lead < 0 || trail < 0x40 || trail > 0xFC) return std::nullopt;
    const std::uint16_t character = cp932::kDoubleByte[lead][trail - 0x40];
    return character != 0 ? std::optional<char32_t>(character) : std::nullopt;
}

std::optional<std::uint16_t> Cp932Code(char32_t character) {
    if (character < 0x80) return static_cast<std::uint16_t>(character);
    // The reverse table has 0x10000 entries, so a larger character must be turned away before it
    // is used as an index.
    if (character > 0xFFFF) return std::nullopt;
    const std::uint16_t code = CodeOfCharacter()[character];
    return code != 0 ? std::optional(code) : std::nullopt;
}

std::optional<char32_t> NextUtf8Character(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) return text[at++];
    std::size_t length = 0;
    char32_t character = 0;
    char32_t lowest = 0;   // a longer form of a smaller character is refused
    if ((first & 0xE0) == 0xC0) {
        length = 2, character = first & 0x1Fu, lowest = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, character = first & 0x0Fu, lowest = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, character = first & 0x07u, lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    // at is below text.size() here, so the subtraction cannot wrap, and a character cut off by the
    // end is refused before the loop reads past it.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E3 81 8B goes 0x3, 0xC1, 0x304B.
        character = character << 6 | (next & 0x3Fu);
    }
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    // C1 BF would give 0x7F, below the 0x80 a two-byte form must reach, and ED A0 80 would give
    // the surrogate U+D800; both are refused with at unmoved.
    if (character < lowest || character > 0x10FFFF || surrogate) return std::nullopt;
    at += length;
    return character;
}

// Does not check c: a surrogate would come out as three bytes that NextUtf8Character refuses.
void AppendUtf8(std::string& text, char32_t c) {
    const auto byte = [&text](char32_t value) { text += static_cast<char>(value); };
    if (c < 0x80) return byte(c);
    if (c < 0x800) return byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F));
    if (c < 0x10000) return byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F));
    byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F));
}

Cp932Encoding Utf8ToCp932(std::string_view utf8) {
    Cp932Encoding result;
    for (std::size_t at = 0; at < utf8.size();) {
        // A character without a code is noticed only after at has moved past it, so its offset is
        // saved first.
        const std::size_t start = at;
        const auto character = NextUtf8Character(utf8, at);
        if (!character) {
            result.notUtf8 = true;
            result.refusedAt = start;
            return result;
        }
        const auto code = Cp932Code(*character);
        if (!code) {
            result.refused = character;
            result.refusedAt = start;
            return result;
        }
        if (*code > 0xFF) result.bytes += static_cast<char>(*code >> 8);
        result.bytes += static_cast<char>(*code & 0xFF);
    }
    return result;
}

Utf8Reading Cp932ToUtf8(std::string_view bytes) {
    Utf8Reading result;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // The length test comes before the trail byte is read. A lead byte without a trail byte is
        // taken alone, and the byte after it is then read afresh.
        const bool pair =
            IsLeadByte(lead) && at + 1 < bytes.size() && IsTrailByte(static_cast<unsigned char>(bytes[at + 1]));
        const std::uint16_t code =
            pair ? static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(bytes[at + 1])) : lead;
        at += pair ? 2 : 1;
        const auto character = Cp932Character(code);
        if (!character) result.exact = false;
        AppendUtf8(result.utf8, character.value_or(kReplacementCharacter));
    }
    return result;
}

}   // namespace vorlix
