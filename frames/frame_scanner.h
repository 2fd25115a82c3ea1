// Finds the frames of the audio between the tags. A sync counts only when its
// header is valid and the headers after it chain at the lengths it gives,
// three in a row or up to the end of the audio; once in step, each next
// header must be valid, of the same stream and its frame complete. Bytes that
// are not frames (before the first, after a broken chain, a frame cut short
// at the end) are passed over and counted. A free-format stream is taken
// as decoders take it: its length is the first frame's distance to the next
// header of its stream, give or take the padding slot, for all its frames;
// where its chain breaks other than by a frame cut short at the end, what
// decoders make of it is not known, and the walk fails
// (Refusal::FreeFormat), as it does when free-format headers were found
// and no chain.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frames/file_io.h"
#include "frames/frame_error.h"
#include "format/mpeg_header.h"
#include "format/tag_layout.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {

using format::LocateTags;
using format::TagKind;
using format::TagLayout;
using format::TagName;
using format::TagPlace;
using format::TagSearch;

struct Frame {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    format::MpegHeader header;
    // The header repeats the one of the frame before but for its padding
    // bit: every field but the padding is the previous frame's.
    bool repeated = false;
};

// Walks the frames of [start, end) of a source in large blocks. The bytes
// from the released point on stay in the window, so that a caller can copy
// them out without reading them again. The reads grow from kFirstRead to the
// block size, doubling: a walk that stops early (a cut near the start) reads
// at most about as much again as it needed, and a long one reads in large blocks.
class FrameCursor {
public:
    static constexpr std::size_t kDefaultBlock = std::size_t{4} << 20;
    static constexpr std::size_t kFirstRead = std::size_t{64} << 10;

    FrameCursor(ByteSource& source, std::uint64_t start, std::uint64_t end, std::size_t block = kDefaultBlock);

    // The next frame; empty at the end of the audio or when a read failed (error()).
    // Before any frame, an information frame counts without a chain after
    // it (InfoFrameAt): an editor may have cut the frame after it short.
    std::optional<Frame> Next();
    // Whether a header of the frame's stream starts right after it.
    bool HeaderFollows(const Frame& frame);
    // Bytes of [from, to), which must lie between the released point and the
    // end of the last frame given.
    std::span<const std::uint8_t> Bytes(std::uint64_t from, std::uint64_t to) const;
    // The bytes before offset are no longer needed.
    void Release(std::uint64_t offset) { released_ = offset; }
    // Whether the window reads again before it gives the frame at offset: a
    // caller that holds the bytes before it writes them out first, so that
    // the read moves none of them to the window's front.
    bool ReadsBefore(std::uint64_t offset) const { return offset + kLookahead > bufferEnd_ && bufferEnd_ < end_; }

    const std::optional<Failure>& error() const { return error_; }
    std::uint64_t end() const { return end_; }
    std::uint64_t skippedBytes() const { return skippedBytes_; }
    std::uint64_t skippedRuns() const { return skippedRuns_; }

private:
    // Three headers of one chain: the frame found and the two after it.
    static constexpr int kChainLength = 3;
    // What a chain check may look at past a frame's start.
    static constexpr std::size_t kLookahead = kChainLength * format::kMaxFrameLength + format::kHeaderLength;

    // Makes [offset, offset + count) available as far as the audio reaches;
    // false when a read failed.
    bool Ensure(std::uint64_t offset, std::size_t count) {
        return offset + count <= bufferEnd_ || end_ <= bufferEnd_ || Fill(offset, count);
    }
    bool Fill(std::uint64_t offset, std::size_t count);
    // The header at offset; of free format only, with freeLength, when that is not 0.
    std::optional<format::MpegHeader> HeaderAt(std::uint64_t offset, std::uint32_t freeLength = 0);
    // A free-format header at offset with the length the next header gives.
    std::optional<format::MpegHeader> FreeFormatAt(std::uint64_t offset);
    // Whether the free-format stream in step ends at offset: at the end of
    // the audio, or with a frame of its own that the end cuts short.
    bool FreeFormatEndsAt(std::uint64_t offset);
    // The header at offset, when its frame is complete and a chain starts there.
    std::optional<format::MpegHeader> ChainStartsAt(std::uint64_t offset);
    // The length of the frame at the walk's position when its header repeats
    // the one InStep gave last but for its padding bit, and the frame is
    // whole; 0 otherwise.
    std::uint32_t RepeatedLength();
    std::optional<Frame> InStep();
    std::optional<format::MpegHeader> InfoFrameAt(std::uint64_t offset);
    std::optional<Frame> Resync();
    void Skip(std::uint64_t from, std::uint64_t to);

    ByteSource& source_;
    std::uint64_t end_;
    std::size_t block_;
    std::size_t readSize_;   // of the next read
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_;   // offset of buffer_[0]
    std::uint64_t bufferEnd_;     // one past the last byte read
    std::uint64_t position_;      // where the next frame is looked for
    std::uint64_t released_;
    std::optional<format::MpegHeader> previous_;
    // The header of the frame InStep gave last, as read, and its frame's
    // length unpadded and the padding's: a frame of the same header takes
    // them. Beside them the lengths, unpadded, of every bitrate met in the
    // stream (by index; 0: not met), which a frame of another bitrate but
    // otherwise of the same header takes.
    struct RepeatedHeader {
        std::uint32_t raw = 0;
        std::uint32_t unpadded = 0;
        std::uint32_t slot = 0;
        std::array<std::uint16_t, 16> unpaddedAt{};
    };
    std::optional<RepeatedHeader> sameAs_;
    std::optional<Failure> error_;
    bool given_ = false;   // a frame was given
    std::uint64_t skippedBytes_ = 0;
    std::uint64_t skippedRuns_ = 0;
    bool freeFormatMeasured_ = false;  // a free-format header had a next one
};

struct InfoFramePlace {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    format::InfoFrameTag info;
};

// How decoders take the input's information frame (measured on both). One
// reads it only where the audio starts (right after the leading tags), and
// elsewhere plays it as a frame of silence when frames chain after it, or
// passes over it. The other reads it wherever a header of its stream
// follows it, and passes over it otherwise. A VBRI frame the first reads
// where the audio starts, passing over it, and plays elsewhere; the other
// plays it wherever it stands.
enum class InfoFrameUse : std::uint8_t {
    Trimmed,      // both read it and trim the stream by its extension
    PassedOver,   // both pass over it: the stream decodes untrimmed
    // One passes over it, the other plays it: the stream decodes untrimmed,
    // one frame of silence later in the second (a VBRI frame where the audio starts).
    PlayedByOne,
    Disputed,     // one reads it, the other passes over it or plays it
};
InfoFrameUse UseOf(bool atAudioStart, bool headerFollows, bool vbri = false);
// An information frame both read is still disputed when its extension names
// an encoder after which one decoder trims nothing and the other trims by it
// (format::DecodersHonour).
InfoFrameUse NamedUse(InfoFrameUse use, const format::InfoFrameTag& info);
const char* UseText(InfoFrameUse use);

// Everything the scan learns about a file.
struct StreamSummary {
    TagLayout tags;
    std::optional<InfoFramePlace> infoFrame;   // the input's own Xing/Info frame
    InfoFrameUse infoFrameUse = InfoFrameUse::Trimmed;
    // Information frames further on (where a second encoding was appended to
    // the first): not counted as frames, though decoders play each as a
    // frame of silence, which the samples count.
    std::vector<InfoFramePlace> laterInfoFrames;
    std::uint64_t frames = 0;                  // audio frames, the information frame not counted
    std::uint64_t samples = 0;                 // samples those frames decode to, untrimmed
    std::uint64_t audioBytes = 0;              // bytes of those frames
    std::uint64_t firstFrame = 0;              // offset of the first audio frame
    std::uint64_t framesEnd = 0;               // one past the last frame
    double seconds = 0;
    format::MpegHeader first;   // the first audio frame's header
    // The bytes of main data the first audio frame takes from frames before
    // it (frames/layer3.h; 0 for Layer I and II): none of them is in the
    // file. 0 for a sample-exact piece's silent frame, whose samples its
    // delay drops.
    std::uint32_t firstMainDataBegin = 0;
    std::uint32_t minKbps = 0;
    std::uint32_t maxKbps = 0;
    bool variableBitrate = false;
    bool mixedStreams = false;        // frames of more than one version, layer or sample rate
    std::uint64_t skippedBytes = 0;   // bytes of the audio span that are no frame
    std::uint64_t skippedRuns = 0;

    double MeanKbps() const { return seconds > 0 ? audioBytes * 8.0 / seconds / 1000.0 : 0; }
    // What a decoder that honours the input's encoder extension gives: the
    // samples less its delay and the padding decoders drop in effect
    // (format::DecodedPadding); with no extension, or one decoders pass
    // over, all of them; a frame of silence for each later information frame.
    std::uint64_t GaplessSamples() const;
};

struct ScanResult {
    StreamSummary summary;
    std::optional<Failure> error;
};

// A frame that carries a Xing/Info tag is an information frame, wherever it
// stands: the first frame is the input's own, a later one that of an
// encoding appended to it. The scanner leaves all of them out of the counts.
std::optional<InfoFramePlace> InfoFrameOf(const Frame& frame, std::span<const std::uint8_t> bytes);

ScanResult ScanStream(ByteSource& source);
ScanResult ScanFile(const std::string& path);

}   // namespace vorlix::frames
