#include "frames/frame_join.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "base/new_file.h"
#include "base/path_names.h"
#include "format/crc16.h"
#include "frames/frame_scanner.h"
#include "frames/layer3.h"
#include "frames/piece_record.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

// Audio is written out in blocks of about this size.
constexpr std::uint64_t kWriteBlock = std::uint64_t{1} << 20;
// The head of an input (its information frame and first frames) is read in
// a block of this size.
constexpr std::size_t kHeadBlock = std::size_t{64} << 10;
// Two pieces of one source share the frames the decoder's overlap needs on
// either side of their boundary: at most five (MPEG-2, 576 samples a
// frame). A join keeps this many of the last frames written to compare the
// next piece's with; a longer overlap is no piece boundary it knows.
constexpr std::size_t kOverlapFrames = 16;
// A stream without an encoder extension decodes untrimmed: the decoder's
// own delay is left in at the start and its samples come out at the end.
constexpr std::int64_t kUntrimmedDelay = -format::kDecoderDelay;
constexpr std::int64_t kUntrimmedPadding = format::kDecoderDelay;
constexpr std::int64_t kMaxExtensionField = format::kMaxExtensionField;

struct InputHead {
    std::string path;
    TagLayout tags;
    std::uint64_t size = 0;
    format::MpegHeader first;                            // the first audio frame's header
    std::optional<format::EncoderExtension> extension;   // of its own information frame
    std::optional<std::uint32_t> quality;
    // When its first audio frame carries a record and its information frame
    // counts the frames the record names: a sample-exact piece.
    std::optional<PieceRecord> record;

    std::int64_t Delay() const { return extension ? extension->encoderDelay : kUntrimmedDelay; }
    std::int64_t Padding() const { return extension ? extension->padding : kUntrimmedPadding; }
};

std::optional<StreamTrait> Differs(const format::MpegHeader& first, const format::MpegHeader& other) {
    if (first.layer != other.layer) return StreamTrait::Layer;
    if (first.version != other.version) return StreamTrait::Version;
    if (first.sampleRateIndex != other.sampleRateIndex) return StreamTrait::SampleRate;
    const bool firstMono = first.mode == format::ChannelMode::Mono;
    if (firstMono != (other.mode == format::ChannelMode::Mono)) return StreamTrait::Channels;
    if (first.FreeFormat() != other.FreeFormat() || first.freeLength != other.freeLength) {
        return StreamTrait::FreeFormat;
    }
    return std::nullopt;
}

// Reads the head of an input: its tags, its own information frame and its
// first audio frame (with the record a piece keeps there).
std::optional<FrameError> ReadHead(ByteSource& source, InputHead& head) {
    TagSearch tags = LocateTags(source);
    if (tags.error) return ReadFailedAt(*tags.error);
    head.tags = std::move(tags.layout);
    head.size = source.Size();
    FrameCursor cursor(source, head.tags.audioStart, head.tags.audioEnd, kHeadBlock);
    std::optional<format::InfoFrameTag> own;
    bool first = true;
    while (const auto frame = cursor.Next()) {
        const auto bytes = cursor.Bytes(frame->offset, frame->offset + frame->length);
        auto info = InfoFrameOf(*frame, bytes);
        if (std::exchange(first, false) && info) {
            own = std::move(info->info);
            continue;
        }
        if (info) continue;
        head.first = frame->header;
        if (own) {
            head.extension = own->extension;
            head.quality = own->quality;
        }
        const std::uint32_t body = BodyStart(frame->header);
        if (frame->header.layer != format::Layer::III || bytes.size() < body) return std::nullopt;
        const auto record = ParsePieceRecord(bytes.subspan(body));
        // A record that does not count the frames the piece holds is of
        // another file (a piece cut again, or frames added): no piece.
        if (record && record->silentFrames > 0 && own && own->frames &&
            *own->frames == record->silentFrames + record->keptFrames) {
            head.record = record;
        }
        return std::nullopt;
    }
    if (cursor.error()) return cursor.error();
    return FrameError{ErrorCause::NoFrames, head.tags.audioStart, {}, {}};
}

// A frame of the chain of pieces written last, kept to compare with the
// frames the next piece repeats.
struct KeptFrame {
    std::uint64_t source = 0;   // its index among the source's audio frames
    std::vector<std::uint8_t> bytes;
};

// How the frames of one input are taken.
struct InputPlan {
    bool continues = false;    // it carries on the chain of pieces before it
    bool dropSilent = false;   // its silent frames are left out
    std::uint64_t dropBelow = 0;   // its frames of lower source index are left out
};

class Joiner {
public:
    Joiner(const FrameJoinRequest& request, std::vector<InputHead> heads, FileAccess access)
        : request_(request), heads_(std::move(heads)), access_(access), out_(request.output, access) {}

    FrameJoinResult Run();

private:
    bool CopyInput(std::size_t index);
    bool Begin(ByteSource& first);
    bool TakeFrames(std::size_t index, FrameCursor& cursor);
    InputPlan Decide(std::size_t index, FrameCursor& cursor, std::vector<Frame>& held);
    bool Continues(const InputHead& head, FrameCursor& cursor, std::vector<Frame>& held);
    InputPlan StartSegment(std::size_t index);
    void CloseSegment();
    bool Route(std::size_t index, const InputPlan& plan, std::uint64_t& audioIndex, const Frame& frame);
    bool Take(std::size_t input, const InputPlan& plan, std::uint64_t index, const Frame& frame);
    bool Append(const Frame& frame, std::optional<std::uint64_t> source);
    bool Leave(const Frame& frame);
    bool Flush();
    bool WriteAudio(std::span<const std::uint8_t> bytes);
    bool Write(std::span<const std::uint8_t> bytes);
    bool CopyRaw(ByteSource& source, const std::string& path, std::uint64_t from, std::uint64_t to);
    bool Finish();
    bool Fail(ErrorCause cause, std::uint64_t offset, const std::string& file, FileError reason = {}) {
        if (!error_) error_ = FrameError{cause, offset, file, reason};
        return false;
    }

    const FrameJoinRequest& request_;
    std::vector<InputHead> heads_;
    FileAccess access_;
    OutputFile out_;
    std::optional<format::MpegHeader> xingHeader_;
    std::uint64_t xingAt_ = 0;
    std::uint64_t musicEnd_ = 0;
    std::uint16_t crc_ = 0;   // of the audio after the information frame
    TocSampler toc_;
    std::uint64_t frames_ = 0;
    std::uint64_t frameSamples_ = 0;
    std::uint8_t bitrateIndex_ = 0;
    bool variableBitrate_ = false;
    std::int64_t delay_ = 0;

    // The input being copied: its cursor and the run of frames not yet written.
    FrameCursor* cursor_ = nullptr;
    std::uint64_t pendingFrom_ = 0;
    std::uint64_t pendingTo_ = 0;
    std::uint64_t written_ = 0;   // the output's bytes, those pending included
    std::optional<std::size_t> firstWriteOfJoint_;   // the joint whose next frame is still to come

    // The segment being written: one file, or a chain of pieces of one source.
    bool chain_ = false;
    PieceRecord last_;              // the chain's last piece
    std::uint64_t frontier_ = 0;    // one past the highest source frame written
    std::uint32_t chainSpf_ = 0;
    std::deque<KeptFrame> kept_;
    bool keepForNext_ = false;   // the next input is a piece: it may carry the chain on
    std::int64_t segmentPadding_ = 0;

    std::vector<FrameJoint> joints_;
    std::uint64_t skipped_ = 0;
    std::optional<StreamMismatch> mismatch_;
    std::optional<FrameError> error_;
};

FrameJoinResult Joiner::Run() {
    if (!out_.IsOpen()) {
        Fail(ErrorCause::CreateFailed, 0, request_.output, out_.Error());
    } else {
        for (std::size_t i = 0; i < heads_.size() && !error_; ++i) CopyInput(i);
    }
    if (!error_) CloseSegment();
    if (!error_) Finish();
    FrameJoinResult result;
    if (error_) {
        result.error = error_;
        result.mismatch = mismatch_;
        return result;
    }
    const std::int64_t padding = std::clamp<std::int64_t>(segmentPadding_, 0, kMaxExtensionField);
    const std::int64_t delay = std::clamp<std::int64_t>(delay_, 0, kMaxExtensionField);
    result.frames = frames_;
    result.bytes = out_.Position();
    result.delay = static_cast<std::uint16_t>(delay);
    result.padding = static_cast<std::uint16_t>(padding);
    result.samples = static_cast<std::uint64_t>(std::max<std::int64_t>(
        static_cast<std::int64_t>(frameSamples_) - (xingHeader_ ? delay + padding : 0), 0));
    result.rejoined = !joints_.empty() && std::all_of(joints_.begin(), joints_.end(),
                                                      [](const FrameJoint& joint) { return joint.rejoined; });
    result.joints = std::move(joints_);
    result.skippedBytes = skipped_;
    return result;
}

bool Joiner::CopyInput(std::size_t index) {
    const InputHead& head = heads_[index];
    InputFile file(head.path, access_);
    if (!file.IsOpen()) return Fail(ErrorCause::OpenFailed, 0, head.path, file.OpenError());
    if (index == 0 && !Begin(file)) return false;
    FrameCursor cursor(file, head.tags.audioStart, head.tags.audioEnd);
    cursor_ = &cursor;
    pendingFrom_ = pendingTo_ = head.tags.audioStart;
    const bool taken = TakeFrames(index, cursor);
    cursor_ = nullptr;
    if (!taken) return false;
    if (cursor.error()) {
        FrameError error = *cursor.error();
        error.file = head.path;
        if (!error_) error_ = error;
        return false;
    }
    skipped_ += cursor.skippedBytes();
    if (index + 1 < heads_.size()) return true;
    musicEnd_ = out_.Position();
    return CopyRaw(file, head.path, head.tags.audioEnd, file.Size());
}

// The first input's leading tags, the information frame (written again at
// the end, when its figures are known) and, for a first input that decodes
// untrimmed, the silence that lets the extension's delay keep its start.
bool Joiner::Begin(ByteSource& first) {
    const InputHead& head = heads_.front();
    if (!CopyRaw(first, head.path, 0, head.tags.audioStart)) return false;
    xingHeader_ = XingFrameHeader(head.first, true, true);
    if (!xingHeader_) return true;
    xingAt_ = out_.Position();
    if (!Write(BuildXingFrame(*xingHeader_, format::InfoFrameTag{}))) return false;
    written_ = out_.Position();
    if (head.record || head.extension) return true;
    // Two granules: one MPEG-1 frame or two of MPEG-2, so that a decoder
    // whose synthesis depends on the parity of the granules before a frame
    // decodes the input's frames as it did.
    format::MpegHeader silent = head.first;
    silent.crc = false;
    silent.padding = false;
    const int count = silent.version == format::MpegVersion::Mpeg1 ? 1 : 2;
    const auto frame = BuildSilentFrame(silent, {}, {});
    for (int i = 0; i < count; ++i) {
        toc_.Add(written_ - xingAt_);
        ++frames_;
        frameSamples_ += silent.SamplesPerFrame();
        bitrateIndex_ = silent.bitrateIndex;
        if (!WriteAudio(frame)) return false;
        written_ += frame.size();
    }
    delay_ = std::int64_t{count} * silent.SamplesPerFrame() + kUntrimmedDelay;
    return true;
}

bool Joiner::TakeFrames(std::size_t index, FrameCursor& cursor) {
    std::vector<Frame> held;
    const InputPlan plan = Decide(index, cursor, held);
    if (error_) return false;
    if (cursor.error()) return true;
    keepForNext_ = index + 1 < heads_.size() && heads_[index + 1].record;
    std::uint64_t audioIndex = 0;
    for (const Frame& frame : held) {
        if (!Route(index, plan, audioIndex, frame)) return false;
    }
    while (const auto frame = cursor.Next()) {
        if (!Route(index, plan, audioIndex, *frame)) return false;
    }
    return Flush();
}

// The input's own information frame, or that of an encoding appended to
// it, is no audio, and the output has its own.
bool Joiner::Route(std::size_t index, const InputPlan& plan, std::uint64_t& audioIndex, const Frame& frame) {
    if (InfoFrameOf(frame, cursor_->Bytes(frame.offset, frame.offset + frame.length))) return Leave(frame);
    return Take(index, plan, audioIndex++, frame);
}

// Whether the input carries on the chain of pieces before it: the frames
// up to its first new one are read and held, and compared with those the
// chain gave.
InputPlan Joiner::Decide(std::size_t index, FrameCursor& cursor, std::vector<Frame>& held) {
    const InputHead& head = heads_[index];
    if (index > 0 && chain_ && head.record && Continues(head, cursor, held)) {
        last_ = *head.record;
        joints_.push_back(FrameJoint{index - 1, true, 0, false});
        return {true, true, frontier_};
    }
    if (cursor.error()) return {};   // the caller reports it
    if (index > 0) CloseSegment();
    return StartSegment(index);
}

bool Joiner::Continues(const InputHead& head, FrameCursor& cursor, std::vector<Frame>& held) {
    const PieceRecord& r = *head.record;
    if (r.sourceMark != last_.sourceMark || r.sourceFrames != last_.sourceFrames ||
        r.sourceDelay != last_.sourceDelay || r.sourcePadding != last_.sourcePadding ||
        r.startSample != last_.endSample || r.firstFrame > frontier_ ||
        frontier_ - r.firstFrame > kept_.size() || head.first.SamplesPerFrame() != chainSpf_) {
        return false;
    }
    const std::uint64_t needed = r.silentFrames + (frontier_ - r.firstFrame);
    std::uint64_t audio = 0;
    bool matches = true;
    while (audio < needed) {
        const auto frame = cursor.Next();
        if (!frame) return false;
        held.push_back(*frame);
        const auto bytes = cursor.Bytes(frame->offset, frame->offset + frame->length);
        if (InfoFrameOf(*frame, bytes)) continue;
        if (audio >= r.silentFrames) {
            // The chain's last frames are kept in source order, ending at the frontier.
            const std::uint64_t source = r.firstFrame + (audio - r.silentFrames);
            const KeptFrame& kept = kept_[kept_.size() - static_cast<std::size_t>(frontier_ - source)];
            if (kept.source != source || !std::ranges::equal(kept.bytes, bytes)) matches = false;
        }
        ++audio;
    }
    return matches;
}

// A new segment: a file of its own, or the first piece of a chain.
InputPlan Joiner::StartSegment(std::size_t index) {
    const InputHead& head = heads_[index];
    InputPlan plan;
    const std::int64_t paddingBefore = segmentPadding_;
    std::int64_t delay = head.Delay();
    kept_.clear();
    chain_ = head.record.has_value();
    if (chain_) {
        const PieceRecord& r = *head.record;
        const std::int64_t spf = head.first.SamplesPerFrame();
        // The silent frames stay only where they are needed: they hold the
        // reservoir of a first frame past the source's start, or make up a
        // delay that would be negative without them (a source that decodes
        // untrimmed, cut near its start).
        const std::int64_t trimmed = r.sourceDelay + static_cast<std::int64_t>(r.startSample) -
                                     static_cast<std::int64_t>(r.firstFrame) * spf;
        plan.dropSilent = r.firstFrame == 0 && trimmed >= 0;
        delay = trimmed + (plan.dropSilent ? 0 : std::int64_t{r.silentFrames} * spf);
        last_ = r;
        frontier_ = r.firstFrame;
        chainSpf_ = head.first.SamplesPerFrame();
    } else {
        segmentPadding_ = head.Padding();
    }
    if (index == 0) {
        // A first input without an extension has its delay from Begin.
        if (head.record || head.extension || !xingHeader_) delay_ = delay;
        return plan;
    }
    FrameJoint joint;
    joint.after = index - 1;
    joint.gapSamples = paddingBefore + delay;
    joints_.push_back(joint);
    firstWriteOfJoint_ = joints_.size() - 1;
    return plan;
}

// The padding of a chain: what its last frame holds past the last piece's end.
void Joiner::CloseSegment() {
    if (!chain_) return;
    segmentPadding_ = static_cast<std::int64_t>(frontier_ * chainSpf_) - last_.sourceDelay -
                      static_cast<std::int64_t>(last_.endSample);
    // A chain to the source's end whose padding was below what decoders
    // drop in any case ends at the same sample with the source's own.
    if (frontier_ == last_.sourceFrames && segmentPadding_ == format::kDecoderDelay &&
        last_.sourcePadding < static_cast<std::uint32_t>(format::kDecoderDelay)) {
        segmentPadding_ = last_.sourcePadding;
    }
}

bool Joiner::Take(std::size_t input, const InputPlan& plan, std::uint64_t index, const Frame& frame) {
    const InputHead& head = heads_[input];
    if (!request_.force) {
        if (const auto trait = Differs(heads_.front().first, frame.header)) {
            mismatch_ = StreamMismatch{input, *trait, heads_.front().first, frame.header};
            return Fail(ErrorCause::StreamsDiffer, frame.offset, head.path);
        }
    }
    if (!head.record) return Append(frame, std::nullopt);
    const PieceRecord& r = *head.record;
    if (index < r.silentFrames) {
        if (plan.dropSilent) return Leave(frame);
        // The piece's own silent frames: what the first may take from before
        // it is silence in any decode (frames/layer3.h), so no joint misses it.
        if (index == 0 && firstWriteOfJoint_) {
            joints_[*firstWriteOfJoint_].reservoirMissing = false;
            firstWriteOfJoint_.reset();
        }
        return Append(frame, std::nullopt);
    }
    const std::uint64_t source = r.firstFrame + (index - r.silentFrames);
    if (source < plan.dropBelow) return Leave(frame);
    frontier_ = std::max(frontier_, source + 1);
    return Append(frame, source);
}

// An audio frame into the output; a frame of the source, when the next
// input may carry the chain on, into its last frames too.
bool Joiner::Append(const Frame& frame, std::optional<std::uint64_t> source) {
    const auto bytes = cursor_->Bytes(frame.offset, frame.offset + frame.length);
    if (firstWriteOfJoint_) {
        joints_[*firstWriteOfJoint_].reservoirMissing = MainDataBegin(frame.header, bytes) > 0;
        firstWriteOfJoint_.reset();
    }
    if (source && keepForNext_) {
        if (kept_.size() == kOverlapFrames) {
            KeptFrame reused = std::move(kept_.front());
            kept_.pop_front();
            kept_.push_back(std::move(reused));
        } else {
            kept_.emplace_back();
        }
        kept_.back().source = *source;
        kept_.back().bytes.assign(bytes.begin(), bytes.end());
    }
    if (xingHeader_) toc_.Add(written_ - xingAt_);
    if (frames_ == 0) bitrateIndex_ = frame.header.bitrateIndex;
    if (frame.header.bitrateIndex != bitrateIndex_) variableBitrate_ = true;
    ++frames_;
    frameSamples_ += frame.header.SamplesPerFrame();
    written_ += frame.length;
    if (pendingTo_ != frame.offset && !Flush()) return false;
    if (pendingFrom_ == pendingTo_) pendingFrom_ = frame.offset;
    pendingTo_ = frame.offset + frame.length;
    return pendingTo_ - pendingFrom_ < kWriteBlock || Flush();
}

// A frame that does not go into the output.
bool Joiner::Leave(const Frame& frame) {
    if (!Flush()) return false;
    pendingFrom_ = pendingTo_ = frame.offset + frame.length;
    cursor_->Release(pendingTo_);
    return true;
}

bool Joiner::Flush() {
    if (pendingTo_ > pendingFrom_ && !WriteAudio(cursor_->Bytes(pendingFrom_, pendingTo_))) return false;
    pendingFrom_ = pendingTo_;
    cursor_->Release(pendingTo_);
    return true;
}

bool Joiner::WriteAudio(std::span<const std::uint8_t> bytes) {
    crc_ = format::Crc16(bytes, crc_);
    return Write(bytes);
}

bool Joiner::Write(std::span<const std::uint8_t> bytes) {
    if (out_.Write(bytes)) return true;
    return Fail(ErrorCause::WriteFailed, out_.Position(), request_.output, out_.Error());
}

// The tags at either end, outside the cursor's window.
bool Joiner::CopyRaw(ByteSource& source, const std::string& path, std::uint64_t from, std::uint64_t to) {
    const auto failure = CopyBytes(source, from, to, out_, path);
    if (failure && !error_) error_ = failure;
    return !failure;
}

// The information frame, now that the figures are known, and the name.
bool Joiner::Finish() {
    if (xingHeader_) {
        const InputHead& head = heads_.front();
        const std::uint64_t bytes = musicEnd_ - xingAt_;
        format::InfoFrameTag xing;
        xing.variableBitrate = variableBitrate_;
        xing.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_, UINT32_MAX));
        xing.bytes = format::InfoFrameByteCount(bytes, out_.Position() - musicEnd_);
        xing.toc = toc_.Build(bytes);
        xing.quality = head.quality.value_or(0);
        format::EncoderExtension extension = head.extension.value_or(format::EncoderExtension{});
        if (!format::DecodersHonour(extension.encoder)) extension.encoder = format::kHonouredEncoders[0];
        extension.encoderDelay = static_cast<std::uint16_t>(std::clamp<std::int64_t>(delay_, 0, kMaxExtensionField));
        extension.padding =
            static_cast<std::uint16_t>(std::clamp<std::int64_t>(segmentPadding_, 0, kMaxExtensionField));
        extension.musicLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
        extension.musicCrc = crc_;
        xing.extension = extension;
        if (!out_.WriteAt(xingAt_, BuildXingFrame(*xingHeader_, xing))) {
            return Fail(ErrorCause::WriteFailed, xingAt_, request_.output, out_.Error());
        }
    }
    const std::uint64_t size = out_.Position();
    if (!out_.Close()) return Fail(ErrorCause::WriteFailed, size, request_.output, out_.Error());
    if (!out_.Commit()) return Fail(ErrorCause::CommitFailed, 0, request_.output, out_.Error());
    return true;
}

}   // namespace

const char* TraitName(StreamTrait trait) {
    switch (trait) {
    case StreamTrait::Layer:
        return "layer";
    case StreamTrait::Version:
        return "MPEG version";
    case StreamTrait::SampleRate:
        return "sample rate";
    case StreamTrait::Channels:
        return "channels";
    case StreamTrait::FreeFormat:
        return "frame length";
    }
    return "stream";
}

FrameJoinResult JoinFrames(const FrameJoinRequest& request, FileAccess access) {
    FrameJoinResult result;
    // A folder, a device or a FIFO of the output's name is refused before
    // anything is read: the finished file would replace it, or fail to.
    const FileKind kind = KindOfPath(request.output.c_str());
    if (kind == FileKind::Folder || kind == FileKind::Other) {
        result.error = FrameError{ErrorCause::CreateFailed, 0, request.output, ErrorForKind(kind)};
        return result;
    }
    for (const std::string& input : request.inputs) {
        if (IsSameFile(input.c_str(), request.output.c_str())) {
            result.error = FrameError{ErrorCause::OutputIsInput, 0, request.output, {}};
            return result;
        }
    }
    // Every input is read up to its first audio frame before anything is
    // written: a join of files that cannot be joined makes no file at all.
    std::vector<InputHead> heads;
    for (const std::string& input : request.inputs) {
        InputHead& head = heads.emplace_back();
        head.path = input;
        InputFile file(input, access);
        if (!file.IsOpen()) {
            result.error = FrameError{ErrorCause::OpenFailed, 0, input, file.OpenError()};
            return result;
        }
        if (auto error = ReadHead(file, head)) {
            error->file = input;
            result.error = std::move(error);
            return result;
        }
        const auto trait = Differs(heads.front().first, head.first);
        if (trait && !request.force) {
            result.mismatch = StreamMismatch{heads.size() - 1, *trait, heads.front().first, head.first};
            result.error = FrameError{ErrorCause::StreamsDiffer, head.tags.audioStart, input, {}};
            return result;
        }
    }
    if (heads.empty()) {
        result.error = FrameError{ErrorCause::NoFrames, 0, {}, {}};
        return result;
    }
    RemoveStaleTemporaries(request.output);
    Joiner joiner(request, std::move(heads), access);
    return joiner.Run();
}

}   // namespace vorlix::frames
