#include "text/ansi_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vorlix {
namespace {

constexpr char kUnmappedShown[] = "?";

int ClampedLength(std::size_t length) { return static_cast<int>(std::min<std::size_t>(length, INT_MAX)); }

// The code page's bytes for wide, no best-fit mapping; defaulted tells
// whether a character had to be given as the default character.
std::string Convert(std::wstring_view wide, bool& defaulted) {
    defaulted = false;
    if (wide.empty()) return {};
    const int units = ClampedLength(wide.size());
    BOOL usedDefault = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, kUnmappedShown, &usedDefault);
    if (bytes <= 0) {
        defaulted = true;
        return {};
    }
    std::string text(static_cast<std::size_t>(bytes), '\0');
    usedDefault = FALSE;
    const int stored = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, text.data(), bytes,
                                           kUnmappedShown, &usedDefault);
    text.resize(static_cast<std::size_t>(std::max(stored, 0)));
    defaulted = usedDefault != FALSE || stored != bytes;
    return text;
}

// Exact when nothing was defaulted and the bytes read back as the same text:
// a character the code page takes in but gives back as another is no exact form.
bool ConvertsExactly(std::wstring_view wide, std::string& ansi) {
    bool defaulted = false;
    ansi = Convert(wide, defaulted);
    return !defaulted && ToWide(ansi) == wide;
}

// UTF-16 units of the character at index: a surrogate pair is one character.
std::size_t CharacterUnits(std::wstring_view wide, std::size_t index) {
    if (index + 1 < wide.size() && IS_HIGH_SURROGATE(wide[index]) && IS_LOW_SURROGATE(wide[index + 1])) return 2;
    return 1;
}

// Character by character, so that each character without an exact form is
// one '?', whatever the conversion of the whole text would give for it.
std::string ShownForm(std::wstring_view wide) {
    std::string shown;
    std::string ansi;
    for (std::size_t index = 0; index < wide.size();) {
        const std::size_t units = CharacterUnits(wide, index);
        shown += ConvertsExactly(wide.substr(index, units), ansi) ? ansi : kUnmappedShown;
        index += units;
    }
    return shown;
}

}   // namespace

AnsiText ToAnsi(std::wstring_view wide) {
    AnsiText result;
    result.exact = ConvertsExactly(wide, result.text);
    if (!result.exact) result.text = ShownForm(wide);
    return result;
}

std::size_t WholeAnsiLength(std::string_view text, std::size_t capacity) {
    std::size_t length = 0;
    while (length < text.size()) {
        const bool pair = IsDBCSLeadByte(static_cast<BYTE>(text[length])) && length + 1 < text.size();
        const std::size_t step = pair ? 2 : 1;
        if (length + step > capacity) break;
        length += step;
    }
    return length;
}

int StoreAnsi(std::wstring_view wide, std::span<char> buffer) { return StoreAnsi(ToAnsi(wide), buffer); }

int StoreAnsi(const AnsiText& ansi, std::span<char> buffer) {
    if (buffer.empty()) return 0;
    const std::size_t capacity = std::min<std::size_t>(buffer.size() - 1, INT_MAX);
    const std::size_t stored = WholeAnsiLength(ansi.text, capacity);
    std::memcpy(buffer.data(), ansi.text.data(), stored);
    buffer[stored] = '\0';
    return ansi.exact ? static_cast<int>(stored) : kNoExactAnsiForm;
}

std::wstring ToWide(std::string_view ansi) {
    if (ansi.empty()) return {};
    const int bytes = ClampedLength(ansi.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    const int stored = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), units);
    wide.resize(static_cast<std::size_t>(std::max(stored, 0)));
    return wide;
}

}   // namespace vorlix
