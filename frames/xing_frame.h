// Information frames of the frame-exact layer: the input's read through the
// layout of format/info_frame.h, and one built for every piece.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/info_frame.h"
#include "format/mpeg_header.h"

namespace vorlix::frames {

// Reads the tag (Xing, Info or VBRI) of a frame whose bytes start at its
// header; empty when the frame is not an information frame of Layer III.
std::optional<format::InfoFrameTag> ReadXingFrame(std::span<const std::uint8_t> frame);
// The same for a frame whose header is parsed already (a walk's every frame).
std::optional<format::InfoFrameTag> ReadXingFrame(std::span<const std::uint8_t> frame,
                                                  const format::MpegHeader& header);

// The header of the information frame for a stream whose first audio frame
// has the given header: the same stream, without CRC or padding, at the
// lowest bitrate that holds frame counts, byte counts and table (and with
// withExtension the quality figure and the encoder extension besides); of
// free format, at the stream's length, when that holds them.
std::optional<format::MpegHeader> XingFrameHeader(const format::MpegHeader& firstAudioFrame, bool keepBitrate,
                                                  bool withExtension = false);

// The whole frame: header, zero side information, the tag (with the encoder
// extension and its tag CRC when info has one), zeros to its end.
std::vector<std::uint8_t> BuildXingFrame(const format::MpegHeader& header, const format::InfoFrameTag& info);

// Collects where frames start while a stream is written, in constant memory:
// every step-th frame is kept, and the step doubles when the record is full.
class TocSampler {
public:
    // offset: where the frame starts, counted from the information frame's start.
    void Add(std::uint64_t offset) {
        // The step is a power of two: a mask in place of a division a frame.
        if ((frames_ & (step_ - 1)) == 0) Keep(offset);
        ++frames_;
    }
    std::uint64_t frames() const { return frames_; }
    // The table for the frames added, over totalBytes (information frame included).
    format::InfoToc Build(std::uint64_t totalBytes) const;

private:
    static constexpr std::size_t kCapacity = 512;
    // Keeps the offset of a frame at the step, halving what is kept when full.
    void Keep(std::uint64_t offset);

    std::vector<std::uint64_t> kept_;
    std::uint64_t step_ = 1;
    std::uint64_t frames_ = 0;
};

}   // namespace vorlix::frames
