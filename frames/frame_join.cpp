#include "frames/frame_join.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "base/new_file.h"
#include "base/path_names.h"
#include "frames/frame_scanner.h"
#include "frames/layer3.h"
#include "frames/piece_record.h"
#include "frames/piece_writer.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

// The head of an input (its information frame and first frames) is read in
// a block of this size.
constexpr std::size_t kHeadBlock = std::size_t{64} << 10;
// Two pieces of one source share the frames the decoder's overlap needs on
// either side of their boundary: at most five (MPEG-2, 576 samples a
// frame). A join keeps this many of the last frames written to compare the
// next piece's with; a longer overlap is no piece boundary it knows.
constexpr std::size_t kOverlapFrames = 16;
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
std::optional<Failure> ReadHead(ByteSource& source, InputHead& head) {
    TagSearch tags = LocateTags(source);
    if (tags.error) return *tags.error;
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
    return FrameFailure(Refusal::NoFrames, head.tags.audioStart);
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
        : request_(request),
          heads_(std::move(heads)),
          access_(access),
          out_(request.output, access, error_, PieceWriter::Options{.musicCrc = true, .keepGaps = false}) {}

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
    bool Finish();

    const FrameJoinRequest& request_;
    std::vector<InputHead> heads_;
    FileAccess access_;
    FirstError error_;   // before the output, which reports to it
    PieceWriter out_;
    std::uint64_t frameSamples_ = 0;
    std::int64_t delay_ = 0;

    // The input being copied: its cursor (the output's run is of its frames).
    FrameCursor* cursor_ = nullptr;
    // Of the header of the frame routed last, which the frames that repeat
    // it share: where an information frame's marker would be (0: none, not
    // Layer III), and its samples.
    std::size_t markerAt_ = 0;
    std::uint32_t samplesPerFrame_ = 0;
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
};

FrameJoinResult Joiner::Run() {
    if (out_.Created()) {
        for (std::size_t i = 0; i < heads_.size() && !error_; ++i) CopyInput(i);
    }
    if (!error_) CloseSegment();
    if (!error_) Finish();
    FrameJoinResult result;
    if (error_) {
        result.error = error_.Get();
        result.mismatch = mismatch_;
        return result;
    }
    const std::int64_t padding = std::clamp<std::int64_t>(segmentPadding_, 0, kMaxExtensionField);
    const std::int64_t delay = std::clamp<std::int64_t>(delay_, 0, kMaxExtensionField);
    result.frames = out_.Frames();
    result.bytes = out_.Position();
    if (out_.HasInfoFrame()) {
        result.delay = static_cast<std::uint16_t>(delay);
        result.padding = static_cast<std::uint16_t>(padding);
    }
    result.samples = static_cast<std::uint64_t>(std::max<std::int64_t>(
        static_cast<std::int64_t>(frameSamples_) - (out_.HasInfoFrame() ? delay + padding : 0), 0));
    result.rejoined = !joints_.empty() && std::all_of(joints_.begin(), joints_.end(),
                                                      [](const FrameJoint& joint) { return joint.rejoined; });
    result.joints = std::move(joints_);
    result.skippedBytes = skipped_;
    return result;
}

bool Joiner::CopyInput(std::size_t index) {
    const InputHead& head = heads_[index];
    InputFile file(head.path, access_);
    if (!file.IsOpen()) return error_.Fail(FailureStep::Open, 0, head.path, file.OpenError());
    if (index == 0 && !Begin(file)) return false;
    FrameCursor cursor(file, head.tags.audioStart, head.tags.audioEnd);
    cursor_ = &cursor;
    out_.StartRun(head.tags.audioStart);
    const bool taken = TakeFrames(index, cursor);
    cursor_ = nullptr;
    if (!taken) return false;
    if (cursor.error()) {
        Failure error = *cursor.error();
        error.file = head.path;
        return error_.Keep(error);
    }
    skipped_ += cursor.skippedBytes();
    if (index + 1 < heads_.size()) return true;
    out_.EndMusic();
    return out_.Copy(file, head.tags.audioEnd, file.Size(), head.path);
}

// The first input's leading tags, the information frame (written again at
// the end, when its figures are known) and, for a first input that decodes
// untrimmed, the silence that lets the extension's delay keep its start.
bool Joiner::Begin(ByteSource& first) {
    const InputHead& head = heads_.front();
    if (!out_.Copy(first, 0, head.tags.audioStart, head.path)) return false;
    const auto xingHeader = XingFrameHeader(head.first, true, true);
    if (!xingHeader) return true;
    if (!out_.BeginInfoFrame(*xingHeader)) return false;
    if (head.record || head.extension) return true;
    // Two granules: one MPEG-1 frame or two of MPEG-2, so that a decoder
    // whose synthesis depends on the parity of the granules before a frame
    // decodes the input's frames as it did.
    const format::MpegHeader silent = SilentLike(head.first);
    const int count = silent.version == format::MpegVersion::Mpeg1 ? 1 : 2;
    const auto frame = BuildSilentFrame(silent, {}, {});
    for (int i = 0; i < count; ++i) {
        out_.Count(silent.bitrateIndex, out_.Position());
        frameSamples_ += silent.SamplesPerFrame();
        if (!out_.WriteMusic(frame)) return false;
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
    return out_.Flush(cursor);
}

// The input's own information frame, or that of an encoding appended to
// it, is no audio, and the output has its own.
bool Joiner::Route(std::size_t index, const InputPlan& plan, std::uint64_t& audioIndex, const Frame& frame) {
    if (!frame.repeated) {
        markerAt_ = frame.header.layer == format::Layer::III ? format::kHeaderLength + frame.header.SideInfoLength() : 0;
        samplesPerFrame_ = frame.header.SamplesPerFrame();
    }
    // Most frames carry no tag: its marker's place, the same for a header
    // repeated, tells without reading the frame further.
    const auto bytes = cursor_->Bytes(frame.offset, frame.offset + frame.length);
    if (markerAt_ != 0 && format::HasInfoFrameMarker(bytes, markerAt_) && InfoFrameOf(frame, bytes)) {
        return Leave(frame);
    }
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
        if (head.record || head.extension || !out_.HasInfoFrame()) delay_ = delay;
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
            return error_.Fail(Refusal::StreamsDiffer, frame.offset, head.path);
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
    frameSamples_ += samplesPerFrame_;
    return out_.Add(frame, *cursor_);
}

// A frame that does not go into the output.
bool Joiner::Leave(const Frame& frame) { return out_.SkipTo(frame.offset + frame.length, *cursor_); }

// The information frame, now that the figures are known, and the name.
bool Joiner::Finish() {
    if (out_.HasInfoFrame()) {
        format::InfoFrameTag xing = out_.Figures(out_.Position() - out_.MusicEnd());
        xing.quality = heads_.front().quality.value_or(0);
        xing.extension = out_.Extension(heads_.front().extension.value_or(format::EncoderExtension{}), delay_,
                                        segmentPadding_, out_.MusicCrc());
        if (!out_.WriteInfoFrame(xing)) return false;
    }
    if (!out_.Close()) return false;
    if (!out_.Out().Commit()) return error_.Fail(FailureStep::Commit, 0, request_.output, out_.Out().Error());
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
        result.error = FrameFailure(FailureStep::Create, 0, request.output, ErrorForKind(kind));
        return result;
    }
    for (const std::string& input : request.inputs) {
        if (IsSameFile(input.c_str(), request.output.c_str())) {
            result.error = FrameFailure(Refusal::OutputIsInput, 0, request.output);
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
            result.error = FrameFailure(FailureStep::Open, 0, input, file.OpenError());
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
            result.error = FrameFailure(Refusal::StreamsDiffer, head.tags.audioStart, input);
            return result;
        }
    }
    if (heads.empty()) {
        result.error = FrameFailure(Refusal::NoFrames, 0);
        return result;
    }
    RemoveStaleTemporaries(request.output);
    Joiner joiner(request, std::move(heads), access);
    return joiner.Run();
}

}   // namespace vorlix::frames
