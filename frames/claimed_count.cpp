#include "frames/claimed_count.h"

#include <algorithm>
#include <array>

namespace vorlix::frames {
namespace {

// The lengths of a frame of this stream, over every bitrate, padded or not.
struct LengthRange {
    std::uint64_t shortest = 0;
    std::uint64_t longest = 0;
};

LengthRange LengthsOf(format::MpegHeader header, bool constantBitrate) {
    header.padding = false;
    const std::uint32_t pad = header.layer == format::Layer::I ? 4 : 1;
    if (constantBitrate) return {header.FrameLength(), header.FrameLength() + pad};
    LengthRange range{UINT64_MAX, 0};
    for (std::uint8_t index = 1; index <= 14; ++index) {
        header.bitrateIndex = index;
        range.shortest = std::min<std::uint64_t>(range.shortest, header.FrameLength());
        range.longest = std::max<std::uint64_t>(range.longest, header.FrameLength() + pad);
    }
    return range;
}

// Where a frame of the stream starts that ends exactly at end, found among
// the bytes [from, end) of tail (which starts at offset from).
std::optional<std::uint64_t> FrameEndingAt(std::span<const std::uint8_t> tail, std::uint64_t from, std::uint64_t end,
                                           const format::MpegHeader& first) {
    for (std::uint64_t at = from; at + format::kHeaderLength <= end; ++at) {
        const auto header =
            format::ParseHeader(tail.subspan(static_cast<std::size_t>(at - from), format::kHeaderLength));
        if (header && header->SameStream(first) && at + header->FrameLength() == end) return at;
    }
    return std::nullopt;
}

}   // namespace

ClaimedCount ClaimedFrameCount(ByteSource& source, const InfoFramePlace& info, const format::MpegHeader& first,
                               std::uint64_t audioEnd) {
    if (!info.info.frames || !info.info.bytes) return {};
    const std::uint64_t frames = *info.info.frames;
    const std::uint64_t audioStart = info.offset + info.length;
    if (frames == 0 || info.offset + *info.info.bytes != audioEnd || audioEnd <= audioStart) return {};
    const LengthRange lengths = LengthsOf(first, !info.info.variableBitrate);
    const std::uint64_t bytes = audioEnd - audioStart;
    if (bytes < frames * lengths.shortest || bytes > frames * lengths.longest) return {};

    std::array<std::uint8_t, 2 * format::kMaxFrameLength + format::kHeaderLength> tail{};
    const std::uint64_t from = audioEnd - std::min<std::uint64_t>(tail.size(), bytes);
    const auto window = std::span(tail.data(), static_cast<std::size_t>(audioEnd - from));
    if (const FileError error = source.ReadFully(from, window)) {
        return {std::nullopt, FrameFailure(FailureStep::Read, from, {}, error)};
    }
    const auto last = FrameEndingAt(window, from, audioEnd, first);
    if (!last) return {};
    // One frame claimed is the one that ends there; more end one after another.
    if (*last == audioStart) return frames == 1 ? ClaimedCount{frames, std::nullopt} : ClaimedCount{};
    if (frames == 1 || !FrameEndingAt(window, from, *last, first)) return {};
    return {frames, std::nullopt};
}

}   // namespace vorlix::frames
