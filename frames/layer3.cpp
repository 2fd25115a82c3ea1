#include "frames/layer3.h"

#include <algorithm>
#include <cstring>

namespace vorlix::frames {

std::uint32_t BodyStart(const format::MpegHeader& header) {
    return static_cast<std::uint32_t>(format::kHeaderLength) + (header.crc ? 2 : 0) + header.SideInfoLength();
}

std::uint32_t MainDataBegin(const format::MpegHeader& header, std::span<const std::uint8_t> frame) {
    // Layer I and II frames hold all their data: they have no reservoir.
    if (header.layer != format::Layer::III) return 0;
    const std::size_t at = format::kHeaderLength + (header.crc ? 2 : 0);
    if (frame.size() < at + 2) return 0;
    if (header.version == format::MpegVersion::Mpeg1) return std::uint32_t{frame[at]} << 1 | frame[at + 1] >> 7;
    return frame[at];
}

namespace {

// The side information's fields as MSB-first bits from the frame's side information.
std::uint32_t SideBits(std::span<const std::uint8_t> side, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value << 1 | ((side[i / 8] >> (7 - i % 8)) & 1U);
    return value;
}

void PutSideBits(std::span<std::uint8_t> side, std::size_t at, std::size_t count, std::uint32_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = at + i;
        const auto mask = static_cast<std::uint8_t>(0x80U >> (bit % 8));
        if ((value >> (count - 1 - i)) & 1U) {
            side[bit / 8] = static_cast<std::uint8_t>(side[bit / 8] | mask);
        } else {
            side[bit / 8] = static_cast<std::uint8_t>(side[bit / 8] & ~mask);
        }
    }
}

// Where the first granule's fields start in the side information, and how
// many bits each granule's channel holds (part2_3_length first, 12 bits).
constexpr std::size_t kPartLengthBits = 12;
std::size_t GranulesAt(const format::MpegHeader& header) {
    const bool mono = header.mode == format::ChannelMode::Mono;
    if (header.version == format::MpegVersion::Mpeg1) return 9 + (mono ? 5 : 3) + (mono ? 4 : 8);
    return 8 + (mono ? 1 : 2);
}
std::size_t ChannelBits(const format::MpegHeader& header) {
    return header.version == format::MpegVersion::Mpeg1 ? 59 : 63;
}
std::size_t Granules(const format::MpegHeader& header) {
    return header.version == format::MpegVersion::Mpeg1 ? 2 : 1;
}

std::uint32_t BodyBytes(const format::MpegHeader& header, std::size_t length) {
    const std::uint32_t body = BodyStart(header);
    return length > body ? static_cast<std::uint32_t>(length - body) : 0;
}

}   // namespace

std::uint32_t MainDataBits(const format::MpegHeader& header, std::span<const std::uint8_t> frame) {
    if (header.layer != format::Layer::III) return 0;
    const std::size_t at = format::kHeaderLength + (header.crc ? 2 : 0);
    if (frame.size() < at + header.SideInfoLength()) return 0;
    const auto side = frame.subspan(at, header.SideInfoLength());
    const std::size_t channels = header.mode == format::ChannelMode::Mono ? 1 : 2;
    std::uint32_t bits = 0;
    for (std::size_t g = 0; g < Granules(header) * channels; ++g) {
        bits += SideBits(side, GranulesAt(header) + g * ChannelBits(header), kPartLengthBits);
    }
    return bits;
}

// The bits past its body a frame made not to be synthesised takes at least.
// The decoder passes over a frame whose bits pass its body by a byte (or,
// measured on some streams, four): eight keep a margin.
constexpr std::uint32_t kUnsynthesisedMargin = 64;

std::optional<bool> SynthesisedAsFirst(const format::MpegHeader& header, std::span<const std::uint8_t> frame) {
    const std::uint32_t bits = MainDataBits(header, frame);
    const std::uint32_t body = 8 * BodyBytes(header, frame.size());
    if (MainDataBegin(header, frame) == 0 || bits <= body) return true;
    if (bits >= body + kUnsynthesisedMargin) return false;
    return std::nullopt;
}

bool MakeUnsynthesisedFirst(std::span<std::uint8_t> frame, const format::MpegHeader& header,
                            std::size_t reservoirBytes) {
    if (header.layer != format::Layer::III || header.version == format::MpegVersion::Mpeg1 ||
        header.mode != format::ChannelMode::Mono || header.crc || frame.size() < BodyStart(header)) {
        return false;
    }
    constexpr std::uint32_t kMostBefore = 255;   // main_data_begin's 8 bits
    const std::uint32_t body = BodyBytes(header, frame.size());
    if (reservoirBytes >= body + kMostBefore) return false;
    const std::uint32_t bits = std::min<std::uint32_t>(
        (1U << kPartLengthBits) - 1, 8 * (kMostBefore + body - static_cast<std::uint32_t>(reservoirBytes)));
    if (bits < 8 * body + kUnsynthesisedMargin) return false;
    const auto side = frame.subspan(format::kHeaderLength, header.SideInfoLength());
    PutSideBits(side, 0, 8, kMostBefore);
    PutSideBits(side, GranulesAt(header), kPartLengthBits, bits);
    return true;
}

std::optional<format::MpegHeader> SilentFrameHeader(const format::MpegHeader& like, std::size_t bodyBytes) {
    format::MpegHeader header = like;
    header.crc = false;
    header.padding = false;
    // A free-format stream keeps the one length decoders found from its first frame.
    if (header.FreeFormat()) {
        return header.FrameLength() >= BodyStart(header) + bodyBytes ? std::optional(header) : std::nullopt;
    }
    for (std::uint8_t index = 1; index <= 14; ++index) {
        header.bitrateIndex = index;
        if (header.FrameLength() >= BodyStart(header) + bodyBytes) return header;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> BuildSilentFrame(const format::MpegHeader& header, std::span<const std::uint8_t> record,
                                           std::span<const std::uint8_t> reservoir) {
    std::vector<std::uint8_t> frame(header.FrameLength(), 0);
    format::EncodeHeader(header, std::span<std::uint8_t, format::kHeaderLength>(frame.data(), format::kHeaderLength));
    const std::size_t body = BodyStart(header);
    if (body + record.size() + reservoir.size() > frame.size()) return frame;
    // The body no decoder reads holds the fill (kSilentFillUnit): a short
    // piece was otherwise taken for a video stream by a prober as likely as
    // for audio.
    std::copy(record.begin(), record.end(), frame.begin() + static_cast<std::ptrdiff_t>(body));
    const auto fill = std::span(frame).subspan(body + record.size(), frame.size() - body - record.size() -
                                                                          reservoir.size());
    std::fill(fill.begin(), fill.end(), kSilentFiller);
    for (std::size_t at = 0; at + kSilentFillUnit.size() <= fill.size(); at += kSilentFillUnit.size()) {
        std::copy(kSilentFillUnit.begin(), kSilentFillUnit.end(), fill.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::copy(reservoir.begin(), reservoir.end(), frame.end() - static_cast<std::ptrdiff_t>(reservoir.size()));
    return frame;
}

}   // namespace vorlix::frames
