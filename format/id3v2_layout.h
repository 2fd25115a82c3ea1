// The byte layout of ID3v2 frames that the reader and the writers share:
// the flags of the tag header and of the frame headers, and the two size
// forms. Internal to format/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlix::format::id3v2 {

inline constexpr std::size_t kFrameHeaderSize = 10;   // 2.3 and 2.4
inline constexpr std::size_t kFrameHeaderSize22 = 6;  // three-letter ID, three-byte size
inline constexpr std::uint8_t kUtf8Encoding = 3;

// Tag header flags.
inline constexpr std::uint8_t kTagUnsynchronised = 0x80;
inline constexpr std::uint8_t kTagExtendedHeader = 0x40;   // in 2.2: the whole tag compressed
inline constexpr std::uint8_t kTagFooter = 0x10;

// Frame format flags (the second flag byte). The bytes they add follow the
// frame header in the order of the flags: in 2.3 the inflated size, the
// encryption method, the group; in 2.4 the group, the encryption method,
// the data length.
inline constexpr std::uint8_t kV3Compressed = 0x80;
inline constexpr std::uint8_t kV3Encrypted = 0x40;
inline constexpr std::uint8_t kV3Grouped = 0x20;
inline constexpr std::uint8_t kV4Grouped = 0x40;
inline constexpr std::uint8_t kV4Compressed = 0x08;
inline constexpr std::uint8_t kV4Encrypted = 0x04;
inline constexpr std::uint8_t kV4Unsynchronised = 0x02;
inline constexpr std::uint8_t kV4DataLength = 0x01;

// Extended header flags: 2.3's first flag byte, 2.4's one flag byte.
inline constexpr std::uint8_t kV3ExtendedCrc = 0x80;
inline constexpr std::uint8_t kV4ExtendedUpdate = 0x40;
inline constexpr std::uint8_t kV4ExtendedCrc = 0x20;
inline constexpr std::uint8_t kV4ExtendedRestrictions = 0x10;

inline std::uint32_t Plain(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

inline std::uint32_t Syncsafe(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0] & 0x7F) << 21 | static_cast<std::uint32_t>(b[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

inline void AppendPlain(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void AppendSyncsafe(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>(value >> shift & 0x7F));
}

}   // namespace vorlix::format::id3v2
