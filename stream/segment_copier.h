// Copies one piece file from an open input, optionally extended to the next
// frame sync, which is held back so that the next piece begins with it.
#pragma once

#include <cstdint>

#include "base/byte_stream.h"
#include "base/path_buffer.h"

namespace vorlix {

struct SyncCarry {
    int pending = 0;
    std::uint8_t secondByte = 0;   // the first byte of a frame sync is always 0xFF
};

extern SyncCarry syncCarry;

// A piece file is created only when it receives a byte (a carried sync or a
// byte of the input); a name that cannot be created (an empty one included)
// consumes the piece's bytes all the same.
void CopySegment(ByteStream& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck);

// The byte count of a signed 32-bit cut size or span: a negative one runs to
// the end of the input, also of one of 4 GiB and more.
inline std::uint64_t ByteCountOf(std::int64_t value) {
    return value < 0 ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

// Every piece-writing operation starts and ends with no carry, so that a sync
// held back by one operation never lands in the output of another.
void ClearSyncCarry();

}  // namespace vorlix
