/*
 * Writes an output as blocks of input bytes behind an information frame that is first written
 * blank and filled in at the end. The order is BeginInfoFrame, Add for the frames, a last flush or
 * copy, EndMusic, then Figures and Extension to feed WriteInfoFrame, and Close. The pending run is
 * the input span from runFrom_ to runTo_, while infoAt_ is the output offset that table entries
 * and music bytes are measured from. Steps give false on failure, so callers can chain them, and
 * the cause stays in the shared FirstError.
 */
#include "frames/piece_writer.h"

#include <algorithm>
#include <utility>

#include "base/new_file.h"
#include "base/path_buffer.h"
#include "base/path_names.h"
#include "format/crc16.h"

namespace vorlix::frames {

bool FirstError::Fail(FailureStep step, std::uint64_t offset, const std::string& file, FileError reason) {
    if (!error_) error_ = FrameFailure(step, offset, file, reason);
    return false;
}

bool FirstError::Fail(Refusal refusal, std::uint64_t offset, const std::string& file) {
    if (!error_) error_ = FrameFailure(refusal, offset, file);
    return false;
}

// True speaks of this step alone: an earlier failure may already be held, and it then stays in
// place of a new one.
bool FirstError::Keep(std::optional<Failure> failure) {
    if (!failure) return true;
    if (!error_) error_ = std::move(failure);
    return false;
}

format::MpegHeader SilentLike(const format::MpegHeader& header) {
    format::MpegHeader silent = header;
    silent.crc = false;
    silent.padding = false;
    return silent;
}

std::string PieceName(const std::string& input, int number, const std::string& extension) {
    PathBuffer name;
    BuildPieceName(name, input.c_str(), number, extension.c_str());
    return name.c_str();
}

SplitSource PrepareSplit(ByteSource& input, bool countFrames) {
    SplitSource source;
    if (countFrames) {
        ScanResult scan = ScanStream(input);
        // NoFrames passes and the count comes from the summary; another scan failure ends the
        // preparation before the tags are looked for.
        if (scan.error && !IsRefusal(*scan.error, Refusal::NoFrames)) {
            source.error = scan.error;
            return source;
        }
        source.frames = scan.summary.frames;
    }
    const TagSearch tags = LocateTags(input);
    if (tags.error) {
        source.error = *tags.error;
        return source;
    }
    source.layout = tags.layout;
    return source;
}

PieceWriter::PieceWriter(const std::string& target, FileAccess access, FirstError& error, Options options)
    : out_(std::make_unique<OutputFile>(target, access, options.commit)), error_(error), options_(options) {}

bool PieceWriter::Created() {
    if (out_->IsOpen()) return true;
    return error_.Fail(FailureStep::Create, 0, out_->target(), out_->Error());
}

bool PieceWriter::Write(std::span<const std::uint8_t> bytes) {
    if (out_->Write(bytes)) return true;
    return error_.Fail(FailureStep::Write, out_->Position(), out_->target(), out_->Error());
}

bool PieceWriter::WriteMusic(std::span<const std::uint8_t> bytes) {
    // The CRC runs on from block to block, so music has to come through here in output order;
    // bytes given to Write or Copy do not enter it.
    if (options_.musicCrc) musicCrc_ = format::Crc16(bytes, musicCrc_);
    return Write(bytes);
}

bool PieceWriter::Copy(ByteSource& source, std::uint64_t from, std::uint64_t to, const std::string& sourceName) {
    return error_.Keep(CopyBytes(source, from, to, *out_, sourceName));
}

bool PieceWriter::BeginInfoFrame(const format::MpegHeader& header) {
    infoHeader_ = header;
    infoAt_ = out_->Position();
    return Write(BuildXingFrame(header, format::InfoFrameTag{}));
}

void PieceWriter::Count(std::uint8_t bitrateIndex, std::uint64_t at) {
    toc_.Add(at - infoAt_);
    // The first frame sets the index the others are compared with. Indices 9, 9, 11 set
    // variableBitrate_, and a later 9 does not clear it.
    if (frames_ == 0) bitrateIndex_ = bitrateIndex;
    if (bitrateIndex != bitrateIndex_) variableBitrate_ = true;
    ++frames_;
}

bool PieceWriter::Add(const Frame& frame, FrameCursor& cursor) {
    // A gap lies before this frame. With keepGaps runFrom_ stays, so the gap's bytes join the run
    // and count in Written().
    if (frame.offset != runTo_) {
        if (!options_.keepGaps) {
            if (!Flush(cursor)) return false;
            runFrom_ = frame.offset;
        }
        runTo_ = frame.offset;
    }
    // Counted before runTo_ takes in the frame, while Written() is still the frame's start in the
    // output: 1000 bytes written and a run of 400 give 1400.
    Count(frame.header.bitrateIndex, Written());
    runTo_ = frame.offset + frame.length;
    return (runTo_ - runFrom_ < kWriteBlock && !cursor.ReadsBefore(runTo_)) || Flush(cursor);
}

bool PieceWriter::Flush(FrameCursor& cursor) { return FlushTo(runTo_, cursor); }

bool PieceWriter::FlushTo(std::uint64_t upTo, FrameCursor& cursor) {
    // An empty run writes nothing, yet the cursor is still released up to upTo.
    if (upTo > runFrom_ && !WriteMusic(cursor.Bytes(runFrom_, upTo))) return false;
    runFrom_ = runTo_ = upTo;
    if (options_.releases) cursor.Release(upTo);
    return true;
}

bool PieceWriter::SkipTo(std::uint64_t at, FrameCursor& cursor) {
    // The run goes out first, since moving runFrom_ would lose its unwritten bytes.
    if (!Flush(cursor)) return false;
    runFrom_ = runTo_ = at;
    if (options_.releases) cursor.Release(at);
    return true;
}

bool PieceWriter::CopyRunTo(ByteSource& source, std::uint64_t to) {
    // Starts at runFrom_, not runTo_, so the pending run is read again from the source and must
    // not be flushed afterwards.
    if (!Copy(source, runFrom_, to)) return false;
    runFrom_ = runTo_ = to;
    return true;
}

void PieceWriter::EndMusic() {
    // Set first, because MusicBytes() is taken from it; Figures and Extension rely on it too and
    // so come after this call.
    musicEnd_ = out_->Position();
    table_ = toc_.Build(MusicBytes());
    toc_ = TocSampler{};
}

format::InfoFrameTag PieceWriter::Figures(std::uint64_t trailingTags) const {
    format::InfoFrameTag info;
    info.variableBitrate = variableBitrate_;
    info.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_, UINT32_MAX));
    info.bytes = format::InfoFrameByteCount(MusicBytes(), trailingTags);
    info.toc = table_;
    return info;
}

format::EncoderExtension PieceWriter::Extension(format::EncoderExtension base, std::int64_t delay, std::int64_t padding,
                                                std::uint16_t crc) const {
    if (!format::DecodersHonour(base.encoder)) base.encoder = format::kHonouredEncoders[0];
    // A negative delay, such as kUntrimmedDelay, becomes 0 here.
    base.encoderDelay = static_cast<std::uint16_t>(std::clamp<std::int64_t>(delay, 0, format::kMaxExtensionField));
    base.padding = static_cast<std::uint16_t>(std::clamp<std::int64_t>(padding, 0, format::kMaxExtensionField));
    base.musicLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(MusicBytes(), UINT32_MAX));
    base.musicCrc = crc;
    return base;
}

bool PieceWriter::WriteInfoFrame(const format::InfoFrameTag& info, std::span<const std::uint8_t> alsoBytes,
                                 std::uint64_t alsoAt) {
    // Needs an earlier BeginInfoFrame: the same header gives a frame of the same length, which
    // covers the blank one exactly.
    if (out_->WriteAt(infoAt_, BuildXingFrame(*infoHeader_, info)) &&
        (alsoBytes.empty() || out_->WriteAt(alsoAt, alsoBytes))) {
        return true;
    }
    return error_.Fail(FailureStep::Write, infoAt_, out_->target(), out_->Error());
}

bool PieceWriter::Close() {
    const std::uint64_t size = out_->Position();
    if (out_->Close()) return true;
    return error_.Fail(FailureStep::Write, size, out_->target(), out_->Error());
}

}   // namespace vorlix::frames
