#include "stream/frame_header.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "base/byte_source.h"
#include "format/id3.h"
#include "format/mpeg_header.h"
#include "format/sync_pair.h"

namespace vorlix {
namespace {

constexpr std::size_t kScanBlockSize = 64 * 1024;

// The search of FindFirstSync on an open file; -1 when a read failed
// (error says why).
std::int64_t FindFirstSyncIn(InputFile& file, FileError& error) {
    std::uint8_t head[format::kId3v2HeaderSize] = {};
    const ReadResult headRead = file.ReadAt(0, head);
    if ((error = headRead.error)) return -1;
    // A tag that claims more than the file holds leaves nothing to search.
    const std::uint64_t tagSize = format::Id3v2TagSize({head, headRead.count}, format::Id3v2Rule::HeaderDisplay);
    std::int64_t count = static_cast<std::int64_t>(std::min<std::uint64_t>(tagSize, file.Size()));

    const auto block = std::make_unique<std::uint8_t[]>(kScanBlockSize);
    bool afterFF = false;   // the previous byte was an 0xFF that starts a pair
    for (;;) {
        const ReadResult read =
            file.ReadAt(static_cast<std::uint64_t>(count), std::span<std::uint8_t>(block.get(), kScanBlockSize));
        if ((error = read.error)) return -1;
        for (std::size_t i = 0; i < read.count; ++i) {
            const std::uint8_t b = block[i];
            ++count;
            if (afterFF) {
                // The byte after an 0xFF is never itself taken as the start of a pair.
                afterFF = false;
                if (format::IsSyncPair(format::kSyncFirst, b)) return count - 1;
            } else if (b == format::kSyncFirst) {
                afterFF = true;
            }
        }
        if (read.count < kScanBlockSize) return count;
    }
}

}   // namespace

std::int64_t FindFirstSync(const char* path, FileAccess access) {
    InputFile file(path, access);
    if (!file.IsOpen()) return 0;
    FileError error;
    return FindFirstSyncIn(file, error);
}

int DecodeFrameHeader(const std::uint8_t (&bytes)[4], FrameHeaderFields& fields) {
    const format::MpegHeaderBits bits = format::SplitHeaderBits(bytes);
    // The ID bit alone: the display knows MPEG-1 and MPEG-2, not MPEG-2.5.
    fields.version = bits.versionCode & 1;
    fields.layer = bits.layerCode;
    fields.error = bits.protection;
    fields.br_index = bits.bitrateIndex;
    fields.fr_index = bits.sampleRateIndex;
    fields.padding = bits.padding;
    fields.ext = bits.privateBit;
    fields.mode = bits.mode;
    fields.mode_ext = bits.modeExtension;
    fields.copyright = bits.copyright;
    fields.original = bits.original;
    fields.emphasis = bits.emphasis;
    // Neither the sync nor the version is asked for: the display decodes
    // whatever four bytes it found.
    if (!bits.SampleRateValid() || !bits.BitrateValid() || !bits.LayerValid()) return 0;
    fields.layer = 4 - fields.layer;
    fields.error = fields.error == 0 ? 1 : 0;
    return 1;
}

FrameHeaderRead ReadFirstFrameHeader(const char* path, FileAccess access) {
    InputFile file(path, access);
    if (!file.IsOpen()) return FrameHeaderRead{std::nullopt, file.OpenError()};
    FileError error;
    const std::int64_t found = FindFirstSyncIn(file, error);
    if (found < 0) return FrameHeaderRead{std::nullopt, error};
    FrameHeaderView view;
    view.position = found - 1 > 0 ? found - 1 : 0;
    // Header bytes beyond the end of the file are shown as 00.
    const ReadResult read = file.ReadAt(static_cast<std::uint64_t>(view.position), view.bytes);
    if (read.error) return FrameHeaderRead{std::nullopt, read.error};
    if (read.count == 0) return FrameHeaderRead{};
    view.usable = DecodeFrameHeader(view.bytes, view.fields) == 1;
    return FrameHeaderRead{view, {}};
}

std::string FormatFrameHeader(const FrameHeaderView& view) {
    const FrameHeaderFields& f = view.fields;
    char text[512];
    // The position in 64 bits: "%ld" is 32 bits on Windows.
    std::snprintf(text, sizeof text,
                  "header: %02x %02x %02X %02x (%" PRId64
                  ")\r\nversion:%d, layer:%d,error:%d, br_index:%d, "
                  "fr_index:%d, padding:%d, ext:%d, mode:%d, mode_ext:%d, copyright:%d original:%d emphasis:%d",
                  view.bytes[0], view.bytes[1], view.bytes[2], view.bytes[3], view.position, f.version, f.layer,
                  f.error, f.br_index, f.fr_index, f.padding, f.ext, f.mode, f.mode_ext, f.copyright, f.original,
                  f.emphasis);
    return text;
}

}   // namespace vorlix
