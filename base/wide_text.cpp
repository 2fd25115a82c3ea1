/*
 * Converts between UTF-8 and UTF-16 in two ways: Utf8ToWide and WideToUtf8 refuse malformed text,
 * while the Shown functions cut or patch it and carry on. Both ways share ToWide and ToUtf8, which
 * ask Windows for the length first and then fill a string of that size. These helpers cast sizes
 * to int, so FitsAnInt has to be checked before they are called.
 */
#include "base/wide_text.h"

#include <windows.h>

#include <climits>

namespace vorlix {
namespace {

// Longer texts than an int counts are no names and no control texts.
bool FitsAnInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Checked by hand: the strict flag of WideCharToMultiByte is not honoured by
// every system the program runs on, and an unpaired surrogate would come out
// as U+FFFD, a name of another file.
bool HasUnpairedSurrogate(std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (IS_HIGH_SURROGATE(wide[i])) {
            if (i + 1 == wide.size() || !IS_LOW_SURROGATE(wide[i + 1])) return true;
            // Steps over the low half, which would otherwise count as unpaired: D83D DE00 passes,
            // DE00 alone does not.
            ++i;
        } else if (IS_LOW_SURROGATE(wide[i])) {
            return true;
        }
    }
    return false;
}

std::wstring ToWide(std::string_view utf8, DWORD flags, bool& failed) {
    failed = false;
    // Windows treats a length of 0 as an error, so without this an empty text would be reported as
    // failed.
    if (utf8.empty()) return {};
    const int bytes = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), bytes, nullptr, 0);
    if (units <= 0) {
        failed = true;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    const int stored = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), bytes, wide.data(), units);
    failed = stored != units;
    return wide;
}

// A failed call also gives an empty string, with no flag to tell it apart.
std::string ToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int units = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    const int stored = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(stored > 0 ? stored : 0));
    return utf8;
}

}   // namespace

std::optional<std::wstring> Utf8ToWide(std::string_view utf8) {
    if (!FitsAnInt(utf8.size())) return std::nullopt;
    bool failed = false;
    std::wstring wide = ToWide(utf8, MB_ERR_INVALID_CHARS, failed);
    if (failed) return std::nullopt;
    return wide;
}

std::optional<std::string> WideToUtf8(std::wstring_view wide) {
    if (!FitsAnInt(wide.size()) || HasUnpairedSurrogate(wide)) return std::nullopt;
    return ToUtf8(wide);
}

// Null and malformed names both become an empty name, under which Windows opens no file.
std::wstring WideName(const char* name) {
    if (name == nullptr) return {};
    return Utf8ToWide(name).value_or(std::wstring());
}

std::wstring ShownWide(std::string_view utf8) {
    if (!FitsAnInt(utf8.size())) utf8 = utf8.substr(0, INT_MAX);
    bool failed = false;
    return ToWide(utf8, 0, failed);
}

std::string ShownUtf8(std::wstring_view wide) {
    if (!FitsAnInt(wide.size())) wide = wide.substr(0, INT_MAX);
    std::wstring shown(wide);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool pairs = IS_HIGH_SURROGATE(shown[i]) && i + 1 < shown.size() && IS_LOW_SURROGATE(shown[i + 1]);
        if (pairs) {
            ++i;
        } else if (IS_HIGH_SURROGATE(shown[i]) || IS_LOW_SURROGATE(shown[i])) {
            // One unit replaces one unit, so the length and the index stay valid: D83D 0041
            // becomes FFFD 0041.
            shown[i] = 0xFFFD;
        }
    }
    return ToUtf8(shown);
}

}   // namespace vorlix
