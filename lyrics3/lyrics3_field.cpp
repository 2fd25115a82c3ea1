/*
 * Holds one tag field in a buffer allocated once by SetUp and refilled by CopyData, which never
 * reallocates. A NUL follows the held bytes, so the data can also be read as a C string, and Write
 * emits exactly size bytes without it.
 */
#include "lyrics3/lyrics3_field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_stream.h"

namespace vorlix {

void Lyrics3Field::SetUp(const char* idText, std::uint32_t newCapacity) {
    // strncpy's padding is the rule for short IDs: NUL bytes in the missing places.
    std::strncpy(id, idText, 3);
    id[3] = '\0';
    capacity = newCapacity;
    data = std::make_unique<char[]>(static_cast<std::size_t>(capacity) + 1);
    size = 0;
}

void Lyrics3Field::Release() {
    data.reset();
    std::memset(id, 0, sizeof id);
    size = 0;
    capacity = 0;
}

// With capacity 9, source "11" and length 12, kept is 9 and copied is 2; the memset then clears 8
// bytes, indices 2 to 9, and size becomes 9.
std::uint32_t Lyrics3Field::CopyData(std::span<const char> source, std::uint32_t length) {
    if (!data) return 0;
    const std::uint32_t kept = std::min(length, capacity);
    const std::size_t readable = std::min<std::size_t>(kept, source.size());
    const char* nul = readable > 0 ? static_cast<const char*>(std::memchr(source.data(), '\0', readable)) : nullptr;
    const std::size_t copied = nul != nullptr ? static_cast<std::size_t>(nul - source.data()) : readable;
    if (copied > 0) std::memcpy(data.get(), source.data(), copied);
    std::memset(data.get() + copied, 0, kept - copied + 1);
    size = kept;
    return size;
}

void Lyrics3Field::Clear() {
    size = 0;
    if (data) data[0] = '\0';
}

bool Lyrics3Field::Write(ByteStream& out) const {
    char sizeText[8];
    std::snprintf(sizeText, sizeof sizeText, "%05u", static_cast<unsigned>(size));
    bool written = out.WriteBlock(std::span(reinterpret_cast<const std::uint8_t*>(id), 3));
    // The write stands left of &&, so it is attempted even after an earlier one failed.
    written = out.WriteBlock(std::span(reinterpret_cast<const std::uint8_t*>(sizeText), 5)) && written;
    if (size > 0 && data) {
        written = out.WriteBlock(std::span(reinterpret_cast<const std::uint8_t*>(data.get()), size)) && written;
    }
    return written;
}

}   // namespace vorlix
