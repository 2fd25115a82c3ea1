// Where a sample-exact piece came from, kept at the start of the body of its
// silent frame (frames/layer3.h), which decoders read only as reservoir for
// the frame after it: the source's frame count, delay and padding, the
// source's frame the piece's first kept frame is, how many silent frames
// stand before it, and the span of the source's decode the piece holds.
// With it, a join puts pieces of one source back together: it drops the
// silent frames and the frames two pieces both hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vorlix::frames {

inline constexpr std::size_t kPieceRecordSize = 64;

struct PieceRecord {
    std::uint64_t sourceFrames = 0;
    std::int32_t sourceDelay = 0;   // -529 for a source without an encoder extension
    std::uint32_t sourcePadding = 0;
    std::uint64_t firstFrame = 0;   // the source's frame the first kept frame is
    std::uint64_t keptFrames = 0;
    std::uint8_t silentFrames = 0;
    std::uint64_t startSample = 0;   // [startSample, endSample) of the source's decode
    std::uint64_t endSample = 0;
    // A CRC-16 of the source's first audio frame header and frame count,
    // so that pieces of different sources are not taken for one.
    std::uint16_t sourceMark = 0;
    // sourceFrames is what the source's information frame claims, taken
    // without walking the frames (frames/claimed_count.h), not a count.
    bool sourceFramesClaimed = false;

    bool operator==(const PieceRecord&) const = default;
};

std::array<std::uint8_t, kPieceRecordSize> RenderPieceRecord(const PieceRecord& record);
// The record at the start of bytes (a silent frame's body); empty when none is there.
std::optional<PieceRecord> ParsePieceRecord(std::span<const std::uint8_t> bytes);

}   // namespace vorlix::frames
