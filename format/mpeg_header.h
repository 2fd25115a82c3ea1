// The 4-byte header that starts every MPEG audio frame: its bit fields as
// they stand and which of them hold valid values (SplitHeaderBits, the one
// parser), the header they make when all do (ParseHeader), and what follows
// from that: the frame's length in bytes and the samples it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorlix::format {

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

// The header's bit fields as the four bytes hold them, valid or not (bits
// numbered 7, the most significant, to 0).
struct MpegHeaderBits {
    bool sync = false;                  // byte 0 is 0xFF and byte 1's bits 7-5 are set
    std::uint8_t versionCode = 0;       // byte 1, bits 4-3: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    std::uint8_t layerCode = 0;         // byte 1, bits 2-1: 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    std::uint8_t protection = 0;        // byte 1, bit 0: 0 when a CRC follows the header
    std::uint8_t bitrateIndex = 0;      // byte 2, bits 7-4: 0 free format, 15 forbidden
    std::uint8_t sampleRateIndex = 0;   // byte 2, bits 3-2: 3 reserved
    std::uint8_t padding = 0;           // byte 2, bit 1
    std::uint8_t privateBit = 0;        // byte 2, bit 0
    std::uint8_t mode = 0;              // byte 3, bits 7-6: the ChannelMode in its order
    std::uint8_t modeExtension = 0;     // byte 3, bits 5-4
    std::uint8_t copyright = 0;         // byte 3, bit 3
    std::uint8_t original = 0;          // byte 3, bit 2
    std::uint8_t emphasis = 0;          // byte 3, bits 1-0

    bool VersionValid() const { return versionCode != 1; }
    bool LayerValid() const { return layerCode != 0; }
    bool BitrateValid() const { return bitrateIndex >= 1 && bitrateIndex <= 14; }
    bool SampleRateValid() const { return sampleRateIndex < 3; }
};

// Splits four bytes into the header's fields, whatever they hold.
MpegHeaderBits SplitHeaderBits(std::span<const std::uint8_t, kHeaderLength> bytes);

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

}   // namespace vorlix::format
