// The sliced CRC-16 of the encoder extension against a bit-by-bit reference,
// and the zero extension that lets a CRC be mended for bytes changed later.
#include "format/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>

#include "format_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;

// One bit a step: polynomial 0x8005 reflected (0xA001), from the given start.
std::uint16_t BitwiseCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
    }
    return crc;
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Every length up to past two steps of the widest fold (256 bytes), from
// starts of every alignment: the table, the 64- and the 256-byte folds and
// each hand-over between them.
TEST(Crc16, EqualsTheBitwiseCrcOnEveryLengthAroundTheSlices) {
    const Bytes bytes = RandomBytes(600, 7);
    for (std::size_t offset = 0; offset < 3; ++offset) {
        for (std::size_t length = 0; length + offset <= bytes.size(); ++length) {
            SCOPED_TRACE(::testing::Message() << length << " bytes from " << offset);
            const std::span<const std::uint8_t> part(bytes.data() + offset, length);
            EXPECT_EQ(Crc16(part), BitwiseCrc16(part));
            EXPECT_EQ(Crc16(part, 0x1D0F), BitwiseCrc16(part, 0x1D0F)) << "from a start of its own";
        }
    }
    const Bytes large = RandomBytes(100003, 11);
    EXPECT_EQ(Crc16(large), BitwiseCrc16(large));
    EXPECT_EQ(Crc16(testing::BytesOf("123456789")), 0xBB3D) << "the check value of this CRC";
}

TEST(Crc16, ContinuesAcrossCallsSplitAnywhere) {
    const Bytes bytes = RandomBytes(77, 3);
    const std::uint16_t whole = Crc16(bytes);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::span<const std::uint8_t> all(bytes);
        EXPECT_EQ(Crc16(all.subspan(cut), Crc16(all.first(cut))), whole);
    }
}

TEST(Crc16AppendZeros, IsTheCrcContinuedOverThatManyZeros) {
    for (const std::uint16_t start : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0x8000}, std::uint16_t{0xBEEF}}) {
        for (const std::uint64_t count : {0u, 1u, 7u, 8u, 1000u}) {
            SCOPED_TRACE(::testing::Message() << "from " << start << ", " << count << " zeros");
            EXPECT_EQ(Crc16AppendZeros(start, count), BitwiseCrc16(Bytes(count, 0), start));
        }
    }
}

// With no start value and no final inversion the CRC is linear: the CRC of a
// message with some bytes changed is the old one and the CRC of the change,
// the change carried to the message's end by the zeros after it.
TEST(Crc16AppendZeros, MendsACrcForBytesChangedAfterTheyWereCounted) {
    const Bytes a = RandomBytes(600, 5);
    const Bytes b = RandomBytes(600, 6);
    Bytes x(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) x[i] = a[i] ^ b[i];
    EXPECT_EQ(Crc16(a) ^ Crc16(b), Crc16(x));

    Bytes changed = a;
    const std::size_t at = 123;
    const Bytes patch{0x12, 0x34, 0x56, 0x78};
    Bytes delta(patch.size());
    for (std::size_t i = 0; i < patch.size(); ++i) {
        delta[i] = changed[at + i] ^ patch[i];
        changed[at + i] = patch[i];
    }
    const std::uint16_t mended = Crc16(a) ^ Crc16AppendZeros(Crc16(delta), a.size() - at - patch.size());
    EXPECT_EQ(mended, Crc16(changed));
}

}   // namespace
}   // namespace vorlix::format
