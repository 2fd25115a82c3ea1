#include "format/crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

std::uint16_t TableCrc(const std::uint8_t* p, std::size_t n, std::uint16_t crc);

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes a step. The 16-bit CRC is that of
// a reflected 32-bit engine whose polynomial is this one times x^16 (the
// state never reaches the upper half), so the folding of 128-bit blocks
// works with constants x^e mod (P x^16): a block of the high-degree half H
// and the low half L moves d bits on as H x^(d+32) + L x^(d-32), the
// products of reflected numbers falling 32 bits short. The last block is
// then taken through the tables.
constexpr std::uint64_t kPolynomialTimesX16 = 0x180050000ull;

constexpr std::uint64_t FoldConstant(unsigned exponent) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= kPolynomialTimesX16;
    }
    // Reflected over 33 bits: the coefficient of x^d at bit 32 - d.
    std::uint64_t reflected = 0;
    for (unsigned d = 0; d < 32; ++d) {
        if (r >> d & 1) reflected |= std::uint64_t{1} << (32 - d);
    }
    return reflected;
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds the 64 bytes at head (crc taken in with them), then the n at p.
__attribute__((target("pclmul,sse2"))) std::uint16_t FoldedCrc(const std::uint8_t* head, std::uint16_t crc,
                                                                 const std::uint8_t* p, std::size_t n) {
    static const __m128i k512 = _mm_set_epi64x(static_cast<long long>(FoldConstant(512 - 32)),
                                               static_cast<long long>(FoldConstant(512 + 32)));
    static const __m128i k128 = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 - 32)),
                                               static_cast<long long>(FoldConstant(128 + 32)));
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(head), _mm_cvtsi32_si128(crc));
    __m128i x1 = load(head + 16);
    __m128i x2 = load(head + 32);
    __m128i x3 = load(head + 48);
    for (; n >= 64; n -= 64, p += 64) {
        x0 = Fold(x0, k512, load(p));
        x1 = Fold(x1, k512, load(p + 16));
        x2 = Fold(x2, k512, load(p + 32));
        x3 = Fold(x3, k512, load(p + 48));
    }
    x1 = Fold(x0, k128, x1);
    x2 = Fold(x1, k128, x2);
    x3 = Fold(x2, k128, x3);
    for (; n >= 16; n -= 16, p += 16) x3 = Fold(x3, k128, load(p));
    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x3);
    return TableCrc(p, n, TableCrc(last, sizeof last, 0));
}

bool HasCarrylessMultiply() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return has;
}

// The same folds on four 512-bit registers, 256 bytes a step, where the
// processor multiplies four lanes at once: the sixteen 128-bit lanes are
// then folded into the four of FoldedCrc, which takes the rest. The music
// CRC of a frame operation runs over every byte it copies, so this is what
// keeps the operation at the speed of a plain copy.
// Each 128-bit lane holds the pair of constants a fold by that many bits takes.
constexpr std::array<long long, 8> FoldLanes(unsigned bits) {
    const auto high = static_cast<long long>(FoldConstant(bits - 32));
    const auto low = static_cast<long long>(FoldConstant(bits + 32));
    return {low, high, low, high, low, high, low, high};
}
constexpr std::array<long long, 8> kFold2048 = FoldLanes(2048);
constexpr std::array<long long, 8> kFold512 = FoldLanes(512);

// Internal and inlined: the warning of an ABI change for 512-bit
// arguments does not concern it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
__attribute__((target("vpclmulqdq,avx512f"))) inline __m512i Fold4(__m512i x, __m512i k, __m512i next) {
    const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(high, low, next, 0x96);   // the three XORed
}
#pragma GCC diagnostic pop

__attribute__((target("vpclmulqdq,avx512f,pclmul,sse2"))) std::uint16_t WideFoldedCrc(const std::uint8_t* p,
                                                                                       std::size_t n,
                                                                                       std::uint16_t crc) {
    const __m512i k2048 = _mm512_loadu_si512(kFold2048.data());
    const __m512i k512 = _mm512_loadu_si512(kFold512.data());
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_maskz_set1_epi32(1, crc));
    __m512i z1 = _mm512_loadu_si512(p + 64);
    __m512i z2 = _mm512_loadu_si512(p + 128);
    __m512i z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; n -= 256, p += 256) {
        z0 = Fold4(z0, k2048, _mm512_loadu_si512(p));
        z1 = Fold4(z1, k2048, _mm512_loadu_si512(p + 64));
        z2 = Fold4(z2, k2048, _mm512_loadu_si512(p + 128));
        z3 = Fold4(z3, k2048, _mm512_loadu_si512(p + 192));
    }
    z1 = Fold4(z0, k512, z1);
    z2 = Fold4(z1, k512, z2);
    z3 = Fold4(z2, k512, z3);
    // The 64 bytes left in z3 stand where FoldedCrc's first four blocks do.
    alignas(64) std::uint8_t state[64];
    _mm512_store_si512(state, z3);
    return FoldedCrc(state, 0, p, n);
}

bool HasWideCarrylessMultiply() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#endif

std::uint16_t TableCrc(const std::uint8_t* p, std::size_t n, std::uint16_t crc) {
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

}   // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
#if defined(__x86_64__)
    if (bytes.size() >= 256 && HasWideCarrylessMultiply()) return WideFoldedCrc(bytes.data(), bytes.size(), crc);
    if (bytes.size() >= 64 && HasCarrylessMultiply()) {
        return FoldedCrc(bytes.data(), crc, bytes.data() + 64, bytes.size() - 64);
    }
#endif
    return TableCrc(bytes.data(), bytes.size(), crc);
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
