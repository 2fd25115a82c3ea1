// What the frame layer knows of a Layer III frame past its header: where its
// main data starts, how far back into the frames before it that data
// begins (main_data_begin: the bit reservoir), and the silent frame, whose
// side information is all zero, so that a decoder takes nothing from its
// body but as the reservoir of the frames after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frames/mpeg_header.h"

namespace vorlix::frames {

// main_data_begin has 9 bits in MPEG-1, 8 in MPEG-2 and 2.5.
inline constexpr std::uint32_t kMaxMainDataBegin = 511;

// Where the body (the main data slots) starts: after the header, its CRC
// and the side information.
std::uint32_t BodyStart(const MpegHeader& header);
// The bytes of main data the frame takes from the bodies before it; 0 for a
// frame too short to hold its side information, and for Layer I and II.
std::uint32_t MainDataBegin(const MpegHeader& header, std::span<const std::uint8_t> frame);

// The header of a silent frame like the given one (version, rate, mode) whose
// body holds at least bodyBytes: no CRC, no padding, the lowest bitrate that
// fits (of free format, the stream's length); empty when none does.
std::optional<MpegHeader> SilentFrameHeader(const MpegHeader& like, std::size_t bodyBytes);
// The byte of a silent frame's body that holds neither record nor reservoir.
inline constexpr std::uint8_t kSilentFiller = 0x55;
// The silent frame: header, zero side information, record at the body's
// start, reservoir at its end, kSilentFiller between.
std::vector<std::uint8_t> BuildSilentFrame(const MpegHeader& header, std::span<const std::uint8_t> record,
                                           std::span<const std::uint8_t> reservoir);

}   // namespace vorlix::frames
