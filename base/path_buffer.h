// A path or field text of at most 259 bytes in a 260-byte buffer, in the
// system's ANSI code page. Every composition goes through Assign/Format, which
// never write past the buffer: an over-long text is refused (the buffer is
// left unchanged and false is returned) unless the caller asks to cut it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace vorlix {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

struct PathBuffer {
    static constexpr std::size_t kSize = 260;   // bytes, terminator included
    static constexpr std::size_t kMaxLength = kSize - 1;

    char text[kSize] = {};

    const char* c_str() const { return text; }
    std::string_view view() const { return std::string_view(text, std::strlen(text)); }
    std::size_t length() const { return std::strlen(text); }
    bool empty() const { return text[0] == '\0'; }
    void clear() { text[0] = '\0'; }
    std::span<char> span() { return std::span<char>(text, kSize); }

    // Replaces the text when it fits; otherwise leaves it unchanged and gives false.
    bool Assign(std::string_view source);
    // Replaces the text, cutting it to 259 bytes.
    void AssignCut(std::string_view source);
    // printf-style composition; refuses (unchanged, false) when the result would not fit.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Cuts a text to at most maxBytes bytes into dest (size dest.size()), always terminated.
void CopyCut(std::span<char> dest, std::string_view source);

}   // namespace vorlix
