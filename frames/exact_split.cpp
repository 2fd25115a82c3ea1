#include "frames/exact_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "format/crc16.h"
#include "frames/claimed_count.h"
#include "frames/frame_scanner.h"
#include "frames/layer3.h"
#include "frames/piece_record.h"
#include "frames/piece_writer.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

constexpr std::int64_t kDecoderDelay = format::kDecoderDelay;
// A gapless decoder (mpg123) starts decoding this many frames before the
// one its first sample lies in, passing over the frames before them.
constexpr std::int64_t kDecodedAhead = 4;
// A piece keeps the frames from where its first sample, with the delay,
// lies at least a granule (the IMDCT's overlap) into the frames kept...
constexpr std::int64_t kLeadIn = 576;
// ...and up to where its last one lies two granules before their end, so
// that the synthesis has given every sample of the span.
constexpr std::int64_t kLeadOut = 1152;
// Frames held back (their bytes stay in the cursor's window): for the
// reservoir a piece's first frame takes from the frames before it (up to
// 511 bytes of bodies, which may be as short as 40 bytes), and for a piece
// whose start is known only once the frames after it were seen (pieces by
// size start two or three frames before the end of the one before).
constexpr std::size_t kHistory = 32;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

std::uint64_t SampleAt(double seconds, std::uint32_t rate) {
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

struct SourceFacts {
    format::MpegHeader first;
    std::int64_t spf = 1152;
    std::uint32_t rate = 44100;
    std::int64_t delay = kUntrimmedDelay;   // taken as untrimmed without an extension
    std::int64_t padding = kUntrimmedPadding;
    std::optional<format::EncoderExtension> extension;
    std::uint16_t mark = 0;
    // The frames a gapless decoder (mpg123) passes over at the start without
    // decoding them: those before the fourth before the one where its
    // samples start.
    std::uint64_t passedOver = 0;
    // How many frames fewer that decoder has synthesised before any frame
    // of the source than the frame's index (SynthesisedAsFirst): once the
    // first it decodes is known; -1 where it plays a silent frame first.
    std::optional<std::int64_t> unsynthesised;
};

struct HistoryFrame {
    std::uint64_t index = 0;
    Frame frame;
    std::uint32_t mainDataBegin = 0;
};

// Bytes after a frame that are no frame (a frame cut short, bytes of
// something else): decoders pass over them each their own way, one taking a
// cut-short frame with the start of the next, the other only the next, so
// the frames from the one after them (from) decode differently in each
// until one (settled) whose reservoir lies in frames both have read. The
// count of frames stays in step in both, as measured.
struct Damage {
    std::uint64_t offset = 0;   // where the bytes start
    std::uint64_t from = 0;
    std::optional<std::uint64_t> settled;
    std::uint64_t bodies = 0;   // body bytes of the frames after from, while not settled
};

struct PlannedPiece {
    std::string path;
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;   // none: to the end (or, by size, until the bytes are used)
    const ExactTrack* track = nullptr;
};

// Its writer's music CRC is taken with the record's bytes still zero.
struct OpenPiece {
    PlannedPiece plan;
    std::unique_ptr<PieceWriter> writer;
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;   // one past the last frame kept
    std::uint64_t kept = 0;
    std::uint8_t silent = 0;
    std::uint64_t recordAt = 0;
    bool framesDone = false;
};

class ExactSplitter {
public:
    ExactSplitter(ByteSource& input, const ExactRequest& request, const TagLayout& layout,
                  std::optional<std::uint64_t> sourceFrames, FileAccess access)
        : input_(input),
          request_(request),
          layout_(layout),
          access_(access),
          countedFrames_(sourceFrames),
          trailingBytes_(input.Size() - layout.audioEnd),
          cursor_(input, layout.audioStart, layout.audioEnd) {}

    ExactResult Run();

private:
    bool Handle(const Frame& frame);
    bool SpanDone();
    bool Learn(const Frame& frame, std::span<const std::uint8_t> bytes);
    bool TakeInfoFrame(const Frame& frame, const InfoFramePlace& info);
    void NoteDamage(const Frame& frame, std::uint32_t mainDataBegin);
    bool ByDamage(const OpenPiece& piece);
    bool Process(const HistoryFrame& current);
    bool Schedule();
    std::optional<PlannedPiece> PlanNext();
    bool Open(const PlannedPiece& plan, std::uint64_t first, const HistoryFrame& current);
    bool Append(OpenPiece& piece, const HistoryFrame& frame);
    bool EndFrames(OpenPiece& piece);
    bool Finish(OpenPiece& piece, std::uint64_t frames, std::uint64_t total);
    std::int64_t EndTrim(std::uint64_t frames) const;
    std::uint64_t FirstFrameFor(std::uint64_t start) const;
    std::uint64_t LastFrameFor(std::uint64_t end) const;
    std::vector<std::uint8_t> Reservoir(const HistoryFrame& frame) const;
    std::uint64_t SizeWith(const OpenPiece& piece, const HistoryFrame& frame) const;
    void Release();

    ByteSource& input_;
    const ExactRequest& request_;
    TagLayout layout_;
    FileAccess access_;
    std::optional<std::uint64_t> countedFrames_;   // known up front where the rule needs the total
    std::uint64_t trailingBytes_;                  // the source's tags after its audio
    FrameCursor cursor_;
    std::optional<SourceFacts> source_;
    std::optional<format::InfoFrameTag> sourceInfo_;   // the source's own information frame
    std::optional<InfoFramePlace> sourcePlace_;
    // The frame count the source's information frame claims, when sound
    // (frames/claimed_count.h); looked for once a cut's piece has its frames.
    std::optional<std::uint64_t> claimedFrames_;
    bool claimLooked_ = false;
    bool stoppedEarly_ = false;   // the walk ended at the span, the count claimed
    std::optional<format::EncoderExtension> extension_;
    bool seenFrame_ = false;
    bool infoPlayed_ = false;   // one decoder plays the information frame as a silent frame before the audio
    // One past the last frame decoders take (an information frame they trim by included).
    std::optional<std::uint64_t> lastEnd_;
    std::vector<Damage> damages_;
    std::uint64_t index_ = 0;   // audio frames seen
    std::deque<HistoryFrame> history_;
    std::vector<std::unique_ptr<OpenPiece>> pieces_;   // in order
    std::size_t openFrom_ = 0;                         // the pieces before it have all their frames
    std::optional<PlannedPiece> next_;
    std::size_t planned_ = 0;   // pieces planned so far
    bool planEnded_ = false;
    FirstError error_;
};

// The samples decoders leave off at the end of the source's frames: its
// padding as they take it, kDecoderDelay at least (the record keeps the
// stated padding, which a join gives back).
std::int64_t ExactSplitter::EndTrim(std::uint64_t frames) const {
    if (!source_->extension) return source_->padding;
    return format::DecodedPadding(static_cast<std::uint32_t>(source_->padding), frames,
                                  sourceInfo_ ? sourceInfo_->frames : std::nullopt,
                                  static_cast<std::uint32_t>(source_->spf));
}

std::uint64_t ExactSplitter::FirstFrameFor(std::uint64_t start) const {
    const std::int64_t first = FloorDiv(static_cast<std::int64_t>(start) + source_->delay - kLeadIn, source_->spf);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0));
}

std::uint64_t ExactSplitter::LastFrameFor(std::uint64_t end) const {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(CeilDiv(static_cast<std::int64_t>(end) + source_->delay + kLeadOut, source_->spf), 1));
}

// The next piece by the rule; empty when the rule has no more.
std::optional<PlannedPiece> ExactSplitter::PlanNext() {
    const std::uint32_t rate = source_->rate;
    const std::size_t k = planned_;
    const auto numbered = [&](std::uint64_t start, std::optional<std::uint64_t> end) {
        return PlannedPiece{PieceName(request_.input, static_cast<int>(k) + 1, request_.extension), start, end,
                            nullptr};
    };
    if (const auto* span = std::get_if<ExactSpan>(&request_.rule)) {
        if (k > 0) return std::nullopt;
        if (!request_.output.empty()) {
            return PlannedPiece{request_.output, SampleAt(span->from, rate), SampleAt(span->to, rate), nullptr};
        }
        return numbered(SampleAt(span->from, rate), SampleAt(span->to, rate));
    }
    if (const auto* every = std::get_if<ExactEvery>(&request_.rule)) {
        return numbered(SampleAt(k * every->seconds, rate), SampleAt((k + 1) * every->seconds, rate));
    }
    if (const auto* parts = std::get_if<ExactParts>(&request_.rule)) {
        if (k >= parts->parts) return std::nullopt;
        __extension__ using Wide = unsigned __int128;
        const std::uint64_t total = static_cast<std::uint64_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(*countedFrames_) * source_->spf - source_->delay -
                                       EndTrim(*countedFrames_),
                                   0));
        const auto at = [&](std::size_t i) { return static_cast<std::uint64_t>(Wide{total} * i / parts->parts); };
        return numbered(at(k), at(k + 1));
    }
    if (const auto* tracks = std::get_if<ExactTracks>(&request_.rule)) {
        if (k >= tracks->tracks.size()) return std::nullopt;
        const auto sampleOf = [&](std::uint64_t cueFrames) {
            __extension__ using Wide = unsigned __int128;
            return static_cast<std::uint64_t>((Wide{cueFrames} * rate * 2 + 75) / 150);   // rounded
        };
        const ExactTrack& track = tracks->tracks[k];
        std::optional<std::uint64_t> end;
        if (k + 1 < tracks->tracks.size()) end = sampleOf(tracks->tracks[k + 1].startCueFrames);
        return PlannedPiece{track.path, sampleOf(track.startCueFrames), end, &track};
    }
    // By size: the first from the start; the next ones when the one before ends.
    if (k > 0) return std::nullopt;
    return numbered(0, std::nullopt);
}

bool ExactSplitter::Schedule() {
    if (next_ || planEnded_) return true;
    next_ = PlanNext();
    if (!next_) {
        planEnded_ = true;
        return true;
    }
    ++planned_;
    if (next_->path.empty()) {
        return error_.Fail(FailureStep::Name, 0, {});
    }
    // A span that is empty (an --every step shorter than a sample) plans nothing more.
    if (next_->end && *next_->end <= next_->start) {
        if (std::holds_alternative<ExactSpan>(request_.rule)) {
            return error_.Fail(Refusal::RangeEmpty, 0, {});
        }
        next_.reset();
        planEnded_ = true;
    }
    return true;
}

ExactResult ExactSplitter::Run() {
    while (!error_) {
        const auto frame = cursor_.Next();
        if (!frame) break;
        if (!Handle(*frame)) break;
        if (SpanDone()) break;
    }
    error_.Keep(cursor_.error());
    if (!error_ && index_ == 0) error_.Fail(Refusal::NoFrames, layout_.audioStart, {});
    for (auto& piece : pieces_) {
        if (error_) break;
        if (!piece->framesDone) EndFrames(*piece);
    }
    if (error_) return {{}, error_.Get()};
    const std::uint64_t frames = stoppedEarly_ ? *claimedFrames_ : index_;
    // An information frame that claims fewer frames than follow it: one
    // decoder drops its padding where the claimed frames end, inside the
    // stream, the other at the stream's end.
    if (sourceInfo_ && sourceInfo_->frames && *sourceInfo_->frames < frames) {
        error_.Fail(Refusal::DecodersDiffer, layout_.audioStart, {});
        return {{}, error_.Get()};
    }
    const std::int64_t totalSigned = static_cast<std::int64_t>(frames) * source_->spf - source_->delay - EndTrim(frames);
    const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::int64_t>(totalSigned, 0));
    // A span that starts at or past the end is no piece: an error for a cut
    // or a track (the sheet names audio the file does not have), the end of
    // the rule's pieces otherwise.
    const bool named =
        std::holds_alternative<ExactSpan>(request_.rule) || std::holds_alternative<ExactTracks>(request_.rule);
    if (std::holds_alternative<ExactTracks>(request_.rule) && next_) {
        error_.Fail(Refusal::SpanPastEnd, 0, {});   // a track whose frames were never reached
        return {{}, error_.Get()};
    }
    std::vector<ExactPieceInfo> infos;
    std::vector<std::unique_ptr<OpenPiece>> kept;
    for (auto& piece : pieces_) {
        if (piece->plan.start >= total) {
            if (named) {
                error_.Fail(Refusal::SpanPastEnd, 0, {});
                return {{}, error_.Get()};
            }
            // No piece after all: its temporary goes now, or the run fails.
            if (!error_.Keep(piece->writer->Out().Discard())) return {{}, error_.Get()};
            continue;
        }
        if (ByDamage(*piece) || !Finish(*piece, frames, total)) return {{}, error_.Get()};
        const std::uint64_t end = std::min(piece->plan.end.value_or(total), total);
        infos.push_back({piece->plan.path, piece->plan.start, end - piece->plan.start, piece->writer->Position(),
                         piece->kept + piece->silent});
        kept.push_back(std::move(piece));
    }
    if (std::holds_alternative<ExactSpan>(request_.rule) && kept.empty()) {
        error_.Fail(Refusal::SpanPastEnd, 0, {});
        return {{}, error_.Get()};
    }
    if (kept.empty()) {
        error_.Fail(Refusal::RangeEmpty, 0, {});   // a step too short to hold a sample
        return {{}, error_.Get()};
    }
    pieces_ = std::move(kept);
    std::vector<OutputFile*> outputs;
    for (const auto& piece : pieces_) outputs.push_back(&piece->writer->Out());
    if (!error_.Keep(CommitAll(outputs))) return {{}, error_.Get()};
    return {std::move(infos), std::nullopt, source_->rate};
}

// False when the walk ends here (a failure).
bool ExactSplitter::Handle(const Frame& frame) {
    const auto bytes = cursor_.Bytes(frame.offset, frame.offset + frame.length);
    const bool firstFrame = !std::exchange(seenFrame_, true);
    // The source's own information frame tells its delay and padding; one
    // further on (an encoding appended) decoders play as a frame of
    // silence, and so it is taken here, as audio.
    if (firstFrame) {
        if (auto info = InfoFrameOf(frame, bytes)) {
            Release();
            return TakeInfoFrame(frame, *info);
        }
    }
    if (!source_ && !Learn(frame, bytes)) return false;
    // A header repeated is of the stream the frame before it was found of.
    if (!frame.repeated && (!frame.header.SameStream(source_->first) || frame.header.layer != format::Layer::III)) {
        return error_.Fail(Refusal::NotExactable, frame.offset, {});
    }
    HistoryFrame current{index_, frame, MainDataBegin(frame.header, bytes)};
    if (!source_->unsynthesised && index_ == source_->passedOver) {
        // Unknown where the decoder may go either way: mono MPEG-2 pieces are refused then.
        if (const auto synthesised = SynthesisedAsFirst(frame.header, bytes)) {
            source_->unsynthesised = static_cast<std::int64_t>(index_) + (*synthesised ? 0 : 1);
        }
    }
    NoteDamage(frame, current.mainDataBegin);
    if (!Process(current)) return false;
    history_.push_back(current);
    if (history_.size() > kHistory) history_.pop_front();
    ++index_;
    Release();
    return true;
}

// A cut whose piece has all its frames needs nothing past them but the
// source's frame count (for the record) and whether the span ends before
// the source does: when its information frame claims the count soundly and
// the span ends before the end that count gives, the walk stops here, and
// the record says the count was claimed. A span that runs to the end (which
// takes the trailing tags and the true count) walks on.
bool ExactSplitter::SpanDone() {
    if (!std::holds_alternative<ExactSpan>(request_.rule) || !planEnded_ || next_ || pieces_.empty() ||
        openFrom_ < pieces_.size() || !source_) {
        return false;
    }
    if (!std::exchange(claimLooked_, true) && sourcePlace_) {
        ClaimedCount claim = ClaimedFrameCount(input_, *sourcePlace_, source_->first, layout_.audioEnd);
        if (claim.error) {
            // The tail could not be read: the run fails, as a walk to it would.
            error_.Keep(claim.error);
            return true;
        }
        claimedFrames_ = claim.frames;
        // A claim of fewer frames than the walk has seen is no count.
        if (claimedFrames_ && *claimedFrames_ < index_) claimedFrames_.reset();
    }
    if (!claimedFrames_) return false;
    const std::int64_t total =
        static_cast<std::int64_t>(*claimedFrames_) * source_->spf - source_->delay - EndTrim(*claimedFrames_);
    const PlannedPiece& plan = pieces_.front()->plan;
    if (!plan.end || static_cast<std::int64_t>(*plan.end) >= total) return false;
    stoppedEarly_ = true;
    return true;
}

// The source's information frame, as decoders take it (InfoFrameUse): its
// delay and padding count where both trim by it; where both pass over it,
// the stream is untrimmed; where they differ, no numbering fits both.
bool ExactSplitter::TakeInfoFrame(const Frame& frame, const InfoFramePlace& info) {
    switch (NamedUse(UseOf(frame.offset == layout_.audioStart, cursor_.HeaderFollows(frame), info.info.vbri),
                     info.info)) {
    case InfoFrameUse::Trimmed:
    // Without an extension (a VBRI frame) the stream is untrimmed, numbered
    // as the decoder that passes over the frame gives it.
    case InfoFrameUse::PlayedByOne:
        infoPlayed_ = !info.info.extension;
        sourceInfo_ = info.info;
        sourcePlace_ = info;
        extension_ = info.info.extension;
        lastEnd_ = frame.offset + frame.length;
        return true;
    case InfoFrameUse::PassedOver:
        return true;
    case InfoFrameUse::Disputed:
        break;
    }
    return error_.Fail(Refusal::DecodersDiffer, frame.offset, {});
}

void ExactSplitter::NoteDamage(const Frame& frame, std::uint32_t mainDataBegin) {
    // Bytes before the first frame decoders take are passed over alike.
    if (lastEnd_ && frame.offset != *lastEnd_) {
        damages_.push_back(Damage{*lastEnd_, index_, std::nullopt, 0});
    } else if (!damages_.empty() && !damages_.back().settled) {
        Damage& damage = damages_.back();
        if (mainDataBegin <= damage.bodies) {
            damage.settled = index_;
        } else {
            damage.bodies += frame.length - std::min(BodyStart(frame.header), frame.length);
        }
    }
    lastEnd_ = frame.offset + frame.length;
}

// Whether the piece's span reaches samples that decoders decode each their
// own way, up to a granule into the settled frame (the overlap of the one before).
bool ExactSplitter::ByDamage(const OpenPiece& piece) {
    const std::int64_t start = static_cast<std::int64_t>(piece.plan.start) + source_->delay;
    const std::int64_t end =
        piece.plan.end ? static_cast<std::int64_t>(*piece.plan.end) + source_->delay : INT64_MAX;
    for (const Damage& damage : damages_) {
        const std::int64_t from = static_cast<std::int64_t>(damage.from) * source_->spf;
        const std::int64_t to =
            damage.settled ? static_cast<std::int64_t>(*damage.settled) * source_->spf + kLeadIn : INT64_MAX;
        if (start < to && from < end) {
            error_.Fail(Refusal::SpanByDamage, damage.offset, {});
            return true;
        }
    }
    return false;
}

// What the first audio frame tells of the source.
bool ExactSplitter::Learn(const Frame& frame, std::span<const std::uint8_t> bytes) {
    if (frame.header.layer != format::Layer::III) {
        return error_.Fail(Refusal::NotExactable, frame.offset, {});
    }
    SourceFacts facts;
    facts.first = frame.header;
    facts.spf = frame.header.SamplesPerFrame();
    facts.rate = frame.header.SampleRate();
    if (extension_) {
        facts.extension = extension_;
        facts.delay = extension_->encoderDelay;
        facts.padding = extension_->padding;
    }
    std::array<std::uint8_t, 12> mark{};
    std::copy_n(bytes.begin(), format::kHeaderLength, mark.begin());
    for (int i = 0; i < 4; ++i) mark[4 + i] = static_cast<std::uint8_t>(facts.delay >> (8 * i));
    for (int i = 0; i < 4; ++i) mark[8 + i] = static_cast<std::uint8_t>(facts.padding >> (8 * i));
    facts.mark = format::Crc16(mark);
    const std::int64_t startFrame = FloorDiv(facts.delay + kDecoderDelay, facts.spf);
    facts.passedOver = static_cast<std::uint64_t>(std::max<std::int64_t>(startFrame - kDecodedAhead, 0));
    if (infoPlayed_) facts.unsynthesised = -1;
    source_ = facts;
    return Schedule();
}

bool ExactSplitter::Process(const HistoryFrame& current) {
    const std::uint64_t j = current.index;
    // By size: the open piece ends before the frame that would take it over.
    if (const auto* size = std::get_if<ExactSize>(&request_.rule); size && !pieces_.empty()) {
        OpenPiece& piece = *pieces_.back();
        if (!piece.last && SizeWith(piece, current) > size->maxBytes) {
            const std::int64_t end = static_cast<std::int64_t>(j) * source_->spf - source_->delay - kLeadOut;
            if (end <= static_cast<std::int64_t>(piece.plan.start) || piece.kept == 0) {
                return error_.Fail(Refusal::SizeTooSmall, current.frame.offset, {});
            }
            piece.plan.end = static_cast<std::uint64_t>(end);
            piece.last = j;
            if (!EndFrames(piece)) return false;
            next_ = PlannedPiece{PieceName(request_.input, static_cast<int>(planned_) + 1, request_.extension),
                                 piece.plan.end.value(), std::nullopt, nullptr};
            ++planned_;
            if (next_->path.empty()) {
                return error_.Fail(FailureStep::Name, 0, {});
            }
        }
    }
    // Open every piece whose frames begin here, or (by size) began a few frames back.
    while (next_) {
        const std::uint64_t first = FirstFrameFor(next_->start);
        if (first > j) break;
        const PlannedPiece plan = *std::exchange(next_, std::nullopt);
        if (!Open(plan, first, current)) return false;
        if (!Schedule()) return false;
    }
    for (std::size_t i = openFrom_; i < pieces_.size(); ++i) {
        OpenPiece& piece = *pieces_[i];
        if (piece.framesDone) continue;
        if (piece.last && j >= *piece.last) continue;
        if (!Append(piece, current)) return false;
        if (piece.last && j + 1 == *piece.last && !EndFrames(piece)) return false;
    }
    while (openFrom_ < pieces_.size() && pieces_[openFrom_]->framesDone) ++openFrom_;
    return true;
}

// The bytes the frame takes from the bodies before it: the ends of the
// bodies of the frames of the history before it, as far as they reach (a
// source's first frames may ask for more than there is: so they do here).
std::vector<std::uint8_t> ExactSplitter::Reservoir(const HistoryFrame& frame) const {
    std::vector<std::uint8_t> bytes(frame.mainDataBegin);
    std::size_t missing = bytes.size();
    for (auto it = history_.rbegin(); it != history_.rend() && missing > 0; ++it) {
        if (it->index >= frame.index) continue;
        const Frame& before = it->frame;
        const std::uint32_t body = std::min(BodyStart(before.header), before.length);
        const auto data = cursor_.Bytes(before.offset + body, before.offset + before.length);
        const std::size_t take = std::min(missing, data.size());
        std::copy(data.end() - static_cast<std::ptrdiff_t>(take), data.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(missing - take));
        missing -= take;
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(missing));
    return bytes;
}

struct SilentLead {
    std::uint8_t frames = 1;
    bool unsynthesisedFirst = false;   // the first is one a decoder does not synthesise (MakeUnsynthesisedFirst)
};

// The silent frames before the first kept one. One decoder's (mpg123's)
// synthesis of mono streams rounds by how many granules it has synthesised
// before, modulo four (measured: a sample here and there one bit apart
// otherwise), so a piece must have synthesised as many before each frame as
// the source, modulo four. That decoder decodes a piece from the fourth
// frame before the one its first sample lies in (startFrame), or from the
// piece's first frame where that is nearer: with the lead frames of the
// source before startFrame (lead, 0 to 2), each silent frame adds one, and
// one whose synthesis it passes over adds none.
// MPEG-1 with two channels does not depend on it, and one frame keeps its
// delay below 2 880. A granule of mono MPEG-1 is half a frame: two silent
// frames or one keep the count as in the source, and a piece with two may
// reach a delay of 4 031, past what some players take, for a decode that is
// exact everywhere. MPEG-2 and 2.5 with two channels keep the same parity
// (measured: exact so). A mono MPEG-2 or 2.5 piece takes one to three, the
// first of them not synthesised where the count needs one fewer; none fits
// where the count before startFrame must be one and two frames of the
// source lead in (empty: refused). Its delay stays below 2 880.
std::optional<SilentLead> SilentLeadFor(const format::MpegHeader& header, std::uint64_t first,
                                        std::int64_t startFrame, std::optional<std::int64_t> unsynthesised) {
    const bool mono = header.mode == format::ChannelMode::Mono;
    if (header.version == format::MpegVersion::Mpeg1 && !mono) return SilentLead{};
    if (header.version == format::MpegVersion::Mpeg1 || !mono) {
        return SilentLead{static_cast<std::uint8_t>(first % 2 == 1 ? 1 : 2), false};
    }
    const std::int64_t lead = startFrame - static_cast<std::int64_t>(first);
    if (!unsynthesised || lead < 0 || lead > 2) return std::nullopt;
    // The frames synthesised before startFrame, 1 to 4 (modulo four).
    const std::int64_t before = ((startFrame - *unsynthesised - 1) % kDecodedAhead + kDecodedAhead) % kDecodedAhead + 1;
    if (before < lead) return std::nullopt;
    if (before == lead) return SilentLead{1, true};
    return SilentLead{static_cast<std::uint8_t>(before - lead), false};
}

// The silent frames of a lead: the record's place (zero until the piece is
// finished) at the first one's body start, the reservoir at the last one's
// end; none where the first cannot be made one not synthesised.
std::optional<std::vector<std::vector<std::uint8_t>>> SilentFrames(const format::MpegHeader& header,
                                                                   const SilentLead& lead,
                                                                   std::span<const std::uint8_t> reservoir) {
    const std::array<std::uint8_t, kPieceRecordSize> placeholder{};
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint8_t i = 0; i < lead.frames; ++i) {
        const bool last = i + 1 == lead.frames;
        frames.push_back(BuildSilentFrame(header, i == 0 ? std::span<const std::uint8_t>(placeholder)
                                                         : std::span<const std::uint8_t>(),
                                          last ? reservoir : std::span<const std::uint8_t>()));
    }
    if (lead.unsynthesisedFirst &&
        !MakeUnsynthesisedFirst(frames.front(), header, lead.frames == 1 ? reservoir.size() : 0)) {
        return std::nullopt;
    }
    return frames;
}

// Opens a piece whose first kept frame is first: the frame at hand, or one
// of the history, whose frames up to the one at hand it then takes.
bool ExactSplitter::Open(const PlannedPiece& plan, std::uint64_t first, const HistoryFrame& current) {
    const HistoryFrame* firstFrame = &current;
    if (first < current.index) {
        const auto from = std::find_if(history_.begin(), history_.end(),
                                       [first](const HistoryFrame& f) { return f.index == first; });
        if (from == history_.end()) {
            return error_.Fail(Refusal::SizeTooSmall, current.frame.offset, {});
        }
        firstFrame = &*from;
    }
    auto owned = std::make_unique<OpenPiece>();
    OpenPiece& piece = *owned;
    pieces_.push_back(std::move(owned));
    piece.plan = plan;
    piece.first = first;
    if (plan.end) piece.last = LastFrameFor(*plan.end);
    const bool own = !request_.output.empty() && plan.path == request_.output;
    const CommitMode commit = own && !request_.replace ? CommitMode::NewName : CommitMode::FlushIfReplacing;
    piece.writer = std::make_unique<PieceWriter>(
        plan.path, access_, error_,
        PieceWriter::Options{.musicCrc = true, .keepGaps = false, .releases = false, .commit = commit});
    PieceWriter& writer = *piece.writer;
    if (!writer.Created()) return false;
    // The tags before the audio: a track's own, or the source's for a piece
    // that starts where the source does.
    if (plan.track != nullptr) {
        if (!writer.Write(plan.track->leadingTags)) return false;
    } else if (plan.start == 0 && !writer.Copy(input_, 0, layout_.audioStart)) {
        return false;
    }
    const format::MpegHeader& kept = firstFrame->frame.header;
    const auto xing = XingFrameHeader(kept, true, true);
    if (!xing) return error_.Fail(Refusal::NotExactable, firstFrame->frame.offset, {});
    if (!writer.BeginInfoFrame(*xing)) return false;

    // The silent frames: at the kept frame's bitrate when its body holds
    // the record, the reservoir and the room of the fill (a piece of a
    // constant bitrate stays so), else at the lowest that does.
    const std::vector<std::uint8_t> reservoir = Reservoir(*firstFrame);
    const std::size_t need = kPieceRecordSize + reservoir.size() + kSilentFillRoom;
    format::MpegHeader silent = SilentLike(kept);
    const auto lowest = SilentFrameHeader(kept, need);
    if (!lowest) return error_.Fail(Refusal::NotExactable, firstFrame->frame.offset, {});
    if (silent.FrameLength() < BodyStart(silent) + need) silent = *lowest;
    const std::int64_t startFrame =
        FloorDiv(static_cast<std::int64_t>(plan.start) + source_->delay + kDecoderDelay, source_->spf);
    const auto lead = SilentLeadFor(kept, first, startFrame, source_->unsynthesised);
    if (!lead) return error_.Fail(Refusal::SynthesisCount, firstFrame->frame.offset, {});
    piece.silent = lead->frames;
    auto frames = SilentFrames(silent, *lead, reservoir);
    // A frame not synthesised needs a body of fewer bits than its granule
    // may take: the lowest bitrate's, where the kept frame's is larger.
    if (!frames && silent.bitrateIndex != lowest->bitrateIndex) {
        silent = *lowest;
        frames = SilentFrames(silent, *lead, reservoir);
    }
    if (!frames) return error_.Fail(Refusal::SynthesisCount, firstFrame->frame.offset, {});
    for (const auto& frame : *frames) {
        if (&frame == &frames->front()) piece.recordAt = writer.Position() + BodyStart(silent);
        writer.Count(silent.bitrateIndex, writer.Position());
        if (!writer.WriteMusic(frame)) return false;
    }
    writer.StartRun(firstFrame->frame.offset);
    // Frames of the history the piece takes before the one at hand.
    for (const HistoryFrame& earlier : history_) {
        if (earlier.index < first || earlier.index >= current.index) continue;
        if (!Append(piece, earlier)) return false;
    }
    return true;
}

// Bytes between frames that are no frame stay out of the piece.
bool ExactSplitter::Append(OpenPiece& piece, const HistoryFrame& frame) {
    ++piece.kept;
    return piece.writer->Add(frame.frame, cursor_);
}

// The piece has all its frames: what is left is known only at the end.
bool ExactSplitter::EndFrames(OpenPiece& piece) {
    PieceWriter& writer = *piece.writer;
    if (!writer.Flush(cursor_)) return false;
    writer.EndMusic();
    piece.framesDone = true;
    return writer.Close();
}

std::uint64_t ExactSplitter::SizeWith(const OpenPiece& piece, const HistoryFrame& frame) const {
    return piece.writer->Written() + frame.frame.length + trailingBytes_;
}

void ExactSplitter::Release() {
    std::uint64_t keep = history_.empty() ? UINT64_MAX : history_.front().frame.offset;
    for (std::size_t i = openFrom_; i < pieces_.size(); ++i) {
        if (!pieces_[i]->framesDone) keep = std::min(keep, pieces_[i]->writer->RunFrom());
    }
    if (keep != UINT64_MAX) cursor_.Release(keep);
}

// Writes what only the end of the walk tells: the information frame with
// its encoder extension, the record, and the trailing tags.
bool ExactSplitter::Finish(OpenPiece& piece, std::uint64_t frames, std::uint64_t total) {
    const SourceFacts& src = *source_;
    const std::uint64_t start = piece.plan.start;
    const std::uint64_t end = std::min(piece.plan.end.value_or(total), total);
    const std::int64_t delay = src.delay + static_cast<std::int64_t>(start) -
                               static_cast<std::int64_t>(piece.first) * src.spf + piece.silent * src.spf;
    const std::int64_t padding =
        static_cast<std::int64_t>(piece.first + piece.kept) * src.spf - src.delay - static_cast<std::int64_t>(end);
    if (delay < 0 || delay > format::kMaxExtensionField || padding < 0 || padding > format::kMaxExtensionField) {
        return error_.Fail(Refusal::NotExactable, 0, piece.plan.path);
    }
    PieceRecord record;
    record.sourceFrames = frames;
    record.sourceDelay = static_cast<std::int32_t>(src.delay);
    record.sourcePadding = static_cast<std::uint32_t>(src.padding);
    record.firstFrame = piece.first;
    record.keptFrames = piece.kept;
    record.silentFrames = piece.silent;
    record.startSample = start;
    record.endSample = end;
    record.sourceMark = src.mark;
    record.sourceFramesClaimed = stoppedEarly_;
    const auto recordBytes = RenderPieceRecord(record);
    PieceWriter& writer = *piece.writer;
    // The music CRC was taken with zeros where the record goes: CRCs of one
    // length add, so the record's own, carried to the music's end, is added.
    const std::uint64_t afterRecord = writer.MusicEnd() - (piece.recordAt + kPieceRecordSize);
    const std::uint16_t musicCrc = static_cast<std::uint16_t>(
        writer.MusicCrc() ^ format::Crc16AppendZeros(format::Crc16(recordBytes), afterRecord));

    const std::uint64_t trailing = piece.plan.track != nullptr ? piece.plan.track->trailingTags.size()
                                   : end == total              ? input_.Size() - layout_.audioEnd
                                                               : 0;
    format::InfoFrameTag info = writer.Figures(trailing);
    info.quality = sourceInfo_ && sourceInfo_->quality ? *sourceInfo_->quality : 0;
    format::EncoderExtension extension;
    if (src.extension) {
        extension = *src.extension;
        // The peak and the gains were the whole source's.
        std::fill(extension.stored.begin() + 11, extension.stored.begin() + 19, std::uint8_t{0});
    }
    info.extension = writer.Extension(extension, delay, padding, musicCrc);

    if (!writer.Out().Reopen()) {
        return error_.Fail(FailureStep::Write, writer.InfoFrameAt(), piece.plan.path, writer.Out().Error());
    }
    if (!writer.WriteInfoFrame(info, recordBytes, piece.recordAt)) return false;
    if (piece.plan.track != nullptr) {
        if (!writer.Write(piece.plan.track->trailingTags)) return false;
    } else if (end == total && !writer.Copy(input_, layout_.audioEnd, input_.Size())) {
        return false;
    }
    return writer.Close();
}

}   // namespace

ExactResult SplitExact(ByteSource& input, const ExactRequest& request, FileAccess access) {
    const SplitSource source = PrepareSplit(input, std::holds_alternative<ExactParts>(request.rule));
    if (source.error) return {{}, source.error};
    ExactSplitter splitter(input, request, source.layout, source.frames, access);
    return splitter.Run();
}

ExactResult SplitExact(const ExactRequest& request, FileAccess access) {
    return SplitFile<ExactResult, ExactRequest>(request, access, &SplitExact);
}

}   // namespace vorlix::frames
