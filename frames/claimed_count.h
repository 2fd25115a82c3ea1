// The frame count a source's own information frame claims, where the claim
// is sound enough to stand for a count of the frames without walking them
// (a cut near the start then reads only what its piece needs):
//  - the information frame gives a frame count and a byte count;
//  - the bytes it counts, from its own start, end exactly where the audio
//    ends (where the trailing tags begin, or the file): nothing was added,
//    cut or tagged between the frames after it was written;
//  - that many frames of the stream can hold those bytes: between the
//    lengths at the lowest and the highest bitrate, and for an Info frame
//    (a constant bitrate) between the first frame's length and one byte more;
//  - the frames end where it says: a frame of the stream ends exactly at the
//    end of the audio, and the one before it where that one starts.
// What none of this proves is that no frame in the middle was lost or
// replaced by others of the same bytes in all; whoever keeps the count says
// that it was claimed, not counted (frames/piece_record.h).
#pragma once

#include <cstdint>
#include <optional>

#include "frames/frame_scanner.h"

namespace vorlix::frames {

struct ClaimedCount {
    std::optional<std::uint64_t> frames;   // empty: the claim is not sound
    std::optional<Failure> error;       // the tail could not be read
};

// The count of audio frames after the information frame info (the first
// frame of the audio), whose first audio frame has the header first.
ClaimedCount ClaimedFrameCount(ByteSource& source, const InfoFramePlace& info, const format::MpegHeader& first,
                               std::uint64_t audioEnd);

}   // namespace vorlix::frames
