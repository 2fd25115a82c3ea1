#include "format/info_frame.h"

#include <algorithm>
#include <cstring>

#include "format/crc16.h"

namespace vorlix::format {
namespace {

constexpr std::size_t kExtensionSize = kEncoderExtensionSize;
constexpr std::size_t kEncoderLength = kEncoderNameLength;
constexpr std::size_t kTagCrcAt = 34;   // within the extension

std::uint32_t BigEndian32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

void PutBigEndian32(std::uint8_t* b, std::uint32_t value) {
    b[0] = static_cast<std::uint8_t>(value >> 24);
    b[1] = static_cast<std::uint8_t>(value >> 16);
    b[2] = static_cast<std::uint8_t>(value >> 8);
    b[3] = static_cast<std::uint8_t>(value);
}

std::uint16_t BigEndian16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

// An extension begins with an encoder's name: a letter, then printable
// characters. A frame whose fields are followed by zeros (an information
// frame written without one) has none.
bool NamesAnEncoder(const std::uint8_t* name) {
    const auto letter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    for (std::size_t i = 1; i < 4; ++i) {
        if (name[i] < 0x20 || name[i] > 0x7E) return false;
    }
    return true;
}

std::optional<EncoderExtension> ReadExtension(std::span<const std::uint8_t> frame, std::size_t at) {
    if (at + kExtensionSize > frame.size() || !NamesAnEncoder(frame.data() + at)) return std::nullopt;
    const std::uint8_t* p = frame.data() + at;
    EncoderExtension extension;
    std::memcpy(extension.stored.data(), p, kExtensionSize);
    std::size_t nameLength = kEncoderLength;
    while (nameLength > 0 && p[nameLength - 1] == 0) --nameLength;
    extension.encoder.assign(reinterpret_cast<const char*>(p), nameLength);
    extension.revision = p[9] >> 4;
    extension.vbrMethod = p[9] & 0x0F;
    // Two 12-bit numbers in three bytes.
    extension.encoderDelay = static_cast<std::uint16_t>(p[21] << 4 | p[22] >> 4);
    extension.padding = static_cast<std::uint16_t>((p[22] & 0x0F) << 8 | p[23]);
    extension.musicLength = BigEndian32(p + 28);
    extension.musicCrc = BigEndian16(p + 32);
    extension.tagCrc = BigEndian16(p + kTagCrcAt);
    extension.tagCrcMatches = ExtensionCrc16(frame.first(at + kTagCrcAt)) == extension.tagCrc;
    return extension;
}

std::optional<InfoFrameTag> ReadTagAt(std::span<const std::uint8_t> frame, std::size_t at) {
    if (at + 8 > frame.size()) return std::nullopt;
    const std::uint8_t* p = frame.data() + at;
    const bool xing = std::memcmp(p, "Xing", 4) == 0;
    if (!xing && std::memcmp(p, "Info", 4) != 0) return std::nullopt;
    InfoFrameTag tag;
    tag.variableBitrate = xing;
    const std::uint32_t flags = BigEndian32(p + 4);
    std::size_t next = at + 8;
    auto take32 = [&](std::uint32_t flag, std::optional<std::uint32_t>& field) {
        if (!(flags & flag) || next + 4 > frame.size()) return;
        field = BigEndian32(frame.data() + next);
        next += 4;
    };
    take32(kInfoFramesFlag, tag.frames);
    take32(kInfoBytesFlag, tag.bytes);
    if ((flags & kInfoTocFlag) && next + 100 <= frame.size()) {
        InfoToc toc;
        std::memcpy(toc.data(), frame.data() + next, toc.size());
        tag.toc = toc;
        next += 100;
    }
    take32(kInfoQualityFlag, tag.quality);
    // The extension follows the fields the flags announce.
    tag.extension = ReadExtension(frame, next);
    return tag;
}

}   // namespace

std::optional<InfoFrameTag> ReadInfoFrameTag(std::span<const std::uint8_t> frame, std::size_t sideInfoEnd) {
    if (auto tag = ReadTagAt(frame, sideInfoEnd)) return tag;
    return ReadTagAt(frame, sideInfoEnd + 2);
}

std::optional<InfoFrameTag> ReadVbriTag(std::span<const std::uint8_t> frame) {
    // The tag, version, delay, quality, bytes, frames and the table's four sizes.
    constexpr std::size_t kFixedFields = 4 + 2 + 2 + 2 + 4 + 4 + 4 * 2;
    if (frame.size() < kVbriTagAt + kFixedFields) return std::nullopt;
    const std::uint8_t* p = frame.data() + kVbriTagAt;
    if (std::memcmp(p, "VBRI", 4) != 0) return std::nullopt;
    InfoFrameTag tag;
    tag.vbri = true;
    tag.variableBitrate = true;
    tag.bytes = BigEndian32(p + 10);
    tag.frames = BigEndian32(p + 14);
    return tag;
}

const char* InfoFrameKind(const InfoFrameTag& tag) {
    if (tag.vbri) return "VBRI";
    return tag.variableBitrate ? "Xing" : "Info";
}

std::uint32_t InfoFrameByteCount(std::uint64_t musicBytes, std::uint64_t trailingTags) {
    const std::uint64_t count = trailingTags > (musicBytes >> 4) ? musicBytes + trailingTags : musicBytes;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
}

bool DecodersHonour(const std::string& encoder) {
    for (const char* prefix : kHonouredEncoders) {
        if (encoder.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::uint32_t DecodedPadding(std::uint32_t padding, std::uint64_t frames, std::optional<std::uint32_t> claimed,
                             std::uint32_t samplesPerFrame) {
    std::int64_t dropped = padding;
    if (claimed && *claimed > frames) dropped -= static_cast<std::int64_t>(*claimed - frames) * samplesPerFrame;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(dropped, kDecoderDelay));
}

std::uint16_t ExtensionCrc16(std::span<const std::uint8_t> bytes) { return Crc16(bytes); }

std::size_t InfoFrameTagLength(const InfoFrameTag& tag) {
    return 8 + (tag.frames ? 4 : 0) + (tag.bytes ? 4 : 0) + (tag.toc ? 100 : 0) + (tag.quality ? 4 : 0) +
           (tag.extension ? kExtensionSize : 0);
}

void RenderInfoFrameTag(const InfoFrameTag& tag, std::span<std::uint8_t> frame, std::size_t sideInfoEnd) {
    std::uint8_t* p = frame.data() + sideInfoEnd;
    std::memcpy(p, tag.variableBitrate ? "Xing" : "Info", 4);
    const std::uint32_t flags = (tag.frames ? kInfoFramesFlag : 0) | (tag.bytes ? kInfoBytesFlag : 0) |
                                (tag.toc ? kInfoTocFlag : 0) | (tag.quality ? kInfoQualityFlag : 0);
    PutBigEndian32(p + 4, flags);
    p += 8;
    for (const auto* field : {&tag.frames, &tag.bytes}) {
        if (!*field) continue;
        PutBigEndian32(p, **field);
        p += 4;
    }
    if (tag.toc) {
        std::memcpy(p, tag.toc->data(), tag.toc->size());
        p += tag.toc->size();
    }
    if (tag.quality) {
        PutBigEndian32(p, *tag.quality);
        p += 4;
    }
    if (!tag.extension) return;
    const EncoderExtension& e = *tag.extension;
    std::memcpy(p, e.stored.data(), kExtensionSize);
    std::memset(p, 0, kEncoderLength);
    std::memcpy(p, e.encoder.data(), std::min(e.encoder.size(), kEncoderLength));
    p[9] = static_cast<std::uint8_t>(e.revision << 4 | (e.vbrMethod & 0x0F));
    // Two 12-bit numbers in three bytes.
    p[21] = static_cast<std::uint8_t>(e.encoderDelay >> 4);
    p[22] = static_cast<std::uint8_t>((e.encoderDelay & 0x0F) << 4 | (e.padding >> 8 & 0x0F));
    p[23] = static_cast<std::uint8_t>(e.padding);
    PutBigEndian32(p + 28, e.musicLength);
    p[32] = static_cast<std::uint8_t>(e.musicCrc >> 8);
    p[33] = static_cast<std::uint8_t>(e.musicCrc);
    const std::size_t crcAt = static_cast<std::size_t>(p - frame.data()) + kTagCrcAt;
    const std::uint16_t crc = Crc16(frame.first(crcAt));
    p[kTagCrcAt] = static_cast<std::uint8_t>(crc >> 8);
    p[kTagCrcAt + 1] = static_cast<std::uint8_t>(crc);
}

}   // namespace vorlix::format
