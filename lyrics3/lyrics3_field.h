// One field of a Lyrics3 tag: a three-character ID and an opaque text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vorlix {

class ByteStream;

struct Lyrics3Field {
    // The largest size the five-digit size of a version-2.00 field can express.
    static constexpr std::uint32_t kMaxCapacity = 99999;
    static constexpr std::uint32_t kIndicationsCapacity = 9;

    std::uint32_t size = 0;         // data bytes held, 0 to capacity
    char id[4] = {};                // three characters, NUL in missing places, NUL
    std::unique_ptr<char[]> data;   // capacity + 1 bytes: size bytes and a NUL
    std::uint32_t capacity = 0;

    // Gives the field its ID (first three characters of idText) and an empty
    // data buffer of newCapacity + 1 bytes.
    void SetUp(const char* idText, std::uint32_t newCapacity);
    // Back to the empty spare record: no ID, no buffer.
    void Release();

    // The copy rule: the source up to its first NUL (at most length bytes,
    // and never beyond source), then NUL bytes up to length. Data beyond the
    // capacity is dropped. Gives the number of bytes held afterwards.
    std::uint32_t CopyData(std::span<const char> source, std::uint32_t length);
    // Empty data: size 0 and a NUL at the start.
    void Clear();

    // The bytes the field takes in a version-2.00 tag: ID, five-digit size and data.
    std::int64_t EncodedSize() const { return static_cast<std::int64_t>(size) + 8; }
    // Writes the ID (three bytes), the size with "%05d" and the data.
    bool Write(ByteStream& out) const;
};

}   // namespace vorlix
