#include "format/mpeg_header.h"

namespace vorlix::format {
namespace {

// kb/s by bitrate index 1-14 (0 is free format, 15 is reserved).
constexpr std::uint16_t kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 Layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1 Layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1 Layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2/2.5 Layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // MPEG-2/2.5 Layer II, III
};

constexpr std::uint32_t kSampleRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

int BitrateRow(MpegVersion version, Layer layer) {
    if (version == MpegVersion::Mpeg1) return static_cast<int>(layer);
    return layer == Layer::I ? 3 : 4;
}

}   // namespace

std::uint32_t MpegHeader::BitrateKbps() const {
    if (FreeFormat()) {
        // length = bitrate / 8 * samples / rate, for every layer
        const std::uint64_t scaled = std::uint64_t{freeLength} * 8 * SampleRate();
        const std::uint64_t perKbps = std::uint64_t{SamplesPerFrame()} * 1000;
        return static_cast<std::uint32_t>((scaled + perKbps / 2) / perKbps);
    }
    return kBitrates[BitrateRow(version, layer)][bitrateIndex - 1];
}

std::uint32_t MpegHeader::SampleRate() const { return kSampleRates[static_cast<int>(version)][sampleRateIndex]; }

std::uint32_t MpegHeader::SamplesPerFrame() const {
    switch (layer) {
    case Layer::I:
        return 384;
    case Layer::II:
        return 1152;
    case Layer::III:
        return version == MpegVersion::Mpeg1 ? 1152 : 576;
    }
    return 1152;
}

std::uint32_t MpegHeader::FrameLength() const {
    // A padding slot is four bytes in Layer I, one in II and III.
    if (FreeFormat()) return freeLength + (padding ? (layer == Layer::I ? 4 : 1) : 0);
    const std::uint32_t bitrate = BitrateKbps() * 1000;
    const std::uint32_t rate = SampleRate();
    if (layer == Layer::I) return (12 * bitrate / rate + (padding ? 1 : 0)) * 4;
    const std::uint32_t factor = SamplesPerFrame() / 8;
    return factor * bitrate / rate + (padding ? 1 : 0);
}

std::uint32_t MpegHeader::SideInfoLength() const {
    const bool mono = mode == ChannelMode::Mono;
    if (version == MpegVersion::Mpeg1) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

bool MpegHeader::SameStream(const MpegHeader& other) const {
    return version == other.version && layer == other.layer && sampleRateIndex == other.sampleRateIndex &&
           FreeFormat() == other.FreeFormat() && freeLength == other.freeLength;
}

MpegHeaderBits SplitHeaderBits(std::span<const std::uint8_t, kHeaderLength> bytes) {
    MpegHeaderBits bits;
    bits.sync = bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
    bits.versionCode = (bytes[1] >> 3) & 3;
    bits.layerCode = (bytes[1] >> 1) & 3;
    bits.protection = bytes[1] & 1;
    bits.bitrateIndex = bytes[2] >> 4;
    bits.sampleRateIndex = (bytes[2] >> 2) & 3;
    bits.padding = (bytes[2] >> 1) & 1;
    bits.privateBit = bytes[2] & 1;
    bits.mode = bytes[3] >> 6;
    bits.modeExtension = (bytes[3] >> 4) & 3;
    bits.copyright = (bytes[3] >> 3) & 1;
    bits.original = (bytes[3] >> 2) & 1;
    bits.emphasis = bytes[3] & 3;
    return bits;
}

namespace {

// A header valid in every field but the bitrate, which is free format's 0
// when freeFormat, else an index of the table.
std::optional<MpegHeader> Parse(std::span<const std::uint8_t> bytes, bool freeFormat) {
    if (bytes.size() < kHeaderLength) return std::nullopt;
    const MpegHeaderBits bits = SplitHeaderBits(bytes.first<kHeaderLength>());
    const bool bitrateFits = freeFormat ? bits.bitrateIndex == 0 : bits.BitrateValid();
    if (!bits.sync || !bits.VersionValid() || !bits.LayerValid() || !bitrateFits || !bits.SampleRateValid()) {
        return std::nullopt;
    }
    MpegHeader header;
    header.version = bits.versionCode == 3   ? MpegVersion::Mpeg1
                     : bits.versionCode == 2 ? MpegVersion::Mpeg2
                                             : MpegVersion::Mpeg25;
    header.layer = bits.layerCode == 3 ? Layer::I : bits.layerCode == 2 ? Layer::II : Layer::III;
    header.crc = bits.protection == 0;
    header.bitrateIndex = bits.bitrateIndex;
    header.sampleRateIndex = bits.sampleRateIndex;
    header.padding = bits.padding != 0;
    header.mode = static_cast<ChannelMode>(bits.mode);
    header.modeExtension = bits.modeExtension;
    header.copyright = bits.copyright != 0;
    header.original = bits.original != 0;
    header.emphasis = bits.emphasis;
    return header;
}

}   // namespace

std::optional<MpegHeader> ParseHeader(std::span<const std::uint8_t> bytes) { return Parse(bytes, false); }

std::optional<MpegHeader> ParseFreeFormatHeader(std::span<const std::uint8_t> bytes) { return Parse(bytes, true); }

void EncodeHeader(const MpegHeader& header, std::span<std::uint8_t, kHeaderLength> out) {
    const int versionBits = header.version == MpegVersion::Mpeg1 ? 3 : header.version == MpegVersion::Mpeg2 ? 2 : 0;
    const int layerBits = 3 - static_cast<int>(header.layer);
    out[0] = 0xFF;
    out[1] = static_cast<std::uint8_t>(0xE0 | versionBits << 3 | layerBits << 1 | (header.crc ? 0 : 1));
    out[2] =
        static_cast<std::uint8_t>(header.bitrateIndex << 4 | header.sampleRateIndex << 2 | (header.padding ? 2 : 0));
    out[3] = static_cast<std::uint8_t>(static_cast<int>(header.mode) << 6 | (header.modeExtension & 3) << 4 |
                                       (header.copyright ? 8 : 0) | (header.original ? 4 : 0) | (header.emphasis & 3));
}

std::uint8_t BitrateIndexOf(MpegVersion version, Layer layer, std::uint32_t kbps) {
    const auto& row = kBitrates[BitrateRow(version, layer)];
    for (int i = 0; i < 14; ++i) {
        if (row[i] == kbps) return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}

const char* VersionName(MpegVersion version) {
    switch (version) {
    case MpegVersion::Mpeg1:
        return "MPEG-1";
    case MpegVersion::Mpeg2:
        return "MPEG-2";
    case MpegVersion::Mpeg25:
        return "MPEG-2.5";
    }
    return "?";
}

const char* LayerName(Layer layer) {
    switch (layer) {
    case Layer::I:
        return "I";
    case Layer::II:
        return "II";
    case Layer::III:
        return "III";
    }
    return "?";
}

const char* ModeName(ChannelMode mode) {
    switch (mode) {
    case ChannelMode::Stereo:
        return "stereo";
    case ChannelMode::JointStereo:
        return "joint stereo";
    case ChannelMode::DualChannel:
        return "dual channel";
    case ChannelMode::Mono:
        return "mono";
    }
    return "?";
}

}   // namespace vorlix::format
