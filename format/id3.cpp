#include "format/id3.h"

#include <cstring>

namespace vorlix::format {
namespace {

constexpr std::uint8_t kFooterFlag = 0x10;

std::optional<Id3v2Header> ReadTagEdge(std::span<const std::uint8_t> b, const char* marker, Id3v2Rule rule) {
    if (b.size() < kId3v2HeaderSize || std::memcmp(b.data(), marker, 3) != 0) return std::nullopt;
    if (b[3] == 0xFF || b[4] == 0xFF) return std::nullopt;
    if (rule == Id3v2Rule::Standard && (b[3] < 2 || b[3] > 4)) return std::nullopt;
    Id3v2Header header{b[3], b[4], b[5], 0, false};
    // Four bytes of seven bits each: a set top bit makes it no size at all.
    for (std::size_t i = 6; i < kId3v2HeaderSize; ++i) {
        if (b[i] & 0x80) return std::nullopt;
        header.bodySize = header.bodySize << 7 | b[i];
    }
    const bool flagged = (header.flags & kFooterFlag) != 0;
    header.footer = flagged && (rule == Id3v2Rule::HeaderDisplay || header.version == 4);
    return header;
}

}   // namespace

std::optional<Id3v2Header> ReadId3v2Header(std::span<const std::uint8_t> bytes, Id3v2Rule rule) {
    return ReadTagEdge(bytes, "ID3", rule);
}

std::optional<Id3v2Header> ReadId3v2Footer(std::span<const std::uint8_t> bytes) {
    return ReadTagEdge(bytes, "3DI", Id3v2Rule::Standard);
}

std::uint64_t Id3v2TagSize(std::span<const std::uint8_t> head, Id3v2Rule rule) {
    const auto header = ReadId3v2Header(head, rule);
    return header ? header->TagSize() : 0;
}

bool IsId3v1Marker(std::span<const std::uint8_t> block) {
    return block.size() >= kId3v1MarkerSize && std::memcmp(block.data(), kId3v1Marker, kId3v1MarkerSize) == 0;
}

}   // namespace vorlix::format
