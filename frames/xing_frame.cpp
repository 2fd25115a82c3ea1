#include "frames/xing_frame.h"

#include <algorithm>

namespace vorlix::frames {
namespace {

// Tag, flags, frames, bytes, table; with the extension, the quality figure
// and the extension besides.
constexpr std::uint32_t kTagLength = 4 + 4 + 4 + 4 + 100;
constexpr std::uint32_t kTagWithExtensionLength = kTagLength + 4 + format::kEncoderExtensionSize;

}   // namespace

std::optional<format::InfoFrameTag> ReadXingFrame(std::span<const std::uint8_t> frame) {
    auto header = format::ParseHeader(frame);
    if (!header) header = format::ParseFreeFormatHeader(frame);   // the side information is as long
    if (!header) return std::nullopt;
    return ReadXingFrame(frame, *header);
}

std::optional<format::InfoFrameTag> ReadXingFrame(std::span<const std::uint8_t> frame,
                                                  const format::MpegHeader& header) {
    if (header.layer != format::Layer::III) return std::nullopt;
    if (auto tag = format::ReadInfoFrameTag(frame, format::kHeaderLength + header.SideInfoLength())) return tag;
    return format::ReadVbriTag(frame);
}

std::optional<format::MpegHeader> XingFrameHeader(const format::MpegHeader& firstAudioFrame, bool keepBitrate,
                                                  bool withExtension) {
    if (firstAudioFrame.layer != format::Layer::III) return std::nullopt;
    format::MpegHeader header = firstAudioFrame;
    header.crc = false;
    header.padding = false;
    const std::uint32_t needed =
        format::kHeaderLength + header.SideInfoLength() + (withExtension ? kTagWithExtensionLength : kTagLength);
    // A free-format stream keeps the one length decoders found from its first frame.
    if (header.FreeFormat()) return header.FrameLength() >= needed ? std::optional(header) : std::nullopt;
    if (keepBitrate && header.FrameLength() >= needed) return header;
    for (std::uint8_t index = 1; index <= 14; ++index) {
        header.bitrateIndex = index;
        if (header.FrameLength() >= needed) return header;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> BuildXingFrame(const format::MpegHeader& header, const format::InfoFrameTag& info) {
    std::vector<std::uint8_t> frame(header.FrameLength(), 0);
    format::EncodeHeader(header, std::span<std::uint8_t, format::kHeaderLength>(frame.data(), format::kHeaderLength));
    const std::size_t at = format::kHeaderLength + header.SideInfoLength();
    if (at + format::InfoFrameTagLength(info) <= frame.size()) format::RenderInfoFrameTag(info, frame, at);
    return frame;
}

void TocSampler::Keep(std::uint64_t offset) {
    if (kept_.size() == kCapacity) {
        // Keep every other entry: those are the frames at the doubled step.
        for (std::size_t i = 0; i < kCapacity / 2; ++i) kept_[i] = kept_[2 * i];
        kept_.resize(kCapacity / 2);
        step_ *= 2;
    }
    if ((frames_ & (step_ - 1)) == 0) kept_.push_back(offset);
}

format::InfoToc TocSampler::Build(std::uint64_t totalBytes) const {
    format::InfoToc toc{};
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
