// An ID3v2 tag written again with some frames replaced and every other byte
// of it as it was.
#include <zlib.h>

#include <algorithm>

#include "format/id3.h"
#include "format/id3v2_layout.h"
#include "format/id3v2_tag.h"
#include "text/cp932_text.h"

namespace vorlix::format {
namespace {

using namespace id3v2;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kGrowthPadding = 1024;

void AppendText(Bytes& out, const std::string& utf8, std::uint8_t version, bool terminated) {
    if (version == 4) {
        out.insert(out.end(), utf8.begin(), utf8.end());
        if (terminated) out.push_back(0);
        return;
    }
    // UTF-16 little-endian after its mark, as Windows programs write it.
    const auto unit = [&out](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    unit(0xFEFF);
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t before = at;
        auto next = NextUtf8Character(utf8, at);
        if (!next) at = before + 1;   // a byte that is no character: U+FFFD
        const char32_t c = next.value_or(kReplacementCharacter);
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    if (terminated) out.insert(out.end(), {0, 0});
}

void AppendValues(Bytes& out, const std::vector<std::string>& values, std::uint8_t version) {
    for (std::size_t i = 0; i < values.size(); ++i) AppendText(out, values[i], version, i + 1 < values.size());
}

// A replaced frame as stored: header, the bytes its flags add, the body.
Bytes RenderFrame(const Id3v2FrameRead& frame, std::span<const std::uint8_t> body, std::uint8_t version, bool tagUnsync) {
    Bytes out(frame.id.begin(), frame.id.end());
    if (version == 2) {
        const auto n = static_cast<std::uint32_t>(body.size());
        out.insert(out.end(), {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    Bytes data;
    std::uint8_t format = 0;
    if (frame.group) {
        format = version == 3 ? kV3Grouped : kV4Grouped;
        data.push_back(*frame.group);
    }
    // 2.4 unsynchronises frame by frame: as the tag says, or as this frame was.
    const bool unsync = version == 4 && (tagUnsync || (frame.formatFlags & kV4Unsynchronised));
    if (unsync) {
        format |= kV4Unsynchronised;
        const Bytes u = Unsynchronise(body);
        data.insert(data.end(), u.begin(), u.end());
    } else {
        data.insert(data.end(), body.begin(), body.end());
    }
    if (version == 3) {
        AppendPlain(out, static_cast<std::uint32_t>(data.size()));
    } else {
        AppendSyncsafe(out, static_cast<std::uint32_t>(data.size()));
    }
    out.push_back(frame.statusFlags);
    out.push_back(format);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A tag keeps its body's size when what it holds fits; else it grows, with padding.
std::size_t RewrittenBodySize(std::size_t used, std::size_t oldBody) { return used <= oldBody ? oldBody : used + kGrowthPadding; }

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call; a tag's body is far below.
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// 2.3's extended header written again: its flags as they were, the padding
// size and the CRC of the frames (before unsynchronisation) set.
Bytes ExtendedHeader23(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> frames, std::size_t padding) {
    const bool crc = (plain[4] & kV3ExtendedCrc) != 0;
    Bytes out;
    AppendPlain(out, crc ? 10 : 6);
    out.push_back(plain[4]);
    out.push_back(plain[5]);
    AppendPlain(out, static_cast<std::uint32_t>(padding));
    if (crc) AppendPlain(out, Crc32(frames));
    return out;
}

// Where 2.4's extended header holds its five CRC bytes; nothing without them.
std::optional<std::size_t> Crc24At(std::span<const std::uint8_t> ext) {
    if (ext.size() < 6 || !(ext[5] & kV4ExtendedCrc)) return std::nullopt;
    std::size_t at = 6;
    if (ext[5] & kV4ExtendedUpdate) at += 1 + ext[at];
    if (at + 6 > ext.size() || ext[at] != 5) return std::nullopt;
    return at + 1;
}

}   // namespace

std::vector<std::uint8_t> RenderUnicodeFrameBody(const Id3v2FrameRead& frame, std::uint8_t version,
                                                 const std::string& description, const std::vector<std::string>& values) {
    using K = Id3v2FrameKind;
    Bytes out{static_cast<std::uint8_t>(version == 4 ? 3 : 1)};
    switch (frame.kind) {
    case K::Text:
        AppendValues(out, values, version);
        break;
    case K::UserText:
        AppendText(out, description, version, true);
        AppendValues(out, values, version);
        break;
    case K::Comment:
    case K::Lyrics:
        out.insert(out.end(), frame.language.begin(), frame.language.end());
        AppendText(out, description, version, true);
        AppendText(out, values.empty() ? std::string() : values[0], version, false);
        break;
    case K::Picture:
        out.insert(out.end(), frame.mime.begin(), frame.mime.end());
        if (version != 2) out.push_back(0);
        out.push_back(frame.pictureType);
        AppendText(out, description, version, true);
        out.insert(out.end(), frame.body.begin() + static_cast<std::ptrdiff_t>(frame.pictureOffset), frame.body.end());
        break;
    case K::Other:
        return frame.body;
    }
    return out;
}

std::optional<std::size_t> RewrittenId3v2Size(const Id3v2TagRead& read, std::span<const Id3v2Replacement> replacements) {
    const std::uint8_t version = read.version;
    const bool tagUnsync = (read.flags & kTagUnsynchronised) != 0;
    if (version < 4 && tagUnsync) return std::nullopt;
    if (version == 3 && read.extendedSize != 0) return std::nullopt;
    std::size_t used = read.extendedSize;
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
        const Id3v2FrameRead& frame = read.frames[i];
        const auto replaced = std::find_if(replacements.begin(), replacements.end(), [i](const Id3v2Replacement& r) { return r.frame == i; });
        if (replaced == replacements.end()) {
            used += frame.storedSize;
            continue;
        }
        if (replaced->remove) continue;
        const bool unsync = version == 4 && (tagUnsync || (frame.formatFlags & kV4Unsynchronised));
        if (unsync && frame.unread != 0) return std::nullopt;
        used += RenderFrame(frame, replaced->body, version, tagUnsync).size() + frame.unread;
    }
    const std::size_t bodySize = RewrittenBodySize(used, read.bodySize);
    if (bodySize > kId3v2MaxBodySize) return 0;
    return kId3v2HeaderSize + bodySize + (read.footer ? kId3v2HeaderSize : 0);
}

std::vector<std::uint8_t> EmptyId3v2Tag(std::uint8_t version) { return {'I', 'D', '3', version, 0, 0, 0, 0, 0, 0}; }

std::vector<std::uint8_t> RewriteId3v2Tag(std::span<const std::uint8_t> stored, const Id3v2TagRead& read,
                                          std::span<const Id3v2Replacement> replacements,
                                          std::span<const Id3v2Frame> added) {
    const std::uint8_t version = read.version;
    const bool wholeTagUnsync = version < 4 && (read.flags & kTagUnsynchronised);
    const bool tagUnsync = (read.flags & kTagUnsynchronised) != 0;
    // The frames as stored, and as plain bytes for 2.3's CRC.
    Bytes frames;
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
        const Id3v2FrameRead& frame = read.frames[i];
        const auto replaced = std::find_if(replacements.begin(), replacements.end(), [i](const Id3v2Replacement& r) { return r.frame == i; });
        if (replaced == replacements.end()) {
            const auto bytes = stored.subspan(frame.storedOffset, frame.storedSize);
            frames.insert(frames.end(), bytes.begin(), bytes.end());
            continue;
        }
        if (replaced->remove) continue;
        Bytes frameBytes = RenderFrame(frame, replaced->body, version, tagUnsync);
        if (wholeTagUnsync) frameBytes = Unsynchronise(frameBytes);
        frames.insert(frames.end(), frameBytes.begin(), frameBytes.end());
    }
    for (const Id3v2Frame& frame : added) {
        Id3v2FrameRead plain;
        plain.id = frame.id;
        Bytes frameBytes = RenderFrame(plain, frame.body, version, tagUnsync);
        if (wholeTagUnsync) frameBytes = Unsynchronise(frameBytes);
        frames.insert(frames.end(), frameBytes.begin(), frameBytes.end());
    }
    const auto oldExtended = stored.subspan(kId3v2HeaderSize, read.extendedSize);
    Bytes extended(oldExtended.begin(), oldExtended.end());
    const std::size_t oldBody = read.bodySize;
    // 2.3's extended header may change its size with the CRC flag's bytes;
    // it is written as 6 or 10 plain bytes (unsynchronised with the tag).
    if (version == 3 && !extended.empty()) {
        const Bytes plainExt = wholeTagUnsync ? Resynchronise(extended) : extended;
        const Bytes plainFrames = wholeTagUnsync ? Resynchronise(frames) : frames;
        // The padding is what is left of the body; worked out with the
        // header's own size, then again if the tag must grow.
        Bytes probe = ExtendedHeader23(plainExt, plainFrames, 0);
        if (wholeTagUnsync) probe = Unsynchronise(probe);
        const std::size_t used = probe.size() + frames.size();
        const std::size_t padding = used <= oldBody ? oldBody - used : kGrowthPadding;
        extended = ExtendedHeader23(plainExt, plainFrames, padding);
        if (wholeTagUnsync) extended = Unsynchronise(extended);
    }
    const std::size_t bodySize = RewrittenBodySize(extended.size() + frames.size(), oldBody);
    if (bodySize > kId3v2MaxBodySize) return {};
    Bytes body = std::move(extended);
    const std::size_t framesAt = body.size();
    body.insert(body.end(), frames.begin(), frames.end());
    body.resize(bodySize, 0);
    // 2.4's CRC covers the frames and the padding as stored.
    if (version == 4) {
        if (const auto at = Crc24At(std::span(body).first(framesAt))) {
            const std::uint64_t crc = Crc32(std::span(body).subspan(framesAt));
            for (std::size_t i = 0; i < 5; ++i) body[*at + i] = static_cast<std::uint8_t>(crc >> (7 * (4 - i)) & 0x7F);
        }
    }
    Bytes tag(stored.begin(), stored.begin() + 6);
    AppendSyncsafe(tag, static_cast<std::uint32_t>(bodySize));
    tag.insert(tag.end(), body.begin(), body.end());
    if (read.footer) {
        tag.insert(tag.end(), {'3', 'D', 'I', version, read.revision, read.flags});
        AppendSyncsafe(tag, static_cast<std::uint32_t>(bodySize));
    }
    return tag;
}

}   // namespace vorlix::format
