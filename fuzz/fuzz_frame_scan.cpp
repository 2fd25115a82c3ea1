// The frame scanner on arbitrary bytes: every byte of the audio span is
// either in a frame or counted as passed over, tags stay within the file
// and apart, and the walk does not depend on the size of its read blocks;
// a walk stops early only at a free-format stream that changes its length.
#include <vector>

#include "frames/file_io.h"
#include "frames/frame_scanner.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;
using namespace vorlix::frames;

namespace {

struct Walked {
    std::vector<Frame> frames;
    bool freeFormatRefused = false;
};

Walked Walk(std::span<const std::uint8_t> data, std::uint64_t start, std::uint64_t end, std::size_t block) {
    MemorySource source(data);
    FrameCursor cursor(source, start, end, block);
    Walked walked;
    while (const auto frame = cursor.Next()) {
        walked.frames.push_back(*frame);
        cursor.Release(frame->offset);
    }
    FUZZ_CHECK(!cursor.error() || IsRefusal(*cursor.error(), Refusal::FreeFormat));
    walked.freeFormatRefused = cursor.error().has_value();
    return walked;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    MemorySource source(bytes);
    const ScanResult scan = ScanStream(source);
    const StreamSummary& s = scan.summary;
    const TagLayout& tags = s.tags;
    FUZZ_CHECK(tags.audioStart <= tags.audioEnd && tags.audioEnd <= size);
    std::uint64_t at = 0;
    for (const auto& tag : tags.leading) {
        FUZZ_CHECK(tag.offset == at && tag.size > 0);
        at += tag.size;
    }
    FUZZ_CHECK(at == tags.audioStart);
    at = tags.audioEnd;
    for (const auto& tag : tags.trailing) {
        FUZZ_CHECK(tag.offset == at && tag.size > 0);
        at += tag.size;
    }
    FUZZ_CHECK(at == size);

    // Information frames, the input's own and any further on, are frames but no audio.
    std::uint64_t info = s.infoFrame ? s.infoFrame->length : 0;
    for (const auto& later : s.laterInfoFrames) info += later.length;
    const bool refused = scan.error && IsRefusal(*scan.error, Refusal::FreeFormat);
    FUZZ_CHECK(refused || s.audioBytes + info + s.skippedBytes == tags.audioEnd - tags.audioStart);
    FUZZ_CHECK(refused || scan.error.has_value() == (s.frames == 0));

    // The smallest window the cursor allows and a large one find the same frames.
    const auto walkedSmall = Walk(bytes, tags.audioStart, tags.audioEnd, 1);
    const auto walkedLarge = Walk(bytes, tags.audioStart, tags.audioEnd, 1 << 20);
    FUZZ_CHECK(walkedSmall.freeFormatRefused == refused && walkedLarge.freeFormatRefused == refused);
    const auto& small = walkedSmall.frames;
    const auto& large = walkedLarge.frames;
    FUZZ_CHECK(small.size() == large.size());
    std::uint64_t previousEnd = tags.audioStart;
    std::uint32_t freeLength = 0;
    for (std::size_t i = 0; i < large.size(); ++i) {
        const Frame& frame = large[i];
        FUZZ_CHECK(small[i].offset == frame.offset && small[i].length == frame.length);
        FUZZ_CHECK(frame.offset >= previousEnd && frame.offset + frame.length <= tags.audioEnd);
        const auto at = bytes.subspan(static_cast<std::size_t>(frame.offset), format::kHeaderLength);
        const auto header = frame.header.FreeFormat() ? format::ParseFreeFormatHeader(at) : format::ParseHeader(at);
        FUZZ_CHECK(header.has_value() && frame.header.FrameLength() == frame.length);
        // One free-format stream at most: the walk stops where one breaks.
        if (frame.header.FreeFormat() && freeLength == 0) freeLength = frame.header.freeLength;
        FUZZ_CHECK(!frame.header.FreeFormat() || frame.header.freeLength == freeLength);
        previousEnd = frame.offset + frame.length;
    }
    FUZZ_CHECK(large.size() == s.frames + (s.infoFrame ? 1 : 0) + s.laterInfoFrames.size());
    return 0;
}
