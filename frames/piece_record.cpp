#include "frames/piece_record.h"

#include <algorithm>
#include <cstring>

#include "format/crc16.h"

namespace vorlix::frames {
namespace {

// A mark and a layout version, then the fields big-endian, then a CRC of
// all that: a body that merely starts with the mark is no record. Every byte
// after the mark is stored XOR kMask: the high bytes of the numbers, mostly
// zero, would otherwise make runs of zeros that a prober takes for start
// codes of a video stream, so that a short piece was not known as audio.
constexpr std::uint8_t kMask = 0x55;
constexpr char kMark[] = "vorlix\x01";   // 7 bytes and the version
constexpr std::size_t kMarkLength = 8;

class Writer {
public:
    explicit Writer(std::uint8_t* p) : p_(p) {}
    void Put(std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) *p_++ = static_cast<std::uint8_t>(value >> (8 * i));
    }

private:
    std::uint8_t* p_;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* p) : p_(p) {}
    std::uint64_t Get(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | *p_++;
        return value;
    }

private:
    const std::uint8_t* p_;
};

}   // namespace

std::array<std::uint8_t, kPieceRecordSize> RenderPieceRecord(const PieceRecord& r) {
    std::array<std::uint8_t, kPieceRecordSize> out{};
    std::memcpy(out.data(), kMark, kMarkLength);
    Writer w(out.data() + kMarkLength);
    w.Put(r.sourceFrames, 8);
    w.Put(static_cast<std::uint32_t>(r.sourceDelay), 4);
    w.Put(r.sourcePadding, 4);
    w.Put(r.firstFrame, 8);
    w.Put(r.keptFrames, 8);
    w.Put(r.silentFrames, 1);
    w.Put(r.startSample, 8);
    w.Put(r.endSample, 8);
    w.Put(r.sourceMark, 2);
    w.Put(r.sourceFramesClaimed ? 1 : 0, 1);
    const std::uint16_t crc = format::Crc16(std::span(out.data(), kPieceRecordSize - 2));
    Writer(out.data() + kPieceRecordSize - 2).Put(crc, 2);
    for (std::size_t i = kMarkLength; i < kPieceRecordSize; ++i) out[i] ^= kMask;
    return out;
}

std::optional<PieceRecord> ParsePieceRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPieceRecordSize || std::memcmp(bytes.data(), kMark, kMarkLength) != 0) return std::nullopt;
    std::array<std::uint8_t, kPieceRecordSize> plain{};
    std::copy_n(bytes.begin(), kPieceRecordSize, plain.begin());
    for (std::size_t i = kMarkLength; i < kPieceRecordSize; ++i) plain[i] ^= kMask;
    bytes = plain;
    if (format::Crc16(bytes.first(kPieceRecordSize - 2)) !=
        Reader(bytes.data() + kPieceRecordSize - 2).Get(2)) {
        return std::nullopt;
    }
    // The bytes no field takes are zero, as written: a record reads back as it was.
    constexpr std::size_t kFieldsEnd = kMarkLength + 8 + 4 + 4 + 8 + 8 + 1 + 8 + 8 + 2 + 1;
    for (std::size_t i = kFieldsEnd; i < kPieceRecordSize - 2; ++i) {
        if (bytes[i] != 0) return std::nullopt;
    }
    Reader r(bytes.data() + kMarkLength);
    PieceRecord record;
    record.sourceFrames = r.Get(8);
    record.sourceDelay = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.Get(4)));
    record.sourcePadding = static_cast<std::uint32_t>(r.Get(4));
    record.firstFrame = r.Get(8);
    record.keptFrames = r.Get(8);
    record.silentFrames = static_cast<std::uint8_t>(r.Get(1));
    record.startSample = r.Get(8);
    record.endSample = r.Get(8);
    record.sourceMark = static_cast<std::uint16_t>(r.Get(2));
    const std::uint64_t claimed = r.Get(1);
    if (claimed > 1) return std::nullopt;
    record.sourceFramesClaimed = claimed == 1;
    return record;
}

}   // namespace vorlix::frames
