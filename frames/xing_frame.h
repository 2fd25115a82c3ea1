// The information frame of Layer III streams: a frame of silence that
// carries, after the side information, the tag "Xing" (variable bitrate) or
// "Info" (constant bitrate), a flag word and, as the flags say, the number of
// audio frames, the number of bytes, a 100-entry table of contents (entry i:
// where i percent of the duration starts, in 256ths of the bytes) and a
// quality figure. All numbers are big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frames/mpeg_header.h"

namespace vorlix::frames {

using XingToc = std::array<std::uint8_t, 100>;

struct XingInfo {
    bool variableBitrate = false;   // "Xing" rather than "Info"
    std::optional<std::uint32_t> frames;
    std::optional<std::uint32_t> bytes;
    std::optional<XingToc> toc;
    std::optional<std::uint32_t> quality;
};

// Reads the tag of a frame whose bytes start at its header; empty when the
// frame is not an information frame. The tag is looked for right after the
// side information, with and without a CRC before it.
std::optional<XingInfo> ReadXingFrame(std::span<const std::uint8_t> frame);

// The header of the information frame for a stream whose first audio frame
// has the given header: the same stream, without CRC or padding, at the
// lowest bitrate that holds frame counts, byte counts and table.
std::optional<MpegHeader> XingFrameHeader(const MpegHeader& firstAudioFrame, bool keepBitrate);

// The whole frame: header, zero side information, the tag, zeros to its end.
std::vector<std::uint8_t> BuildXingFrame(const MpegHeader& header, const XingInfo& info);

// Collects where frames start while a stream is written, in constant memory:
// every step-th frame is kept, and the step doubles when the record is full.
class TocSampler {
public:
    // offset: where the frame starts, counted from the information frame's start.
    void Add(std::uint64_t offset);
    std::uint64_t frames() const { return frames_; }
    // The table for the frames added, over totalBytes (information frame included).
    XingToc Build(std::uint64_t totalBytes) const;

private:
    static constexpr std::size_t kCapacity = 512;
    std::vector<std::uint64_t> kept_;
    std::uint64_t step_ = 1;
    std::uint64_t frames_ = 0;
};

}   // namespace vorlix::frames
