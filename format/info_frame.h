// The information frame of Layer III streams: a frame of silence that
// carries, after the side information, the tag "Xing" (variable bitrate) or
// "Info" (constant bitrate), a flag word and, as the flags say, the number of
// audio frames, the number of bytes, a 100-entry table of contents (entry i:
// where i percent of the duration starts, in 256ths of the bytes) and a
// quality figure. All numbers are big-endian. An encoder may follow these
// fields with a 36-byte extension of its own: a nine-character encoder name,
// the encoder delay and padding in samples, the length of the music and two
// CRC-16s, one of the music and one of the frame up to the CRC itself.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace vorlix::format {

using InfoToc = std::array<std::uint8_t, 100>;

// The flag word: which fields follow it, in this order.
inline constexpr std::uint32_t kInfoFramesFlag = 1;
inline constexpr std::uint32_t kInfoBytesFlag = 2;
inline constexpr std::uint32_t kInfoTocFlag = 4;
inline constexpr std::uint32_t kInfoQualityFlag = 8;

inline constexpr std::size_t kEncoderExtensionSize = 36;
inline constexpr std::size_t kEncoderNameLength = 9;

struct EncoderExtension {
    // The extension as stored; the fields below are read from it, and a
    // rendering starts from it, so that the bytes no field names (lowpass,
    // gains, flags, presets) pass through.
    std::array<std::uint8_t, kEncoderExtensionSize> stored{};
    std::string encoder;             // up to nine characters, NULs at the end left off
    std::uint8_t revision = 0;       // the high half of the byte after the name
    std::uint8_t vbrMethod = 0;      // its low half
    std::uint16_t encoderDelay = 0;  // samples the decoder drops at the start
    std::uint16_t padding = 0;       // samples it drops at the end
    std::uint32_t musicLength = 0;   // bytes from the information frame's start to the music's end
    std::uint16_t musicCrc = 0;
    std::uint16_t tagCrc = 0;
    bool tagCrcMatches = false;   // tagCrc is the CRC of the frame's bytes before it
};

struct InfoFrameTag {
    bool variableBitrate = false;   // "Xing" rather than "Info"
    // A VBRI tag rather than either: its frame and byte counts are read, its
    // table (of another layout), quality and delay are not, and it has no
    // extension.
    bool vbri = false;
    std::optional<std::uint32_t> frames;
    std::optional<std::uint32_t> bytes;
    std::optional<InfoToc> toc;
    std::optional<std::uint32_t> quality;
    std::optional<EncoderExtension> extension;
};

// What decoders make of the extension: they drop delay + kDecoderDelay
// samples at the start (their own delay counted), and honour delay and
// padding only after encoder names of these prefixes; both fields have 12
// bits. A stream without an extension decodes untrimmed, which the
// extension's terms put as a delay of -kDecoderDelay and a padding of
// kDecoderDelay.
inline constexpr std::int32_t kDecoderDelay = 529;
inline constexpr std::int32_t kMaxExtensionField = 4095;
inline constexpr const char* kHonouredEncoders[] = {"LAME", "Lavf", "Lavc"};
bool DecodersHonour(const std::string& encoder);

// The samples decoders leave off at the end of a stream of `frames` frames
// of samplesPerFrame whose extension states padding and whose information
// frame claims `claimed` frames (measured, both decoders alike). They drop
// what lies from claimed * samplesPerFrame - padding + kDecoderDelay of
// their output on, an output that runs kDecoderDelay behind the encoder's
// samples: so at least kDecoderDelay are left off however small the padding
// (the frames do not hold them), and a stream of fewer frames than claimed
// keeps the padding the missing frames would have held. A claim of fewer
// frames than there are is not followed: the padding goes at the real end.
std::uint32_t DecodedPadding(std::uint32_t padding, std::uint64_t frames, std::optional<std::uint32_t> claimed,
                             std::uint32_t samplesPerFrame);

// Reads the tag of a frame whose bytes start at its header, given where its
// side information ends; empty when it carries none. The tag is looked for
// there and, for a frame with a CRC after its header, two bytes on.
std::optional<InfoFrameTag> ReadInfoFrameTag(std::span<const std::uint8_t> frame, std::size_t sideInfoEnd);

// The other encoders' information frame: the tag "VBRI" 32 bytes after the
// header whatever the mode, then a version, a delay, a quality figure, the
// number of bytes and of frames (16, 16, 16, 32 and 32 bits) and the size of
// its table of contents. Decoders that know it take the frame for no audio
// and trim nothing by its delay; one that does not decodes it as a frame of
// silence (its side information is zero). Empty when the frame has none.
inline constexpr std::size_t kVbriTagAt = 36;
std::optional<InfoFrameTag> ReadVbriTag(std::span<const std::uint8_t> frame);

// Whether a frame whose bytes start at its header has "Xing", "Info" or
// "VBRI" where the two readers above look for them: false means neither finds
// a tag, so that a walk over every frame reads the tags of none but those
// few. Four bytes compared at each place, no field read.
inline bool HasInfoFrameMarker(std::span<const std::uint8_t> frame, std::size_t sideInfoEnd) {
    const auto wordAt = [&](std::size_t at, std::uint32_t& word) {
        if (at + 4 > frame.size()) return false;
        std::memcpy(&word, frame.data() + at, 4);
        return true;
    };
    const auto tag = [](const char (&text)[5]) {
        std::uint32_t word;
        std::memcpy(&word, text, 4);
        return word;
    };
    std::uint32_t word = 0;
    for (const std::size_t at : {sideInfoEnd, sideInfoEnd + 2}) {
        if (wordAt(at, word) && (word == tag("Xing") || word == tag("Info"))) return true;
    }
    return wordAt(kVbriTagAt, word) && word == tag("VBRI");
}

// "Xing", "Info" or "VBRI": the tag the frame carries.
const char* InfoFrameKind(const InfoFrameTag& tag);

// The byte count an information frame gives for musicBytes of frames (its
// own included) followed by trailingTags bytes of tags: the music's, as
// encoders write it, unless the tags exceed a sixteenth of it. ffmpeg takes
// a file longer than the count by more than that for streams concatenated
// and drops the frame count, and with it the trim at the end: a short piece
// with the source's tags after it would decode with its padding.
std::uint32_t InfoFrameByteCount(std::uint64_t musicBytes, std::uint64_t trailingTags);

// The CRC-16 the extension's fields hold (polynomial 0x8005, bits reflected, from 0).
std::uint16_t ExtensionCrc16(std::span<const std::uint8_t> bytes);

// The bytes the tag takes: the fields the tag has, and the extension when it has one.
std::size_t InfoFrameTagLength(const InfoFrameTag& tag);
// Writes the tag into frame at sideInfoEnd (frame starts at its header and
// must hold InfoFrameTagLength more bytes there). The extension is written
// from its stored bytes with the named fields over them (the encoder name,
// revision and method, delay and padding, music length and CRC), and its tag
// CRC is that of the frame's bytes before it.
void RenderInfoFrameTag(const InfoFrameTag& tag, std::span<std::uint8_t> frame, std::size_t sideInfoEnd);

}   // namespace vorlix::format
