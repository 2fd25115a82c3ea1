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
