// The 4-byte header that starts every MPEG audio frame, decoded into its
// fields, and what follows from them: the frame's length in bytes and the
// samples it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorlix::frames {

enum class MpegVersion : std::uint8_t { Mpeg1, Mpeg2, Mpeg25 };
enum class Layer : std::uint8_t { I, II, III };
enum class ChannelMode : std::uint8_t { Stereo, JointStereo, DualChannel, Mono };

struct MpegHeader {
    MpegVersion version = MpegVersion::Mpeg1;
    Layer layer = Layer::III;
    bool crc = false;                   // a 16-bit CRC follows the header
    std::uint8_t bitrateIndex = 0;      // 1-14; 0 is free format
    std::uint8_t sampleRateIndex = 0;   // 0-2
    bool padding = false;
    ChannelMode mode = ChannelMode::Stereo;
    std::uint8_t modeExtension = 0;
    bool copyright = false;
    bool original = false;
    std::uint8_t emphasis = 0;
    // Free format: the frame's length without its padding, which no field
    // gives. Decoders take it from the first frame's distance to the next
    // header of its stream and hold it for the whole stream.
    std::uint32_t freeLength = 0;

    bool FreeFormat() const { return bitrateIndex == 0; }

    // Of free format, the rate its length gives, rounded.
    std::uint32_t BitrateKbps() const;
    std::uint32_t SampleRate() const;
    std::uint32_t SamplesPerFrame() const;
    // Header, side information and data, padding included.
    std::uint32_t FrameLength() const;
    // Bytes between the header (and its CRC) and the main data in Layer III:
    // where an information frame keeps its tag.
    std::uint32_t SideInfoLength() const;

    // Whether two headers can belong to one stream: a frame's successor
    // keeps the version, the layer and the sample rate, and in free format
    // the length.
    bool SameStream(const MpegHeader& other) const;
};

inline constexpr std::size_t kHeaderLength = 4;
// The longest frame any valid header describes (Layer II, 160 kb/s, 8 kHz,
// padded), and the longest free-format frame looked for: an encoder's
// highest free rate, 640 kb/s at 32 kHz, gives 2 880 bytes.
inline constexpr std::size_t kMaxFrameLength = 2881;

// The header at the start of bytes, when the four bytes are a valid one:
// sync, version and layer not reserved, bitrate index 1-14, sample-rate index 0-2.
std::optional<MpegHeader> ParseHeader(std::span<const std::uint8_t> bytes);
// A free-format header (bitrate index 0, the rest valid as above), its
// freeLength still 0: only the frames around it tell it.
std::optional<MpegHeader> ParseFreeFormatHeader(std::span<const std::uint8_t> bytes);
// The four bytes of a header.
void EncodeHeader(const MpegHeader& header, std::span<std::uint8_t, kHeaderLength> out);

// The bitrate index of the given rate for a version and layer; 0 when the
// table has no such rate.
std::uint8_t BitrateIndexOf(MpegVersion version, Layer layer, std::uint32_t kbps);

const char* VersionName(MpegVersion version);   // "MPEG-1", "MPEG-2", "MPEG-2.5"
const char* LayerName(Layer layer);             // "I", "II", "III"
const char* ModeName(ChannelMode mode);         // "stereo", "joint stereo", "dual channel", "mono"

}   // namespace vorlix::frames
