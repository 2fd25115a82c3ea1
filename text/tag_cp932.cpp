/*
 * Turns dialog text into code page 932 bytes for tag fields of limited size, and such bytes back
 * into UTF-8. Writing composes the text, swaps wave dashes for fullwidth tildes, encodes the
 * result and only then cuts it to the capacity, because the limit counts encoded bytes.
 * TagTextOverStored stands in front of that path and bypasses it when the text still equals what
 * the stored bytes show.
 */
#include "text/tag_cp932.h"

#include <algorithm>
#include <optional>

#include "base/code_page.h"
#include "text/compose_table.h"

namespace vorlix {
namespace {

constexpr char32_t kWaveDash = 0x301C;
constexpr char32_t kFullwidthTilde = 0xFF5E;

// A binary search, so kPairs must stay sorted by base, then mark. The search gives the first entry
// not below the key, which may be another pair or the end, hence the checks after it.
std::optional<char32_t> Composed(char32_t base, char32_t mark) {
    const auto* begin = compose::kPairs;
    const auto* end = compose::kPairs + compose::kPairCount;
    const auto* found = std::lower_bound(begin, end, std::pair{base, mark}, [](const auto& entry, const auto& key) {
        return std::pair<char32_t, char32_t>{entry[0], entry[1]} < key;
    });
    if (found == end || (*found)[0] != base || (*found)[1] != mark) return std::nullopt;
    return (*found)[2];
}

std::string TildeForWaveDash(std::string text) {
    std::string waveDash;
    std::string tilde;
    AppendUtf8(waveDash, kWaveDash);
    AppendUtf8(tilde, kFullwidthTilde);
    // Stepping past the tilde just written avoids searching it again. A byte search is enough,
    // since a UTF-8 lead byte never occurs inside another character.
    for (std::size_t at = 0; (at = text.find(waveDash, at)) != std::string::npos; at += tilde.size()) {
        text.replace(at, waveDash.size(), tilde);
    }
    return text;
}

}   // namespace

std::string ComposeForCp932(std::string_view utf8) {
    std::string composed;
    // The last character, which a mark may still join, is held back.
    char32_t pending = 0;
    // A separate flag, because U+0000 can itself be the held character.
    bool holding = false;
    const auto flush = [&] {
        if (holding) AppendUtf8(composed, pending);
        holding = false;
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        const auto character = NextUtf8Character(utf8, at);
        if (!character) {
            // Bytes that are not UTF-8 go on as they are, for the encoding to refuse.
            flush();
            // Only one byte is passed on, so decoding resumes at the very next one. Nothing is
            // held now, so a later mark cannot join across the bad byte.
            composed += utf8[start];
            at = start + 1;
            continue;
        }
        if (holding) {
            if (const auto joined = Composed(pending, *character)) {
                // The joined character stays held, so a further mark can still combine with it.
                pending = *joined;
                continue;
            }
            flush();
        }
        pending = *character;
        holding = true;
    }
    flush();
    return composed;
}

Cp932Encoding TagTextToCp932(std::string_view utf8, std::size_t capacity) {
    Cp932Encoding encoded = Utf8ToCp932(TildeForWaveDash(ComposeForCp932(utf8)));
    // What a field cuts off does not count: a refusal at or past the capacity
    // leaves the kept bytes whole.
    if (!encoded.Ok() && encoded.bytes.size() >= capacity) {
        // With capacity 4, a refusal after "ABCD" is dropped, but one after "ABC" stands.
        // refusedAt keeps its value and means something only while Ok() is false.
        encoded.refused.reset();
        encoded.notUtf8 = false;
    }
    if (encoded.bytes.size() > capacity) encoded.bytes.resize(WholeCp932Length(encoded.bytes, capacity));
    return encoded;
}

std::string TagTextToUtf8(std::string_view bytes) { return Cp932ToUtf8(bytes).utf8; }

Cp932Encoding TagTextOverStored(std::string_view typed, std::string_view stored, std::size_t capacity) {
    // Encoding again could also replace a stored code by the preferred one for the same character,
    // so the shown forms are compared and the stored bytes kept.
    if (stored.size() > capacity || typed != TagTextToUtf8(stored)) return TagTextToCp932(typed, capacity);
    Cp932Encoding kept;
    kept.bytes = stored;
    return kept;
}

}   // namespace vorlix
