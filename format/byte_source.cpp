/*
 * Reads from bytes in memory, and turns any source's ReadAt into a read that is either complete or
 * an error.
 */
#include "format/byte_source.h"

#include <algorithm>
#include <cstring>

namespace vorlix::format {

FileError ByteSource::ReadFully(std::uint64_t offset, std::span<std::uint8_t> out) {
    const ReadResult read = ReadAt(offset, out);
    if (read.error) return read.error;
    return read.count == out.size() ? FileError{} : FileError{FileError::kShortRead};
}

ReadResult MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Keeps the subtraction below from wrapping; a read at or past the end gives zero bytes and no
    // error.
    if (offset >= bytes_.size()) return {};
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return {count, {}};
}

}   // namespace vorlix::format
