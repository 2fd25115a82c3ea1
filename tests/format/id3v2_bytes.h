// ID3v2 tags built byte by byte, for tests that need tags no writer makes:
// mis-declared texts, damaged layouts, every version and flag.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

#include "format_bytes.h"

namespace vorlix::format::testing {

inline Bytes Syncsafe(std::uint32_t size) {
    return {static_cast<std::uint8_t>(size >> 21 & 0x7F), static_cast<std::uint8_t>(size >> 14 & 0x7F),
            static_cast<std::uint8_t>(size >> 7 & 0x7F), static_cast<std::uint8_t>(size & 0x7F)};
}
inline Bytes Plain(std::uint32_t size) {
    return {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

// A frame with its size field as given (stored is the body as it lies in the tag).
inline Bytes Frame(const char* id, const Bytes& size, std::uint8_t format, const Bytes& stored) {
    return Concat({BytesOf(id), size, {0, format}, stored});
}
inline Bytes Frame2(const char* id, const Bytes& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return Concat({BytesOf(id), {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}, body});
}
inline Bytes Frame3(const char* id, const Bytes& body, std::uint8_t format = 0) {
    return Frame(id, Plain(static_cast<std::uint32_t>(body.size())), format, body);
}
inline Bytes Frame4(const char* id, const Bytes& body, std::uint8_t format = 0) {
    return Frame(id, Syncsafe(static_cast<std::uint32_t>(body.size())), format, body);
}
// A frame of the version's layout, without flags.
inline Bytes FrameOf(std::uint8_t version, const char* id, const Bytes& body) {
    return version == 2 ? Frame2(id, body) : version == 3 ? Frame3(id, body) : Frame4(id, body);
}
inline Bytes Tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    return Concat({BytesOf("ID3"), {version, 0, flags}, Syncsafe(static_cast<std::uint32_t>(body.size())), body});
}

// What unsynchronisation makes of bytes, written out here on its own.
inline Bytes Unsynchronised(const Bytes& bytes) {
    Bytes out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && (i + 1 == bytes.size() || bytes[i + 1] >= 0xE0 || bytes[i + 1] == 0)) out.push_back(0);
    }
    return out;
}

// UTF-16 code units of a text of the Basic Multilingual Plane given as UTF-16 code points.
inline Bytes Utf16(std::u16string_view text, bool bigEndian, bool mark) {
    Bytes out;
    if (mark) out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (const char16_t c : text) {
        const auto high = static_cast<std::uint8_t>(c >> 8), low = static_cast<std::uint8_t>(c);
        if (bigEndian) out.insert(out.end(), {high, low});
        else out.insert(out.end(), {low, high});
    }
    return out;
}

// A compressed frame's bytes, and the CRC-32 of an extended header, by the
// zlib the reader uses (tests link it).
inline Bytes Zlib(const Bytes& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
}
inline std::uint32_t Crc(const Bytes& bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

}   // namespace vorlix::format::testing
