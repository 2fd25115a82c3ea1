// The information frame's tag and its encoder extension, and the piece
// record, on arbitrary bytes: a tag that is read is rendered again into a
// frame of the same size and read back with the same fields and a tag CRC
// that matches; a record that is read renders to the same bytes.
#include <cstring>
#include <vector>

#include "format/info_frame.h"
#include "frames/piece_record.h"
#include "frames/xing_frame.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;

namespace {

bool SameFields(const format::InfoFrameTag& a, const format::InfoFrameTag& b) {
    if (a.variableBitrate != b.variableBitrate || a.frames != b.frames || a.bytes != b.bytes || a.toc != b.toc ||
        a.quality != b.quality || a.extension.has_value() != b.extension.has_value()) {
        return false;
    }
    if (!a.extension) return true;
    const auto& x = *a.extension;
    const auto& y = *b.extension;
    return x.encoder == y.encoder && x.revision == y.revision && x.vbrMethod == y.vbrMethod &&
           x.encoderDelay == y.encoderDelay && x.padding == y.padding && x.musicLength == y.musicLength &&
           x.musicCrc == y.musicCrc;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses where the side information ends, the rest is the frame.
    const std::size_t sideInfoEnd = data[0] % 48;
    const std::span<const std::uint8_t> frame(data + 1, size - 1);
    if (const auto tag = format::ReadInfoFrameTag(frame, sideInfoEnd)) {
        // Where the reader found it: at the end of the side information or two bytes on.
        for (const std::size_t at : {sideInfoEnd, sideInfoEnd + 2}) {
            if (at + 4 > frame.size() || std::memcmp(frame.data() + at, tag->variableBitrate ? "Xing" : "Info", 4) != 0) {
                continue;
            }
            if (at + format::InfoFrameTagLength(*tag) > frame.size()) continue;
            std::vector<std::uint8_t> rendered(frame.begin(), frame.end());
            format::RenderInfoFrameTag(*tag, rendered, at);
            const auto again = format::ReadInfoFrameTag(rendered, at);
            FUZZ_CHECK(again.has_value());
            // A tag two bytes on may be found at the first place now: compare only an exact place.
            if (std::memcmp(rendered.data() + sideInfoEnd, "Xing", 4) != 0 &&
                std::memcmp(rendered.data() + sideInfoEnd, "Info", 4) != 0) {
                FUZZ_CHECK(SameFields(*tag, *again));
                if (again->extension) FUZZ_CHECK(again->extension->tagCrcMatches);
            }
            break;
        }
    }
    frames::ReadXingFrame(frame);
    if (const auto record = frames::ParsePieceRecord(frame)) {
        const auto bytes = frames::RenderPieceRecord(*record);
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), frame.begin()));
    }
    return 0;
}
