// The CRC-16 of the encoder extension of an information frame (its music
// CRC and its tag CRC): polynomial 0x8005 with its bits reflected, from 0,
// no final inversion. Sixteen bytes a step through sliced tables, so that
// the music CRC of a large piece costs little beside copying it.
#pragma once

#include <cstdint>
#include <span>

namespace vorlix::format {

// The CRC of bytes, continuing from crc (the CRC of what came before them).
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// The CRC of a message with count zero bytes appended, given the message's
// CRC (in logarithmic time): with it a CRC can be corrected for bytes that
// change after they were counted, as CRC(a XOR b) = CRC(a) XOR CRC(b) for
// messages of one length.
std::uint16_t Crc16AppendZeros(std::uint16_t crc, std::uint64_t count);

}   // namespace vorlix::format
