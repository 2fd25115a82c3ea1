// A path or field text in UTF-8, of any name the system takes. Windows
// limits a path to MAX_PATH, 260 UTF-16 units with the terminator; each unit
// is at most 3 bytes in UTF-8 (a surrogate pair, two units, is 4), so 777
// bytes and a terminator hold every such path, whatever its characters, and
// the system, not the byte count, refuses a longer one. Elsewhere a name
// keeps to 259 bytes, as it always has. Every composition goes through Assign/Format, which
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

#if defined(_WIN32)
// The UTF-16 units of the longest path Windows takes, without the terminator.
inline constexpr std::size_t kMaxPathUnits = 259;
// The UTF-8 bytes such a path may have: the limit of every name the program
// keeps, a line of its list file included.
inline constexpr std::size_t kMaxPathBytes = 3 * kMaxPathUnits;
#else
inline constexpr std::size_t kMaxPathBytes = 259;
#endif

struct PathBuffer {
    static constexpr std::size_t kSize = kMaxPathBytes + 1;   // bytes, terminator included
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
    // Replaces the text, cutting it to kMaxLength bytes.
    void AssignCut(std::string_view source);
    // printf-style composition; refuses (unchanged, false) when the result would not fit.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Cuts a text to at most maxBytes bytes into dest (size dest.size()), always terminated.
void CopyCut(std::span<char> dest, std::string_view source);

}   // namespace vorlix
