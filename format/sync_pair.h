// The byte modes' frame sync: an 0xFF followed by a byte above 0xE0. (The
// frame-exact layer checks whole headers instead: format/mpeg_header.h.)
#pragma once

#include <cstdint>

namespace vorlix::format {

inline constexpr std::uint8_t kSyncFirst = 0xFF;
// The second byte of a pair must be greater than this; 0xE0 itself is no sync.
inline constexpr std::uint8_t kSyncSecondAbove = 0xE0;

constexpr bool IsSyncPair(std::uint8_t first, std::uint8_t second) {
    return first == kSyncFirst && second > kSyncSecondAbove;
}

}   // namespace vorlix::format
