/*
 * Fills fixed-size text buffers, measuring a text before the first byte moves, so that Assign and
 * Format can refuse it with the old text intact, while CopyCut shortens it.
 */
#include "base/path_buffer.h"

#include <cstdio>

namespace vorlix {

bool PathBuffer::Assign(std::string_view source) {
    if (source.size() > kMaxLength) return false;
    std::memmove(text, source.data(), source.size());
    text[source.size()] = '\0';
    return true;
}

void PathBuffer::AssignCut(std::string_view source) { CopyCut(span(), source); }

bool PathBuffer::Format(const char* format, ...) {
    // Composed apart from text because an argument may point into it, as when FolderToEnter
    // formats a folder onto itself.
    char composed[kSize];
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(composed, sizeof composed, format, args);
    va_end(args);
    if (needed < 0 || static_cast<std::size_t>(needed) > kMaxLength) return false;
    std::memcpy(text, composed, static_cast<std::size_t>(needed) + 1);
    return true;
}

void CopyCut(std::span<char> dest, std::string_view source) {
    // With an empty dest, size() - 1 would wrap round to the largest size_t.
    if (dest.empty()) return;
    const std::size_t n = source.size() < dest.size() - 1 ? source.size() : dest.size() - 1;
    std::memmove(dest.data(), source.data(), n);
    dest[n] = '\0';
}

}   // namespace vorlix
