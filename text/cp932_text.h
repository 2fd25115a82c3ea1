// Texts between UTF-8 and code page 932, as Windows converts them on a
// Japanese system (MultiByteToWideChar, and WideCharToMultiByte with
// WC_NO_BEST_FIT_CHARS), from one table on every system: a Linux program
// writes the bytes the window program writes and reads.
//
// No best fit: a character is written only as a code that reads back as that
// character. WAVE DASH (U+301C), for one, has no code; FULLWIDTH TILDE
// (U+FF5E) is 81 60. Where several codes read as one character (the NEC and
// IBM extensions overlap), the code Windows writes is the one given. The
// single bytes 0x80, 0xA0 and 0xFD-0xFF read as U+0080, U+F8F0 and
// U+F8F1-U+F8F3, and the user-defined area F040-F9FC as U+E000-U+E757, as on
// Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// A code is a single byte (below 0x100) or lead << 8 | trail.
std::optional<char32_t> Cp932Character(std::uint16_t code);
std::optional<std::uint16_t> Cp932Code(char32_t character);

// The character of UTF-8 text at offset at, at moved past it; nothing (at
// unmoved) for bytes that are not a whole, shortest-form UTF-8 character.
std::optional<char32_t> NextUtf8Character(std::string_view text, std::size_t& at);
void AppendUtf8(std::string& text, char32_t character);
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Cp932Encoding {
    std::string bytes;
    // The first character without a code, or (notUtf8) the text is not UTF-8
    // at offset refusedAt; bytes then holds what came before it.
    std::optional<char32_t> refused;
    bool notUtf8 = false;
    std::size_t refusedAt = 0;
    bool Ok() const { return !refused && !notUtf8; }
};
Cp932Encoding Utf8ToCp932(std::string_view utf8);

struct Utf8Reading {
    std::string utf8;
    // false: some bytes read as no character. Each such code shows as one
    // U+FFFD: a lead and trail byte of no character as one, as Windows reads
    // them as one default character; a lead byte without a trail byte alone.
    bool exact = true;
};
Utf8Reading Cp932ToUtf8(std::string_view bytes);

}   // namespace vorlix
