#include "base/code_page.h"

namespace vorlix {

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

std::size_t CharacterWidth(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return 1;
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return IsLeadByte(lead) && IsTrailByte(trail) ? 2 : 1;
}

std::size_t WholeCharacterLength(std::string_view text, std::size_t maxBytes) {
    // Walk characters from the start: a trail byte can look like a lead byte.
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t width = CharacterWidth(text, length);
        if (length + width > maxBytes) break;
        length += width;
    }
    return length;
}

std::size_t FindLastCharacter(std::string_view text, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); at += CharacterWidth(text, at)) {
        if (text[at] == c) found = at;
    }
    return found;
}

}   // namespace vorlix
