// Copies one piece file from an open input, optionally extended to the next
// frame sync, which is held back so that the next piece begins with it.
#pragma once

#include <cstdint>

#include "base/byte_stream.h"
#include "base/path_buffer.h"

namespace vorlix {

// The frame sync held back between consecutive pieces of one operation: each
// piece-writing operation has its own, so a sync held back by one never lands
// in the output of another.
struct SyncCarry {
    bool pending = false;
    std::uint8_t secondByte = 0;   // the first byte of a frame sync is always 0xFF
};

struct SegmentResult {
    bool created = false;    // the piece file was created (it received a byte)
    bool complete = true;    // every byte meant for it reached it (false also when it could not be created)
};

// A piece file is created only when it receives a byte (a carried sync or a
// byte of the input); a name that cannot be created (an empty one included)
// consumes the piece's bytes all the same.
SegmentResult CopySegment(ByteStream& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry);

// The byte count of a signed 32-bit cut size or span: a negative one runs to
// the end of the input, also of one of 4 GiB and more.
inline std::uint64_t ByteCountOf(std::int64_t value) {
    return value < 0 ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

}  // namespace vorlix
