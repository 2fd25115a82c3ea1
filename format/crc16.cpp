#include "format/crc16.h"

#include <array>

namespace vorlix::format {
namespace {

constexpr std::uint16_t kPolynomial = 0xA001;   // 0x8005, reflected

using Tables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr Tables MakeTables() {
    Tables t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ kPolynomial) : crc >> 1;
        t[0][byte] = crc;
    }
    // t[k][b]: the CRC of byte b followed by k zero bytes.
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint16_t prev = t[k - 1][byte];
            t[k][byte] = static_cast<std::uint16_t>(prev >> 8 ^ t[0][prev & 0xFF]);
        }
    }
    return t;
}

constexpr Tables kTables = MakeTables();

// A linear map of 16-bit CRC states over GF(2), one column per bit.
using Matrix = std::array<std::uint16_t, 16>;

std::uint16_t Apply(const Matrix& m, std::uint16_t v) {
    std::uint16_t out = 0;
    for (int bit = 0; v != 0; ++bit, v >>= 1) {
        if (v & 1) out ^= m[bit];
    }
    return out;
}

Matrix Compose(const Matrix& a, const Matrix& b) {   // a after b
    Matrix out{};
    for (int bit = 0; bit < 16; ++bit) out[bit] = Apply(a, b[bit]);
    return out;
}

}   // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 16; n -= 16, p += 16) {
        const std::uint16_t low = static_cast<std::uint16_t>(crc ^ (p[0] | p[1] << 8));
        crc = static_cast<std::uint16_t>(
            kTables[15][low & 0xFF] ^ kTables[14][low >> 8] ^ kTables[13][p[2]] ^ kTables[12][p[3]] ^
            kTables[11][p[4]] ^ kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^
            kTables[6][p[9]] ^ kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^ kTables[2][p[13]] ^
            kTables[1][p[14]] ^ kTables[0][p[15]]);
    }
    for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>(crc >> 8 ^ kTables[0][(crc ^ *p) & 0xFF]);
    return crc;
}

std::uint16_t Crc16AppendZeros(std::uint16_t crc, std::uint64_t count) {
    // The map of one zero byte, squared for each bit of count.
    Matrix step{};
    for (int bit = 0; bit < 16; ++bit) {
        const auto v = static_cast<std::uint16_t>(1u << bit);
        step[bit] = static_cast<std::uint16_t>(v >> 8 ^ kTables[0][v & 0xFF]);
    }
    for (; count != 0; count >>= 1) {
        if (count & 1) crc = Apply(step, crc);
        step = Compose(step, step);
    }
    return crc;
}

}   // namespace vorlix::format
