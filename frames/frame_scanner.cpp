#include "frames/frame_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frames/layer3.h"
#include "frames/piece_record.h"

namespace vorlix::frames {
namespace {

// Bits of a header as read: the padding, the bitrate, and those that make
// the stream (sync, version, layer, sample rate), on which the length at
// each bitrate depends alone.
constexpr std::uint32_t kPaddingBit = 0x200;
constexpr std::uint32_t kBitrateBits = 0xF000;
constexpr std::uint32_t kStreamBits = 0xFFFE0C00;

std::uint32_t RawHeader(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}   // namespace

FrameCursor::FrameCursor(ByteSource& source, std::uint64_t start, std::uint64_t end, std::size_t block)
    : source_(source),
      end_(std::max(start, end)),
      block_(std::max(block, 2 * kLookahead)),
      readSize_(std::min(block_, std::max(kFirstRead, 2 * kLookahead))),
      // No larger than the span needs: a small file costs no block of memory.
      buffer_(static_cast<std::size_t>(
          std::max<std::uint64_t>(std::min<std::uint64_t>(readSize_, end_ - start), 2 * kLookahead))),
      bufferStart_(start),
      bufferEnd_(start),
      position_(start),
      released_(start) {
    // Room for the largest read, taken up front but touched only as the reads grow.
    buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(block_, end_ - start)) + 4 * kLookahead);
}

bool FrameCursor::Fill(std::uint64_t offset, std::size_t count) {
    const std::uint64_t want = std::min<std::uint64_t>(offset + count, end_);
    // Keep what the caller has not released, move it to the front, fill the rest.
    const std::uint64_t keep = std::min(released_, offset);
    const std::size_t kept = static_cast<std::size_t>(bufferEnd_ - keep);
    // What the caller holds counts against the block: the window stays within
    // it, but for a lookahead past what is held.
    const std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::min(readSize_, std::max(block_ > kept ? block_ - kept : 0, kLookahead)), end_ - bufferEnd_));
    const std::size_t needed = kept + std::max(read, kLookahead);
    if (needed > buffer_.size()) {
        // What the caller holds may grow past the block: room for twice as much then.
        if (needed > buffer_.capacity()) buffer_.reserve(2 * needed);
        buffer_.resize(needed);
    }
    std::memmove(buffer_.data(), buffer_.data() + (keep - bufferStart_), kept);
    bufferStart_ = keep;
    const std::size_t room =
        std::max(read, std::min(buffer_.size() - kept, static_cast<std::size_t>(want - bufferEnd_)));
    readSize_ = std::min(2 * readSize_, block_);
    // The span lies within the source: fewer bytes than asked are a failure too.
    const FileError error = source_.ReadFully(bufferEnd_, std::span(buffer_.data() + kept, room));
    if (error) {
        error_ = FrameFailure(FailureStep::Read, bufferEnd_, {}, error);
        return false;
    }
    bufferEnd_ += room;
    return true;
}

std::span<const std::uint8_t> FrameCursor::Bytes(std::uint64_t from, std::uint64_t to) const {
    return {buffer_.data() + (from - bufferStart_), static_cast<std::size_t>(to - from)};
}

std::optional<format::MpegHeader> FrameCursor::HeaderAt(std::uint64_t offset, std::uint32_t freeLength) {
    if (offset + format::kHeaderLength > end_ || !Ensure(offset, kLookahead)) return std::nullopt;
    const auto bytes = Bytes(offset, offset + format::kHeaderLength);
    if (freeLength == 0) return format::ParseHeader(bytes);
    auto header = format::ParseFreeFormatHeader(bytes);
    if (header) header->freeLength = freeLength;
    return header;
}

std::optional<format::MpegHeader> FrameCursor::FreeFormatAt(std::uint64_t offset) {
    if (offset + format::kHeaderLength > end_ || !Ensure(offset, kLookahead)) return std::nullopt;
    auto header = format::ParseFreeFormatHeader(Bytes(offset, offset + format::kHeaderLength));
    if (!header) return std::nullopt;
    const std::uint32_t slot = header->padding ? (header->layer == format::Layer::I ? 4 : 1) : 0;
    // The first header of the same version, layer and rate after this one's
    // side information, as a decoder looks for it.
    const std::uint32_t least =
        format::kHeaderLength + (header->layer == format::Layer::III ? header->SideInfoLength() : 0) + slot;
    for (std::uint64_t at = offset + least;
         at + format::kHeaderLength <= end_ && at - offset <= format::kMaxFrameLength; ++at) {
        const auto next = format::ParseFreeFormatHeader(Bytes(at, at + format::kHeaderLength));
        if (!next || next->version != header->version || next->layer != header->layer ||
            next->sampleRateIndex != header->sampleRateIndex) {
            continue;
        }
        freeFormatMeasured_ = true;
        header->freeLength = static_cast<std::uint32_t>(at - offset) - slot;
        return header;
    }
    return std::nullopt;
}

bool FrameCursor::FreeFormatEndsAt(std::uint64_t offset) {
    if (offset + format::kHeaderLength > end_) return true;
    const auto header = HeaderAt(offset, previous_->freeLength);
    return header && header->SameStream(*previous_);
}

std::optional<format::MpegHeader> FrameCursor::ChainStartsAt(std::uint64_t offset) {
    auto first = HeaderAt(offset);
    if (!first) first = FreeFormatAt(offset);
    if (!first || offset + first->FrameLength() > end_) return std::nullopt;
    std::uint64_t next = offset + first->FrameLength();
    for (int found = 1; found < kChainLength; ++found) {
        if (next == end_) return first;
        const auto header = HeaderAt(next, first->freeLength);
        if (!header || !header->SameStream(*first)) return std::nullopt;
        if (found + 1 < kChainLength && next + header->FrameLength() > end_) return std::nullopt;
        next += header->FrameLength();
    }
    return first;
}

void FrameCursor::Skip(std::uint64_t from, std::uint64_t to) {
    if (to <= from) return;
    skippedBytes_ += to - from;
    ++skippedRuns_;
}

// Inlined into Next: most frames of a long walk take this path alone.
[[gnu::always_inline]] inline std::uint32_t FrameCursor::RepeatedLength() {
    if (!sameAs_ || position_ + format::kHeaderLength > end_ || !Ensure(position_, kLookahead)) return 0;
    const std::uint32_t raw = RawHeader(buffer_.data() + (position_ - bufferStart_));
    if (((raw ^ sameAs_->raw) & ~kPaddingBit) != 0) return 0;
    const std::uint32_t length = sameAs_->unpadded + ((raw & kPaddingBit) != 0 ? sameAs_->slot : 0);
    return position_ + length <= end_ ? length : 0;
}

std::optional<Frame> FrameCursor::InStep() {
    if (position_ + format::kHeaderLength > end_ || !Ensure(position_, kLookahead)) return std::nullopt;
    const std::uint32_t raw = RawHeader(buffer_.data() + (position_ - bufferStart_));
    if (sameAs_ && ((raw ^ sameAs_->raw) & ~(kPaddingBit | kBitrateBits)) == 0) {
        // Another bitrate of the header before, met already in the stream (a
        // stream of a changing bitrate has a few): no parse either.
        const std::uint32_t index = raw >> 12 & 0xF;
        if (const std::uint32_t unpadded = sameAs_->unpaddedAt[index]) {
            const std::uint32_t length = unpadded + ((raw & kPaddingBit) != 0 ? sameAs_->slot : 0);
            if (position_ + length > end_) return std::nullopt;
            Frame frame{position_, length, *previous_};
            frame.header.bitrateIndex = static_cast<std::uint8_t>(index);
            frame.header.padding = (raw & kPaddingBit) != 0;
            sameAs_->raw = raw;
            sameAs_->unpadded = unpadded;
            position_ += length;
            return frame;
        }
    }
    const auto header = HeaderAt(position_, previous_->freeLength);
    if (!header || !header->SameStream(*previous_) || position_ + header->FrameLength() > end_) return std::nullopt;
    Frame frame{position_, header->FrameLength(), *header};
    position_ += frame.length;
    if (!header->FreeFormat()) {
        format::MpegHeader unpadded = *header;
        unpadded.padding = false;
        if (!sameAs_ || ((raw ^ sameAs_->raw) & kStreamBits) != 0) sameAs_ = RepeatedHeader{};
        sameAs_->raw = raw;
        sameAs_->unpadded = unpadded.FrameLength();
        sameAs_->slot = header->layer == format::Layer::I ? 4u : 1u;
        sameAs_->unpaddedAt[header->bitrateIndex] = static_cast<std::uint16_t>(sameAs_->unpadded);
    }
    return frame;
}

std::optional<Frame> FrameCursor::Resync() {
    const std::uint64_t from = position_;
    for (std::uint64_t at = from; at + format::kHeaderLength <= end_ && !error_; ++at) {
        if (!Ensure(at, kLookahead)) break;
        // Jump to the next FF within the window instead of trying every byte.
        const auto window = Bytes(at, std::min(bufferEnd_, end_));
        const void* ff = std::memchr(window.data(), 0xFF, window.size());
        if (ff == nullptr) {
            at += window.size() - 1;
            continue;
        }
        at += static_cast<const std::uint8_t*>(ff) - window.data();
        if (const auto header = ChainStartsAt(at)) {
            Skip(from, at);
            previous_ = header;
            sameAs_.reset();
            position_ = at + header->FrameLength();
            given_ = true;
            return Frame{at, header->FrameLength(), *header};
        }
        if (given_) continue;
        if (const auto header = InfoFrameAt(at)) {
            // The frames after it are found again by their chain.
            Skip(from, at);
            position_ = at + header->FrameLength();
            return Frame{at, header->FrameLength(), *header};
        }
    }
    if (!error_) Skip(from, end_);
    if (!error_ && !given_ && freeFormatMeasured_) error_ = FrameFailure(Refusal::FreeFormat, from);
    position_ = end_;
    return std::nullopt;
}

// A Layer III frame, complete, that carries the fields of an information
// frame, and whose extension's tag CRC matches where it has one: taken as
// one though no chain follows it.
std::optional<format::MpegHeader> FrameCursor::InfoFrameAt(std::uint64_t offset) {
    const auto header = HeaderAt(offset);
    if (!header || header->layer != format::Layer::III || offset + header->FrameLength() > end_) return std::nullopt;
    const auto info = ReadXingFrame(Bytes(offset, offset + header->FrameLength()));
    if (!info || (info->extension && !info->extension->tagCrcMatches)) return std::nullopt;
    return header;
}

std::optional<Frame> FrameCursor::Next() {
    if (error_ || position_ >= end_) return std::nullopt;
    if (previous_) {
        // Most frames repeat the header before them but for the padding
        // bit: they need no parse (the walk's cost per frame is a cost per
        // byte of the file at page-cache speed).
        if (const std::uint32_t length = RepeatedLength()) {
            previous_->padding = length != sameAs_->unpadded;
            const std::uint64_t at = std::exchange(position_, position_ + length);
            return Frame{at, length, *previous_, true};
        }
        if (error_) return std::nullopt;
        if (auto frame = InStep()) {
            previous_ = frame->header;
            return frame;
        }
        if (error_) return std::nullopt;
        if (previous_->FreeFormat()) {
            // A free-format stream ends only with the audio: the rest is its last frame, cut short.
            if (!FreeFormatEndsAt(position_)) {
                error_ = FrameFailure(Refusal::FreeFormat, position_);
                return std::nullopt;
            }
            Skip(position_, end_);
            position_ = end_;
            return std::nullopt;
        }
        previous_.reset();
        sameAs_.reset();
    }
    auto frame = Resync();
    if (frame) given_ = true;
    return frame;
}

bool FrameCursor::HeaderFollows(const Frame& frame) {
    const auto next = HeaderAt(frame.offset + frame.length, frame.header.freeLength);
    return next && next->SameStream(frame.header);
}

InfoFrameUse UseOf(bool atAudioStart, bool headerFollows, bool vbri) {
    // Elsewhere both play it, which the numbering of a source's own
    // information frame has no place for.
    if (vbri) return atAudioStart && headerFollows ? InfoFrameUse::PlayedByOne : InfoFrameUse::Disputed;
    if (atAudioStart && headerFollows) return InfoFrameUse::Trimmed;
    if (!atAudioStart && !headerFollows) return InfoFrameUse::PassedOver;
    return InfoFrameUse::Disputed;
}

InfoFrameUse NamedUse(InfoFrameUse use, const format::InfoFrameTag& info) {
    if (use == InfoFrameUse::Trimmed && info.extension && !format::DecodersHonour(info.extension->encoder)) {
        return InfoFrameUse::Disputed;
    }
    return use;
}

const char* UseText(InfoFrameUse use) {
    switch (use) {
    case InfoFrameUse::Trimmed:
        return "trim by it";
    case InfoFrameUse::PassedOver:
        return "pass over it";
    case InfoFrameUse::PlayedByOne:
        return "one plays it";
    case InfoFrameUse::Disputed:
        return "differ";
    }
    return "differ";
}

std::optional<InfoFramePlace> InfoFrameOf(const Frame& frame, std::span<const std::uint8_t> bytes) {
    // Most frames carry no tag: the markers alone tell.
    if (frame.header.layer != format::Layer::III ||
        !format::HasInfoFrameMarker(bytes, format::kHeaderLength + frame.header.SideInfoLength())) {
        return std::nullopt;
    }
    auto info = ReadXingFrame(bytes, frame.header);
    if (!info) return std::nullopt;
    return InfoFramePlace{frame.offset, frame.length, *info};
}

namespace {

// What each frame of one header adds to the counts, worked out once for a
// run of frames that repeat it.
struct FrameTerms {
    std::uint32_t samples = 0;
    double seconds = 0;
    std::size_t sideInfoEnd = 0;   // where an information frame's tag would be
};

// A frame whose header repeats the one of the frame counted just before:
// the same stream and bitrate, so only the sums change.
void CountRepeated(StreamSummary& summary, const Frame& frame, const FrameTerms& terms) {
    ++summary.frames;
    summary.samples += terms.samples;
    summary.audioBytes += frame.length;
    summary.seconds += terms.seconds;
    summary.framesEnd = frame.offset + frame.length;
}

FrameTerms Count(StreamSummary& summary, const Frame& frame) {
    const std::uint32_t kbps = frame.header.BitrateKbps();
    if (summary.frames == 0) {
        summary.first = frame.header;
        summary.firstFrame = frame.offset;
        summary.minKbps = summary.maxKbps = kbps;
    } else {
        if (kbps != summary.minKbps || kbps != summary.maxKbps) summary.variableBitrate = true;
        if (!frame.header.SameStream(summary.first)) summary.mixedStreams = true;
        summary.minKbps = std::min(summary.minKbps, kbps);
        summary.maxKbps = std::max(summary.maxKbps, kbps);
    }
    const FrameTerms terms{frame.header.SamplesPerFrame(),
                           static_cast<double>(frame.header.SamplesPerFrame()) / frame.header.SampleRate(),
                           format::kHeaderLength + frame.header.SideInfoLength()};
    CountRepeated(summary, frame, terms);
    return terms;
}

}   // namespace

ScanResult ScanStream(ByteSource& source) {
    ScanResult result;
    StreamSummary& summary = result.summary;
    TagSearch tags = LocateTags(source);
    if (tags.error) return {{}, *tags.error};
    summary.tags = std::move(tags.layout);
    FrameCursor cursor(source, summary.tags.audioStart, summary.tags.audioEnd);
    bool first = true;
    // The terms of the frame counted last, while the next one follows it
    // (none: samples 0).
    FrameTerms terms;
    while (const auto frame = cursor.Next()) {
        cursor.Release(frame->offset);
        const auto bytes = cursor.Bytes(frame->offset, frame->offset + frame->length);
        // The usual frame: its header as before, and no tag in it.
        if (terms.samples != 0 && frame->repeated &&
            (frame->header.layer != format::Layer::III || !format::HasInfoFrameMarker(bytes, terms.sideInfoEnd))) {
            CountRepeated(summary, *frame, terms);
            continue;
        }
        auto info = InfoFrameOf(*frame, bytes);
        const bool wasFirst = std::exchange(first, false);
        if (!info) {
            if (summary.frames == 0 && frame->header.layer == format::Layer::III) {
                // A sample-exact piece's own silent frame may take bytes from
                // before it, for a granule whose samples the piece's delay drops.
                const bool lead = bytes.size() > BodyStart(frame->header) &&
                                  ParsePieceRecord(bytes.subspan(BodyStart(frame->header)));
                summary.firstMainDataBegin = lead ? 0 : MainDataBegin(frame->header, bytes);
            }
            terms = Count(summary, *frame);
            continue;
        }
        terms = {};
        if (wasFirst) {
            summary.infoFrame = std::move(info);
            summary.infoFrameUse = NamedUse(UseOf(frame->offset == summary.tags.audioStart,
                                                  cursor.HeaderFollows(*frame), summary.infoFrame->info.vbri),
                                            summary.infoFrame->info);
        } else {
            summary.laterInfoFrames.push_back(std::move(*info));
        }
    }
    // Decoders end a stream of more frames than its information frame claims
    // each their own way (one drops the padding where the claimed frames end).
    if (summary.infoFrame && summary.infoFrame->info.frames &&
        *summary.infoFrame->info.frames < summary.frames + summary.laterInfoFrames.size()) {
        summary.infoFrameUse = InfoFrameUse::Disputed;
    }
    summary.skippedBytes = cursor.skippedBytes();
    summary.skippedRuns = cursor.skippedRuns();
    if (cursor.error()) {
        result.error = cursor.error();
    } else if (summary.frames == 0) {
        result.error = FrameFailure(Refusal::NoFrames, summary.tags.audioStart);
    }
    return result;
}

std::uint64_t StreamSummary::GaplessSamples() const {
    const std::uint64_t played = samples + laterInfoFrames.size() * first.SamplesPerFrame();
    if (!infoFrame || !infoFrame->info.extension || infoFrameUse == InfoFrameUse::PassedOver) return played;
    const auto& extension = *infoFrame->info.extension;
    const std::uint64_t trimmed =
        std::uint64_t{extension.encoderDelay} +
        format::DecodedPadding(extension.padding, frames + laterInfoFrames.size(), infoFrame->info.frames,
                               first.SamplesPerFrame());
    return played > trimmed ? played - trimmed : 0;
}

ScanResult ScanFile(const std::string& path) {
    InputFile input(path);
    if (!input.IsOpen()) return {{}, FrameFailure(FailureStep::Open, 0, {}, input.OpenError())};
    return ScanStream(input);
}

}   // namespace vorlix::frames
