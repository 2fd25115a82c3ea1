// The one ID3v2 reader: every version, every layout, damaged tags read as
// far as they go.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "format/id3.h"
#include "format/id3v2_layout.h"
#include "format/id3v2_tag.h"
#include "text/cp932_text.h"

namespace vorlix::format {
namespace {

using namespace id3v2;
using Bytes = std::vector<std::uint8_t>;

// No frame inflates to more than this, whatever its header says: deflate
// gives at most 1032 bytes a byte, and a frame claiming more is damaged.
constexpr std::size_t kMaxInflateRatio = 1032;
constexpr std::size_t kMaxInflated = std::size_t{64} << 20;

bool IsFrameIdCharacter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsFrameId(std::span<const std::uint8_t> b, std::size_t length) {
    return b.size() >= length && std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length), IsFrameIdCharacter);
}

// Whether a frame ending at end leaves the tag where another frame, the
// padding or the tag's end begins.
bool EndsCleanly(std::span<const std::uint8_t> frames, std::uint64_t end) {
    if (end == frames.size()) return true;
    if (end > frames.size()) return false;
    const auto rest = frames.subspan(static_cast<std::size_t>(end));
    return rest[0] == 0 || (rest.size() >= kFrameHeaderSize && IsFrameId(rest, 4));
}

// 2.4 sizes are syncsafe, but some writers store them plain: a size that
// cannot be syncsafe, or whose syncsafe reading leads to no frame where the
// plain one does, is read plain. raw: the four size bytes of a 2.3 or 2.4
// frame header; endsCleanly(size): whether a frame of that size ends cleanly.
template <typename EndsCleanlyAt>
std::uint32_t ChosenFrameSize(std::span<const std::uint8_t> raw, std::uint8_t version, const EndsCleanlyAt& endsCleanly) {
    const std::uint32_t plain = Plain(raw);
    if (version == 3) return plain;
    const bool syncsafe = std::none_of(raw.begin(), raw.end(), [](std::uint8_t b) { return (b & 0x80) != 0; });
    if (!syncsafe) return plain;
    const std::uint32_t size = Syncsafe(raw);
    if (size == plain || endsCleanly(size)) return size;
    return endsCleanly(plain) ? plain : size;
}

std::uint32_t FrameSize(std::span<const std::uint8_t> frames, std::size_t at, std::uint8_t version) {
    if (version == 2) return static_cast<std::uint32_t>(frames[at + 3]) << 16 | frames[at + 4] << 8 | frames[at + 5];
    return ChosenFrameSize(frames.subspan(at + 4, 4), version,
                           [&](std::uint32_t size) { return EndsCleanly(frames, at + kFrameHeaderSize + std::uint64_t{size}); });
}

// The tag's body with the whole tag's unsynchronisation undone, and for
// every byte of it where it lies in the stored body (one more entry for the
// end), so that a frame's stored bytes can be copied as they were.
struct PlainBody {
    Bytes bytes;
    std::vector<std::size_t> storedAt;
};

PlainBody ResynchroniseMapped(std::span<const std::uint8_t> stored) {
    PlainBody body;
    body.bytes.reserve(stored.size());
    body.storedAt.reserve(stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        body.bytes.push_back(stored[i]);
        body.storedAt.push_back(i);
        if (stored[i] == 0xFF && i + 1 < stored.size() && stored[i + 1] == 0x00) ++i;
    }
    body.storedAt.push_back(stored.size());
    return body;
}

// Inflates a zlib stream; expected is the size the frame announces (0:
// none). Nothing when the stream is damaged or inflates past the limit.
std::optional<Bytes> Inflate(std::span<const std::uint8_t> in, std::size_t expected) {
    const std::size_t limit = std::min(kMaxInflated, in.size() * kMaxInflateRatio + 64);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    Bytes out(std::min(std::max<std::size_t>(expected, 256), limit));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == out.size()) {
            if (out.size() >= limit) break;
            out.resize(std::min(out.size() * 2, limit));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;   // the stream ends early
    }
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

std::size_t UnitSize(Id3v2Encoding encoding) {
    return encoding == Id3v2Encoding::Utf16 || encoding == Id3v2Encoding::Utf16Be ? 2 : 1;
}

// Where the text that starts at from ends: its terminator (a zero byte, or
// two at an even distance in UTF-16), or the end of the bytes.
std::size_t TerminatorAt(std::span<const std::uint8_t> b, std::size_t from, Id3v2Encoding encoding) {
    if (UnitSize(encoding) == 1) {
        const auto zero = std::find(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), 0);
        return static_cast<std::size_t>(zero - b.begin());
    }
    for (std::size_t at = from; at + 1 < b.size(); at += 2) {
        if (b[at] == 0 && b[at + 1] == 0) return at;
    }
    return b.size();
}

Id3v2Text TextOf(std::span<const std::uint8_t> b, std::size_t from, std::size_t to, Id3v2Encoding encoding) {
    return {encoding, std::string(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to))};
}

// One terminated text from at, at moved past its terminator; false when it has none.
bool TakeTerminated(std::span<const std::uint8_t> b, std::size_t& at, Id3v2Encoding encoding, Id3v2Text& text) {
    const std::size_t end = TerminatorAt(b, at, encoding);
    text = TextOf(b, at, end, encoding);
    if (end == b.size()) {
        at = b.size();
        return false;
    }
    at = end + UnitSize(encoding);
    return true;
}

// The values of a text frame after its encoding byte: texts between
// terminators. A terminator at the very end ends the last value and makes
// no empty one; a missing one is no fault (many writers leave it out).
std::vector<Id3v2Text> Values(std::span<const std::uint8_t> b, std::size_t at, Id3v2Encoding encoding) {
    std::vector<Id3v2Text> values;
    while (at < b.size()) {
        Id3v2Text value;
        TakeTerminated(b, at, encoding, value);
        values.push_back(std::move(value));
    }
    if (values.empty()) values.push_back({encoding, {}});
    return values;
}

Id3v2FrameKind KindOf(const std::string& id, std::uint8_t version) {
    const bool v2 = version == 2;
    if (id == (v2 ? "TXX" : "TXXX")) return Id3v2FrameKind::UserText;
    if (id[0] == 'T') return Id3v2FrameKind::Text;
    if (id == (v2 ? "COM" : "COMM")) return Id3v2FrameKind::Comment;
    if (id == (v2 ? "ULT" : "USLT")) return Id3v2FrameKind::Lyrics;
    if (id == (v2 ? "PIC" : "APIC")) return Id3v2FrameKind::Picture;
    return Id3v2FrameKind::Other;
}

// The fields of a frame of a known kind, from its readable body.
void ReadFields(Id3v2FrameRead& frame, std::uint8_t version, std::vector<std::string>& faults) {
    if (frame.kind == Id3v2FrameKind::Other) return;
    const std::span<const std::uint8_t> b = frame.body;
    const auto fault = [&](const std::string& what) {
        faults.push_back("frame " + frame.id + " " + what);
        frame.kind = Id3v2FrameKind::Other;
    };
    if (b.empty()) return fault("is empty");
    if (b[0] > 3) return fault("declares text encoding " + std::to_string(b[0]) + ", which no version defines");
    const auto encoding = static_cast<Id3v2Encoding>(b[0]);
    std::size_t at = 1;
    switch (frame.kind) {
    case Id3v2FrameKind::Text:
        frame.values = Values(b, at, encoding);
        return;
    case Id3v2FrameKind::UserText:
        if (!TakeTerminated(b, at, encoding, frame.description)) faults.push_back("frame " + frame.id + ": its description has no terminator");
        frame.values = Values(b, at, encoding);
        return;
    case Id3v2FrameKind::Comment:
    case Id3v2FrameKind::Lyrics: {
        if (b.size() < 4) return fault("is shorter than its language");
        frame.language.assign(b.begin() + 1, b.begin() + 4);
        at = 4;
        if (!TakeTerminated(b, at, encoding, frame.description)) faults.push_back("frame " + frame.id + ": its description has no terminator");
        // One text to the end; a terminator there is no part of it.
        std::size_t end = b.size();
        const std::size_t unit = UnitSize(encoding);
        if (end - at >= unit && std::all_of(b.end() - static_cast<std::ptrdiff_t>(unit), b.end(), [](std::uint8_t c) { return c == 0; })) end -= unit;
        frame.values = {TextOf(b, std::min(at, end), end, encoding)};
        return;
    }
    case Id3v2FrameKind::Picture: {
        if (version == 2) {
            if (b.size() < 5) return fault("is shorter than its image format and type");
            frame.mime.assign(b.begin() + 1, b.begin() + 4);
            at = 4;
        } else {
            Id3v2Text mime;
            if (!TakeTerminated(b, at, Id3v2Encoding::Latin1, mime) || at >= b.size()) return fault("ends inside its MIME type");
            frame.mime = mime.bytes;
        }
        frame.pictureType = b[at++];
        if (!TakeTerminated(b, at, encoding, frame.description)) return fault("ends inside its description");
        frame.pictureOffset = at;
        return;
    }
    case Id3v2FrameKind::Other:
        return;
    }
}

// The content of a frame of 2.3 or 2.4 from its stored body: the bytes its
// flags add taken off, unsynchronisation undone, inflated.
void ReadContent(Id3v2FrameRead& frame, std::span<const std::uint8_t> raw, std::uint8_t version, bool tagUnsynchronised,
                 std::vector<std::string>& faults) {
    const std::uint8_t f = frame.formatFlags;
    const auto fail = [&](const std::string& what) {
        faults.push_back("frame " + frame.id + " " + what);
        frame.readable = false;
        frame.body.clear();
    };
    std::size_t skip = 0;
    std::size_t announced = 0;   // the inflated size the frame gives
    bool unsynchronised = false;
    if (version == 3) {
        frame.compressed = (f & kV3Compressed) != 0;
        frame.encrypted = (f & kV3Encrypted) != 0;
        if (frame.compressed) {
            if (raw.size() < 4) return fail("is shorter than its inflated size");
            announced = Plain(raw);
            skip = 4;
        }
        if (frame.encrypted) ++skip;
        if (f & kV3Grouped) {
            if (raw.size() <= skip) return fail("is shorter than its group byte");
            frame.group = raw[skip++];
        }
    } else {
        frame.compressed = (f & kV4Compressed) != 0;
        frame.encrypted = (f & kV4Encrypted) != 0;
        unsynchronised = tagUnsynchronised || (f & kV4Unsynchronised) != 0;
        if (f & kV4Grouped) {
            if (raw.empty()) return fail("is shorter than its group byte");
            frame.group = raw[skip++];
        }
        if (frame.encrypted) ++skip;
        if (f & kV4DataLength) {
            if (raw.size() < skip + 4) return fail("is shorter than its data length");
            announced = Syncsafe(raw.subspan(skip));
            skip += 4;
        }
    }
    if (raw.size() < skip) return fail("is shorter than the bytes its flags add");
    if (frame.encrypted) {
        frame.readable = false;   // no fault: the method is the writer's own
        return;
    }
    const auto data = raw.subspan(skip);
    frame.body = unsynchronised ? Resynchronise(data) : Bytes(data.begin(), data.end());
    if (!frame.compressed) return;
    auto inflated = Inflate(frame.body, announced);
    if (!inflated) return fail("is compressed but does not inflate");
    if (announced != 0 && inflated->size() != announced) {
        faults.push_back("frame " + frame.id + " inflates to " + std::to_string(inflated->size()) + " bytes, not the " +
                         std::to_string(announced) + " it announces");
    }
    frame.body = std::move(*inflated);
}

// The content and the fields of a frame whose id, kind and place are set,
// from its header (plain bytes) and its stored body.
void ReadFrame(Id3v2FrameRead& frame, std::span<const std::uint8_t> header, std::span<const std::uint8_t> raw, std::uint8_t version,
               bool tagUnsynchronised, std::vector<std::string>& faults) {
    if (version == 2) {
        frame.body.assign(raw.begin(), raw.end());
    } else {
        frame.statusFlags = header[8];
        frame.formatFlags = header[9];
        ReadContent(frame, raw, version, tagUnsynchronised, faults);
    }
    if (frame.readable) ReadFields(frame, version, faults);
}

// The extended header at the body's start (plain bytes): its size, or a fault.
std::optional<std::size_t> ReadExtendedHeader(std::span<const std::uint8_t> b, Id3v2TagRead& read) {
    const auto fault = [&](const char* what) {
        read.faults.push_back(std::string("the extended header ") + what);
        return std::nullopt;
    };
    if (b.size() < 6) return fault("runs past the tag's end");
    if (read.version == 3) {
        // The size counts itself out: 6, or 10 with a CRC.
        const std::uint64_t size = std::uint64_t{4} + Plain(b);
        if (size < 10 || size > b.size()) return fault("has a size that does not fit the tag");
        if ((b[4] & kV3ExtendedCrc) && size >= 14) read.crc = Plain(b.subspan(10));
        return static_cast<std::size_t>(size);
    }
    // 2.4: the size counts itself in; then the number of flag bytes (1), the
    // flags, and for each flag set, in order, a length byte and its data.
    const std::uint32_t size = Syncsafe(b);
    if (size < 6 || size > b.size()) return fault("has a size that does not fit the tag");
    std::size_t at = 6;
    for (const std::uint8_t flag : {kV4ExtendedUpdate, kV4ExtendedCrc, kV4ExtendedRestrictions}) {
        if (!(b[5] & flag)) continue;
        if (at >= size) return fault("ends inside its flags' data");
        const std::size_t length = b[at];
        if (at + 1 + length > size) return fault("ends inside its flags' data");
        if (flag == kV4ExtendedCrc && length == 5) {
            // 35 bits in five bytes of seven.
            std::uint64_t crc = 0;
            for (std::size_t i = 1; i <= 5; ++i) crc = crc << 7 | (b[at + i] & 0x7F);
            read.crc = static_cast<std::uint32_t>(crc);
        }
        at += 1 + length;
    }
    return size;
}

}   // namespace

const char* Id3v2EncodingName(Id3v2Encoding encoding) {
    switch (encoding) {
    case Id3v2Encoding::Latin1: return "latin1";
    case Id3v2Encoding::Utf16: return "utf16";
    case Id3v2Encoding::Utf16Be: return "utf16be";
    case Id3v2Encoding::Utf8: return "utf8";
    }
    return "latin1";
}

const char* Id3v2PictureTypeName(std::uint8_t type) {
    static constexpr const char* kNames[] = {
        "other",         "file icon",          "other file icon",   "front cover",        "back cover",
        "leaflet page",  "media",              "lead artist",       "artist",             "conductor",
        "band",          "composer",           "lyricist",          "recording location", "during recording",
        "during performance", "video screen capture", "a bright coloured fish", "illustration", "band logotype",
        "publisher logotype",
    };
    return type < std::size(kNames) ? kNames[type] : "other";
}

std::vector<std::uint8_t> Unsynchronise(std::span<const std::uint8_t> bytes) {
    Bytes out;
    out.reserve(bytes.size() + bytes.size() / 64);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && (i + 1 == bytes.size() || bytes[i + 1] >= 0xE0 || bytes[i + 1] == 0)) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> Resynchronise(std::span<const std::uint8_t> bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

Id3v2Decoded DecodeId3v2Text(const Id3v2Text& text) {
    Id3v2Decoded out;
    const std::string& b = text.bytes;
    switch (text.encoding) {
    case Id3v2Encoding::Latin1:
        for (const char c : b) AppendUtf8(out.utf8, static_cast<unsigned char>(c));
        return out;
    case Id3v2Encoding::Utf8:
        for (std::size_t at = 0; at < b.size();) {
            const auto c = NextUtf8Character(b, at);
            if (c) {
                AppendUtf8(out.utf8, *c);
                continue;
            }
            AppendUtf8(out.utf8, kReplacementCharacter);
            out.exact = false;
            ++at;
        }
        return out;
    case Id3v2Encoding::Utf16:
    case Id3v2Encoding::Utf16Be:
        break;
    }
    const auto unit = [&b](std::size_t at) { return static_cast<unsigned char>(b[at]); };
    std::size_t at = 0;
    bool bigEndian = text.encoding == Id3v2Encoding::Utf16Be;
    if (b.size() >= 2 && unit(0) == 0xFF && unit(1) == 0xFE) {
        bigEndian = false, at = 2;
    } else if (b.size() >= 2 && unit(0) == 0xFE && unit(1) == 0xFF) {
        bigEndian = true, at = 2;
    } else if (text.encoding == Id3v2Encoding::Utf16) {
        // No mark: Latin letters put their zero byte first in big-endian.
        std::size_t evenZeros = 0, oddZeros = 0;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) evenZeros += unit(i) == 0, oddZeros += unit(i + 1) == 0;
        bigEndian = evenZeros > oddZeros;
    }
    const auto code = [&](std::size_t i) -> char32_t {
        return bigEndian ? unit(i) << 8 | unit(i + 1) : unit(i + 1) << 8 | unit(i);
    };
    for (; at + 1 < b.size(); at += 2) {
        const char32_t c = code(at);
        if (c >= 0xD800 && c <= 0xDBFF && at + 3 < b.size()) {
            const char32_t low = code(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out.utf8, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out.utf8, kReplacementCharacter);
            out.exact = false;
            continue;
        }
        AppendUtf8(out.utf8, c);
    }
    if (at < b.size()) {   // an odd last byte
        AppendUtf8(out.utf8, kReplacementCharacter);
        out.exact = false;
    }
    return out;
}

std::optional<Id3v2TagRead> ReadId3v2Tag(std::span<const std::uint8_t> tag) {
    const auto header = ReadId3v2Header(tag);
    if (!header) return std::nullopt;
    Id3v2TagRead read;
    read.version = header->version;
    read.revision = header->revision;
    read.flags = header->flags;
    read.bodySize = header->bodySize;
    read.footer = header->footer;
    read.storedSize = static_cast<std::size_t>(std::min<std::uint64_t>(header->TagSize(), tag.size()));
    if (header->TagSize() > tag.size()) {
        read.faults.push_back("the tag announces " + std::to_string(header->TagSize()) + " bytes; " +
                              std::to_string(tag.size()) + " are there");
    }
    read.framesEnd = kId3v2HeaderSize;
    const std::uint8_t version = header->version;
    if (version == 2 && (header->flags & kTagExtendedHeader)) {
        read.faults.push_back("the 2.2 tag is compressed as a whole, by a scheme no version defines");
        return read;
    }
    const auto stored = tag.subspan(kId3v2HeaderSize, std::min<std::size_t>(header->bodySize, tag.size() - kId3v2HeaderSize));
    // 2.2 and 2.3 unsynchronise the whole tag after its header, frame
    // headers included; 2.4 each frame on its own.
    const bool wholeTag = (header->flags & kTagUnsynchronised) && version < 4;
    PlainBody plain;
    if (wholeTag) plain = ResynchroniseMapped(stored);
    const std::span<const std::uint8_t> body = wholeTag ? std::span<const std::uint8_t>(plain.bytes) : stored;
    const auto storedAt = [&](std::size_t at) { return kId3v2HeaderSize + (wholeTag ? plain.storedAt[at] : at); };

    std::size_t at = 0;
    if (version > 2 && (header->flags & kTagExtendedHeader)) {
        const auto extended = ReadExtendedHeader(body, read);
        if (!extended) return read;
        at = *extended;
        read.extendedSize = storedAt(at) - kId3v2HeaderSize;
    }
    const std::size_t idLength = version == 2 ? 3 : 4;
    const std::size_t headerSize = version == 2 ? kFrameHeaderSize22 : kFrameHeaderSize;
    const bool tagUnsynchronised = (header->flags & kTagUnsynchronised) != 0;
    while (at + headerSize <= body.size() && body[at] != 0) {
        if (!IsFrameId(body.subspan(at), idLength)) {
            read.faults.push_back("the bytes at " + std::to_string(storedAt(at)) + " are no frame header");
            break;
        }
        Id3v2FrameRead frame;
        frame.id.assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + idLength));
        const std::uint32_t size = FrameSize(body, at, version);
        if (size > body.size() - at - headerSize) {
            read.faults.push_back("frame " + frame.id + " runs past the tag's end");
            break;
        }
        frame.kind = KindOf(frame.id, version);
        frame.storedOffset = storedAt(at);
        frame.storedSize = storedAt(at + headerSize + size) - frame.storedOffset;
        ReadFrame(frame, body.subspan(at, headerSize), body.subspan(at + headerSize, size), version, tagUnsynchronised, read.faults);
        read.frames.push_back(std::move(frame));
        at += headerSize + size;
    }
    if (at < body.size() && at + headerSize > body.size() && body[at] != 0) {
        read.faults.push_back("the bytes at " + std::to_string(storedAt(at)) + " are too few for a frame header");
    }
    read.framesEnd = storedAt(std::min(at, body.size()));
    return read;
}

namespace {

// A frame up to this size is read whole; of a larger one, this much of its
// start (a picture's MIME type, type and description). The tag's first
// bytes are read as one span of this size too: its header and the frames
// that lead it.
constexpr std::size_t kFrameHead = 4096;

// Spans of a tag's bytes, read as they are asked for and never the whole
// tag: the head once, the other spans each into one buffer, the last of
// them kept (a frame's end is looked at, then read again as the next
// frame's header). A span stays valid until the next call.
class TagSpans {
public:
    TagSpans(ByteSource& source, std::uint64_t offset, std::size_t size) : source_(source), offset_(offset), size_(size) {}

    // [from, from + count) of the tag, clamped to it; nothing when a read failed (Error()).
    std::optional<std::span<const std::uint8_t>> At(std::size_t from, std::size_t count) {
        if (error_) return std::nullopt;
        from = std::min(from, size_);
        count = std::min(count, size_ - from);
        if (!headRead_) {
            head_.resize(std::min(kFrameHead, size_));
            if ((error_ = source_.ReadFully(offset_, head_))) return std::nullopt;
            headRead_ = true;
        }
        if (from + count <= head_.size()) return std::span<const std::uint8_t>(head_).subspan(from, count);
        if (from >= spanFrom_ && from + count <= spanFrom_ + span_.size()) {
            return std::span<const std::uint8_t>(span_).subspan(from - spanFrom_, count);
        }
        // What the head holds is taken from it; only the rest is read.
        span_.resize(count);
        spanFrom_ = from;
        const std::size_t held = from < head_.size() ? head_.size() - from : 0;
        std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(from), held, span_.begin());
        if ((error_ = source_.ReadFully(offset_ + from + held, std::span(span_).subspan(held)))) {
            span_.clear();
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(span_);
    }
    // What the head, once read, holds of the tag from from on.
    std::span<const std::uint8_t> Held(std::size_t from) const {
        return from < head_.size() ? std::span<const std::uint8_t>(head_).subspan(from) : std::span<const std::uint8_t>();
    }
    FileError Error() const { return error_; }

private:
    ByteSource& source_;
    std::uint64_t offset_;
    std::size_t size_;
    Bytes head_;
    bool headRead_ = false;
    Bytes span_;
    std::size_t spanFrom_ = 0;
    FileError error_;
};

bool IsTextBearing(const std::string& id) { return id[0] == 'T' || id == "COMM" || id == "USLT"; }

// Whether a picture's head holds its description's end: the encoding, the
// MIME type and its terminator, the type, the description and its terminator.
bool PictureHeadHoldsDescription(std::span<const std::uint8_t> head) {
    if (head.empty() || head[0] > 3) return false;
    const std::size_t mimeEnd = TerminatorAt(head, 1, Id3v2Encoding::Latin1);
    if (mimeEnd + 2 >= head.size()) return false;
    return TerminatorAt(head, mimeEnd + 2, static_cast<Id3v2Encoding>(head[0])) + UnitSize(static_cast<Id3v2Encoding>(head[0])) <= head.size();
}

}   // namespace

std::optional<Id3v2TextsRead> ReadId3v2TagTexts(ByteSource& source, std::uint64_t offset, std::size_t size,
                                                std::size_t smallest) {
    // A small tag is read in one call: a skip saves nothing there.
    if (size < smallest || size < kId3v2HeaderSize) return std::nullopt;
    TagSpans spans(source, offset, size);
    Id3v2TextsRead result;
    const auto failed = [&]() -> std::optional<Id3v2TextsRead> {
        result.error = spans.Error();
        return result;
    };
    const auto headerBytes = spans.At(0, kId3v2HeaderSize);
    if (!headerBytes) return failed();
    const auto header = ReadId3v2Header(*headerBytes);
    // Only the layouts whose frames are found from their headers alone: the
    // rest is left to the whole reader.
    if (!header || header->version < 3 || header->flags != 0 || header->TagSize() != size) return std::nullopt;
    const std::uint8_t version = header->version;
    Id3v2TagRead& read = result.tag;
    read.version = version;
    read.revision = header->revision;
    read.bodySize = header->bodySize;
    read.storedSize = size;
    // Offsets in the body, as the whole reader takes them.
    const std::size_t end = header->bodySize;
    std::size_t at = 0;
    while (at + kFrameHeaderSize <= end) {
        const auto headerSpan = spans.At(kId3v2HeaderSize + at, kFrameHeaderSize);
        if (!headerSpan) return failed();
        std::array<std::uint8_t, kFrameHeaderSize> frameHeader{};
        std::copy(headerSpan->begin(), headerSpan->end(), frameHeader.begin());
        if (frameHeader[0] == 0) break;   // the padding
        if (!IsFrameId(frameHeader, 4) || frameHeader[9] != 0) return std::nullopt;
        // Where a frame of the size would end: at the end, at the padding or
        // at another frame header; the whole reader's rule, on the bytes there.
        bool readFailed = false;
        const auto endsCleanly = [&](std::uint32_t candidate) {
            const std::uint64_t next = at + kFrameHeaderSize + std::uint64_t{candidate};
            if (next == end) return true;
            if (next > end) return false;
            const auto rest = spans.At(kId3v2HeaderSize + static_cast<std::size_t>(next), kFrameHeaderSize);
            if (!rest) {
                readFailed = true;
                return false;
            }
            return (*rest)[0] == 0 || (rest->size() >= kFrameHeaderSize && IsFrameId(*rest, 4));
        };
        const std::uint32_t frameSize = ChosenFrameSize(std::span(frameHeader).subspan(4, 4), version, endsCleanly);
        if (readFailed) return failed();
        const std::size_t bodyAt = at + kFrameHeaderSize;
        if (frameSize > end - bodyAt) return std::nullopt;
        Id3v2FrameRead frame;
        frame.id.assign(frameHeader.begin(), frameHeader.begin() + 4);
        frame.kind = KindOf(frame.id, version);
        frame.storedOffset = kId3v2HeaderSize + at;
        frame.storedSize = kFrameHeaderSize + frameSize;
        // A large picture is read to the end of its description (what the
        // head holds of it already, when that holds the description), a
        // large frame of another kind not at all; their other bytes stay unread.
        std::size_t count = frameSize;
        if (frameSize > kFrameHead && !IsTextBearing(frame.id)) count = frame.kind == Id3v2FrameKind::Picture ? kFrameHead : 0;
        if (count == kFrameHead) {
            const auto held = spans.Held(kId3v2HeaderSize + bodyAt);
            if (PictureHeadHoldsDescription(held)) count = held.size();
        }
        auto raw = spans.At(kId3v2HeaderSize + bodyAt, count);
        if (!raw) return failed();
        if (count < frameSize && frame.kind == Id3v2FrameKind::Picture && !PictureHeadHoldsDescription(*raw)) {
            count = frameSize;
            if (!(raw = spans.At(kId3v2HeaderSize + bodyAt, count))) return failed();
        }
        ReadFrame(frame, frameHeader, *raw, version, false, read.faults);
        frame.unread = frameSize - count;
        read.frames.push_back(std::move(frame));
        at = bodyAt + frameSize;
    }
    // Too few bytes for a frame header, but no padding: the whole reader names the fault.
    if (at < end && at + kFrameHeaderSize > end) {
        const auto rest = spans.At(kId3v2HeaderSize + at, 1);
        if (!rest) return failed();
        if ((*rest)[0] != 0) return std::nullopt;
    }
    if (!read.faults.empty()) return std::nullopt;
    read.framesEnd = kId3v2HeaderSize + std::min(at, end);
    return result;
}

}   // namespace vorlix::format
