// What the frame layer knows of a Layer III frame past its header: where its
// main data starts, how far back into the frames before it that data
// begins (main_data_begin: the bit reservoir), and the silent frame, whose
// side information is all zero, so that a decoder takes nothing from its
// body but as the reservoir of the frames after it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/mpeg_header.h"

namespace vorlix::frames {

// main_data_begin has 9 bits in MPEG-1, 8 in MPEG-2 and 2.5.
inline constexpr std::uint32_t kMaxMainDataBegin = 511;

// Where the body (the main data slots) starts: after the header, its CRC
// and the side information.
std::uint32_t BodyStart(const format::MpegHeader& header);
// The bytes of main data the frame takes from the bodies before it; 0 for a
// frame too short to hold its side information, and for Layer I and II.
std::uint32_t MainDataBegin(const format::MpegHeader& header, std::span<const std::uint8_t> frame);

// The bits of main data the frame's granules take: their part2_3_length
// summed over granules and channels; 0 where the side information does not
// fit, and for Layer I and II.
std::uint32_t MainDataBits(const format::MpegHeader& header, std::span<const std::uint8_t> frame);

// Whether a decoder that starts at this frame, with no bytes before it,
// synthesises it. One (mpg123) gives the samples of such a frame without
// synthesising it when the frame takes main data from before it and needs
// more bits than its own body holds (measured on mono MPEG-2: it then
// behaves as though one frame fewer had been synthesised before the
// next), and synthesises it otherwise; the other decoder decodes the
// granule as silence. Decoders that start after passing over frames (a
// large encoder delay) take the first frame they decode the same way.
// Where the bits pass the body by less than eight bytes, the decoder went
// either way on the streams measured: empty.
std::optional<bool> SynthesisedAsFirst(const format::MpegHeader& header, std::span<const std::uint8_t> frame);

// Makes a silent frame (BuildSilentFrame) of mono MPEG-2 or 2.5, whose
// reservoir for the next frame is its last reservoirBytes, one that is not
// synthesised as the first frame (SynthesisedAsFirst): its granule takes
// the most bytes it may from before it and more bits than its body holds,
// (by a margin of eight bytes) but ends before the reservoir, so that a
// decoder keeps that whole for the frame after it. What the granule decodes to is of no matter: it lies in
// the samples the piece's delay drops, and its overlap only in the first
// kept frame's, which the delay drops too. False, the frame unchanged,
// for other streams and where the body leaves no room for that.
bool MakeUnsynthesisedFirst(std::span<std::uint8_t> frame, const format::MpegHeader& header,
                            std::size_t reservoirBytes);

// The header of a silent frame like the given one (version, rate, mode) whose
// body holds at least bodyBytes: no CRC, no padding, the lowest bitrate that
// fits (of free format, the stream's length); empty when none does.
std::optional<format::MpegHeader> SilentFrameHeader(const format::MpegHeader& like, std::size_t bodyBytes);
// What fills a silent frame's body between record and reservoir: this unit
// over and over, then kSilentFiller. It starts no frame sync and no start
// code of the video formats a prober looks for (00 00 01), and each unit is
// what a video prober takes for a picture start code (22 bits 00 00 80)
// whose next bits no picture has: such codes count against a video stream.
// A piece of a few frames, which an MP3 prober scores no higher than a video
// stream with a start code or two inside the audio's bytes, is then known
// as audio by a margin.
inline constexpr std::array<std::uint8_t, 8> kSilentFillUnit{0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x55, 0x55};
inline constexpr std::uint8_t kSilentFiller = 0x55;
// The room a silent frame's body keeps for its fill: eight units, against
// up to sixteen start codes in the frames after it.
inline constexpr std::size_t kSilentFillRoom = 8 * kSilentFillUnit.size();
// The silent frame: header, zero side information, record at the body's
// start, reservoir at its end, the fill between.
std::vector<std::uint8_t> BuildSilentFrame(const format::MpegHeader& header, std::span<const std::uint8_t> record,
                                           std::span<const std::uint8_t> reservoir);

}   // namespace vorlix::frames
