#include "frames/xing_frame.h"

#include <algorithm>
#include <cstring>

namespace vorlix::frames {
namespace {

// Tag, flags, frames, bytes, table.
constexpr std::uint32_t kTagLength = 4 + 4 + 4 + 4 + 100;

void PutBigEndian32(std::uint8_t* b, std::uint32_t value) {
    b[0] = static_cast<std::uint8_t>(value >> 24);
    b[1] = static_cast<std::uint8_t>(value >> 16);
    b[2] = static_cast<std::uint8_t>(value >> 8);
    b[3] = static_cast<std::uint8_t>(value);
}

}   // namespace

std::optional<XingInfo> ReadXingFrame(std::span<const std::uint8_t> frame) {
    const auto header = ParseHeader(frame);
    if (!header || header->layer != Layer::III) return std::nullopt;
    return format::ReadInfoFrameTag(frame, kHeaderLength + header->SideInfoLength());
}

std::optional<MpegHeader> XingFrameHeader(const MpegHeader& firstAudioFrame, bool keepBitrate) {
    if (firstAudioFrame.layer != Layer::III) return std::nullopt;
    MpegHeader header = firstAudioFrame;
    header.crc = false;
    header.padding = false;
    const std::uint32_t needed = kHeaderLength + header.SideInfoLength() + kTagLength;
    if (keepBitrate && header.FrameLength() >= needed) return header;
    for (std::uint8_t index = 1; index <= 14; ++index) {
        header.bitrateIndex = index;
        if (header.FrameLength() >= needed) return header;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> BuildXingFrame(const MpegHeader& header, const XingInfo& info) {
    std::vector<std::uint8_t> frame(header.FrameLength(), 0);
    EncodeHeader(header, std::span<std::uint8_t, kHeaderLength>(frame.data(), kHeaderLength));
    std::size_t at = kHeaderLength + header.SideInfoLength();
    std::memcpy(frame.data() + at, info.variableBitrate ? "Xing" : "Info", 4);
    const std::uint32_t flags = (info.frames ? format::kInfoFramesFlag : 0) | (info.bytes ? format::kInfoBytesFlag : 0) |
                                (info.toc ? format::kInfoTocFlag : 0) | (info.quality ? format::kInfoQualityFlag : 0);
    PutBigEndian32(frame.data() + at + 4, flags);
    at += 8;
    for (const auto* field : {&info.frames, &info.bytes}) {
        if (!*field) continue;
        PutBigEndian32(frame.data() + at, **field);
        at += 4;
    }
    if (info.toc) {
        std::memcpy(frame.data() + at, info.toc->data(), info.toc->size());
        at += info.toc->size();
    }
    if (info.quality && at + 4 <= frame.size()) PutBigEndian32(frame.data() + at, *info.quality);
    return frame;
}

void TocSampler::Add(std::uint64_t offset) {
    if (frames_ % step_ == 0) {
        if (kept_.size() == kCapacity) {
            // Keep every other entry: those are the frames at the doubled step.
            for (std::size_t i = 0; i < kCapacity / 2; ++i) kept_[i] = kept_[2 * i];
            kept_.resize(kCapacity / 2);
            step_ *= 2;
        }
        if (frames_ % step_ == 0) kept_.push_back(offset);
    }
    ++frames_;
}

XingToc TocSampler::Build(std::uint64_t totalBytes) const {
    XingToc toc{};
    if (frames_ == 0 || totalBytes == 0) return toc;
    for (std::size_t i = 0; i < toc.size(); ++i) {
        const std::uint64_t frame = frames_ * i / 100;
        const std::size_t entry = std::min<std::size_t>(static_cast<std::size_t>(frame / step_), kept_.size() - 1);
        const std::uint64_t scaled = kept_[entry] * 256 / totalBytes;
        toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled, 255));
    }
    return toc;
}

}   // namespace vorlix::frames
