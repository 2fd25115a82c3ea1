// Texts between the core's UTF-8 and the UTF-16 of Windows' wide calls, at
// the edge where a name or text goes to the system or comes from it. Every
// name the core keeps is UTF-8 in both builds; Windows takes any name in its
// wide form, so no name is changed on the way (the ANSI calls would put a
// look-alike in place of a character outside the code page: "Café" becomes
// "Cafe" under code page 932, another file).
// Built on Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// The UTF-16 form of a UTF-8 text; nothing when it is no valid UTF-8, which
// then names no file (a name is never guessed).
std::optional<std::wstring> Utf8ToWide(std::string_view utf8);
// The UTF-8 form of a UTF-16 text; nothing when it holds an unpaired
// surrogate, which has no UTF-8 form (Windows allows one in a name).
std::optional<std::string> WideToUtf8(std::wstring_view wide);

// A name for a wide call: its UTF-16 form, or an empty text for a name that
// is no UTF-8 (and a null name), which the call refuses as it refuses any
// name of no file.
std::wstring WideName(const char* name);

// For showing only: each byte that is no UTF-8, or each unpaired surrogate,
// becomes U+FFFD.
std::wstring ShownWide(std::string_view utf8);
std::string ShownUtf8(std::wstring_view wide);

}   // namespace vorlix
