// Texts between the system's wide (UTF-16) form and the ANSI code page, in
// which the core works. Windows' own ANSI calls map a character without an
// ANSI form to a look-alike ("Café" becomes "Cafe" under code page 932), which
// may name another file; these conversions tell such a text apart instead.
// The conversions are the system's own and built on Windows only; the
// constant below is shared with the dialog platform on every system.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorlix {

// Given instead of a count when a text has no exact form in the ANSI code page
// (a name such as "Café.mp3" under code page 932). The buffer then holds a
// form for showing only, each character without an ANSI form as '?': a
// converted look-alike ("Cafe.mp3") may name another file, so it is never used
// as a name.
inline constexpr int kNoExactAnsiForm = -2;

struct AnsiText {
    std::string text;   // the exact ANSI form, or a form for showing only
    bool exact = false;
};

// The ANSI form of a wide text. When it has no exact form (a character that
// is not in the code page, or one that would come back as another), text
// shows each such character as '?' and exact is false.
AnsiText ToAnsi(std::wstring_view wide);

// Stores the ANSI form of a wide text in buffer as the DialogPlatform text
// calls do: at most buffer.size() - 1 bytes, never half a double-byte
// character, then a terminator. Gives the number of bytes stored, or
// kNoExactAnsiForm with the shown form stored.
int StoreAnsi(std::wstring_view wide, std::span<char> buffer);
int StoreAnsi(const AnsiText& ansi, std::span<char> buffer);

// The number of bytes of text that fit in capacity bytes without splitting a
// double-byte character of the ANSI code page.
std::size_t WholeAnsiLength(std::string_view text, std::size_t capacity);

// The wide form of an ANSI text, for the wide calls the core's texts go to.
std::wstring ToWide(std::string_view ansi);

}   // namespace vorlix
