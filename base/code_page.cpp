/*
 * Measures and walks text character by character, in UTF-8 and in code page 932. WholeLength holds
 * the one loop for cutting and takes the encoding's width function as a parameter, so both public
 * cuts follow the same rule. Nothing is stored between calls.
 */
#include "base/code_page.h"

namespace vorlix {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces; 1 for any other byte.
std::size_t AnnouncedLength(unsigned char lead) {
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so they count
    // as single bytes.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

std::size_t Cp932CharacterWidth(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size()) return 1;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const auto trail = static_cast<unsigned char>(bytes[at + 1]);
    return IsLeadByte(lead) && IsTrailByte(trail) ? 2 : 1;
}

// Walks characters from the start: a cut must not fall inside one.
template <typename Width>
std::size_t WholeLength(std::string_view text, std::size_t maxBytes, Width width) {
    std::size_t length = 0;
    while (length < text.size()) {
        // A width is at least 1, so the loop ends even on malformed text. For 41 83 5C in code
        // page 932 and maxBytes 2, the widths are 1 and 2, and the result is 1.
        const std::size_t next = width(text, length);
        if (length + next > maxBytes) break;
        length += next;
    }
    return length;
}

}   // namespace

std::size_t CharacterWidth(std::string_view text, std::size_t at) {
    // Reads text[at] unchecked: at must be below text.size().
    const std::size_t announced = AnnouncedLength(static_cast<unsigned char>(text[at]));
    if (at + announced > text.size()) return 1;
    for (std::size_t i = 1; i < announced; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 1;
    }
    return announced;
}

std::size_t WholeCharacterLength(std::string_view text, std::size_t maxBytes) {
    return WholeLength(text, maxBytes, CharacterWidth);
}

std::size_t FindLastCharacter(std::string_view text, char c) {
    std::size_t found = std::string_view::npos;
    // Walks forward and keeps the latest match, comparing just the first byte of each character.
    for (std::size_t at = 0; at < text.size(); at += CharacterWidth(text, at)) {
        if (text[at] == c) found = at;
    }
    return found;
}

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

std::size_t WholeCp932Length(std::string_view bytes, std::size_t maxBytes) {
    return WholeLength(bytes, maxBytes, Cp932CharacterWidth);
}

}   // namespace vorlix
