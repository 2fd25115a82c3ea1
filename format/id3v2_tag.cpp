#include "format/id3v2_tag.h"

#include <algorithm>
#include <cstring>

#include "format/id3.h"

namespace vorlix::format {
namespace {

constexpr std::size_t kFrameHeaderSize = 10;
constexpr std::uint8_t kUtf8Encoding = 3;

// Tag header flags.
constexpr std::uint8_t kTagUnsynchronised = 0x80;
constexpr std::uint8_t kTagExtendedHeader = 0x40;

// Frame format flags (the second flag byte) of version 2.3 and 2.4.
constexpr std::uint8_t kV3Compressed = 0x80;
constexpr std::uint8_t kV3Encrypted = 0x40;
constexpr std::uint8_t kV3Grouped = 0x20;
constexpr std::uint8_t kV4Grouped = 0x40;
constexpr std::uint8_t kV4Compressed = 0x08;
constexpr std::uint8_t kV4Encrypted = 0x04;
constexpr std::uint8_t kV4Unsynchronised = 0x02;
constexpr std::uint8_t kV4DataLength = 0x01;

using Bytes = std::vector<std::uint8_t>;

void AppendSyncsafe(Bytes& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>(value >> shift & 0x7F));
}

std::uint32_t Plain(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint32_t Syncsafe(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0] & 0x7F) << 21 | static_cast<std::uint32_t>(b[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

// FF 00 back to FF: what unsynchronisation put in after every FF.
Bytes Resynchronised(std::span<const std::uint8_t> bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

bool IsFrameIdCharacter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsFrameId(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && std::all_of(b.begin(), b.begin() + 4, IsFrameIdCharacter);
}

// Whether a frame ending at end leaves the tag where another frame, the
// padding or the tag's end begins.
bool EndsCleanly(std::span<const std::uint8_t> frames, std::uint64_t end) {
    if (end == frames.size()) return true;
    if (end > frames.size()) return false;
    const auto rest = frames.subspan(static_cast<std::size_t>(end));
    return rest[0] == 0 || (rest.size() >= kFrameHeaderSize && IsFrameId(rest));
}

std::uint32_t FrameSize(std::span<const std::uint8_t> frames, std::size_t at, std::uint8_t version) {
    const auto raw = frames.subspan(at + 4, 4);
    const std::uint32_t plain = Plain(raw);
    if (version == 3) return plain;
    const bool syncsafe = std::none_of(raw.begin(), raw.end(), [](std::uint8_t b) { return (b & 0x80) != 0; });
    if (!syncsafe) return plain;
    const std::uint32_t size = Syncsafe(raw);
    if (size == plain || EndsCleanly(frames, at + kFrameHeaderSize + std::uint64_t{size})) return size;
    return EndsCleanly(frames, at + kFrameHeaderSize + std::uint64_t{plain}) ? plain : size;
}

// The body of a frame as 2.4 stores it without flags; none when it is
// compressed or encrypted (or its flags announce more bytes than it has).
std::optional<Bytes> PlainBody(std::span<const std::uint8_t> body, std::uint8_t format, std::uint8_t version,
                               bool tagUnsynchronised) {
    if (version == 3) {
        if (format & (kV3Compressed | kV3Encrypted)) return std::nullopt;
        const std::size_t skip = format & kV3Grouped ? 1 : 0;
        if (body.size() < skip) return std::nullopt;
        return Bytes(body.begin() + static_cast<std::ptrdiff_t>(skip), body.end());
    }
    if (format & (kV4Compressed | kV4Encrypted)) return std::nullopt;
    const std::size_t skip = (format & kV4Grouped ? 1 : 0) + (format & kV4DataLength ? 4 : 0);
    if (body.size() < skip) return std::nullopt;
    body = body.subspan(skip);
    if (tagUnsynchronised || (format & kV4Unsynchronised)) return Resynchronised(body);
    return Bytes(body.begin(), body.end());
}

void AppendFrame(Bytes& out, const std::string& id, std::span<const std::uint8_t> body) {
    out.insert(out.end(), id.begin(), id.end());
    AppendSyncsafe(out, static_cast<std::uint32_t>(body.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
}

}   // namespace

std::vector<std::uint8_t> RenderId3v24Tag(const Id3v2Texts& texts, std::span<const Id3v2Frame> frames) {
    Bytes body;
    const std::pair<const char*, const std::string&> textFrames[] = {
        {"TIT2", texts.title}, {"TPE1", texts.artist}, {"TALB", texts.album},
        {"TDRC", texts.date},  {"TRCK", texts.track},  {"TCON", texts.genre},
    };
    for (const auto& [id, text] : textFrames) {
        if (text.empty()) continue;
        Bytes frame{kUtf8Encoding};
        frame.insert(frame.end(), text.begin(), text.end());
        if (body.size() + kFrameHeaderSize + frame.size() > kId3v2MaxBodySize) continue;
        AppendFrame(body, id, frame);
    }
    for (const Id3v2Frame& frame : frames) {
        if (frame.id.size() != 4 || body.size() + kFrameHeaderSize + frame.body.size() > kId3v2MaxBodySize) continue;
        AppendFrame(body, frame.id, frame.body);
    }
    if (body.empty()) return {};
    Bytes tag{'I', 'D', '3', 4, 0, 0};
    AppendSyncsafe(tag, static_cast<std::uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

std::vector<Id3v2Frame> ReadId3v2Pictures(std::span<const std::uint8_t> tag) {
    const auto header = ReadId3v2Header(tag);
    if (!header || (header->version != 3 && header->version != 4)) return {};
    const std::uint8_t version = header->version;
    auto body = tag.subspan(kId3v2HeaderSize, std::min<std::size_t>(header->bodySize, tag.size() - kId3v2HeaderSize));
    // Version 2.3 unsynchronises the whole tag after its header, frame headers included.
    Bytes resynchronised;
    const bool unsynchronised = (header->flags & kTagUnsynchronised) != 0;
    if (version == 3 && unsynchronised) {
        resynchronised = Resynchronised(body);
        body = resynchronised;
    }
    std::size_t at = 0;
    if (header->flags & kTagExtendedHeader) {
        if (body.size() < 4) return {};
        // 2.3 counts the size field out, 2.4 in.
        const std::uint64_t extended = version == 3 ? std::uint64_t{4} + Plain(body) : Syncsafe(body);
        if (extended > body.size()) return {};
        at = static_cast<std::size_t>(extended);
    }
    std::vector<Id3v2Frame> pictures;
    while (at + kFrameHeaderSize <= body.size() && IsFrameId(body.subspan(at))) {
        const std::uint32_t size = FrameSize(body, at, version);
        if (size > body.size() - at - kFrameHeaderSize) break;
        const auto frameBody = body.subspan(at + kFrameHeaderSize, size);
        if (std::memcmp(body.data() + at, "APIC", 4) == 0) {
            auto plain = PlainBody(frameBody, body[at + 9], version, unsynchronised);
            if (plain && !plain->empty()) pictures.push_back({"APIC", std::move(*plain)});
        }
        at += kFrameHeaderSize + size;
    }
    return pictures;
}

PictureRead ReadLeadingPictures(ByteSource& source) {
    PictureRead read;
    std::uint8_t head[kId3v2HeaderSize];
    if (source.Size() < kId3v2HeaderSize) return read;
    if (const FileError error = source.ReadFully(0, head)) {
        read.error = ReadFailure{0, error};
        return read;
    }
    const auto header = ReadId3v2Header(head);
    if (!header || (header->version != 3 && header->version != 4)) return read;
    // A tag announced longer than the file is read as far as the file goes.
    Bytes tag(static_cast<std::size_t>(std::min<std::uint64_t>(header->TagSize(), source.Size())));
    if (const FileError error = source.ReadFully(0, tag)) {
        read.error = ReadFailure{0, error};
        return read;
    }
    read.pictures = ReadId3v2Pictures(tag);
    return read;
}

}   // namespace vorlix::format
