#include "frames/frame_split.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "frames/file_io.h"
#include "frames/frame_scanner.h"
#include "frames/piece_writer.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

enum class Step : std::uint8_t { Keep, NewPiece, Skip, Stop };

// A piece of fewer frames than this does not open in common players: the
// one after an information frame is checked against the one after it.
constexpr std::uint64_t kFramesToOpen = 2;
// Cutting by time or into parts, a tail piece of fewer frames than this
// joins the piece before it: a sliver of a second is no piece to play.
constexpr std::uint64_t kTailFrames = 10;

// A frame as the rule sees it.
struct FrameView {
    const Frame& frame;
    std::uint64_t index = 0;   // among the audio frames
    double start = 0;          // seconds
    double duration = 0;
    bool pieceOpen = false;
    std::uint64_t pieceFrames = 0;
    std::uint64_t pieceBytesWith = 0;   // the open piece's size if it takes this frame, leading tags not counted
};

using Rule = std::function<Step(const FrameView&)>;

// How the splitter treats the last cut of a stream whose end it does not yet
// know. Hold: a cut waits until the piece after it has kTailFrames frames,
// and a shorter tail joins the piece before (these frames stay in the
// cursor's window until then). Share: a tail of fewer than kFramesToOpen
// frames and the piece before it are written again from the input, cut
// where the two get half of their frames each while both stay within the
// size limit (the earlier piece already lies on the disk when the end
// shows: the input is read and written again for one piece at most).
enum class TailRule : std::uint8_t { None, Hold, Share };

struct RuleOf {
    Rule rule;
    TailRule tail = TailRule::None;
    std::uint64_t maxBytes = 0;   // for Share
};

// A frame after a held cut: it goes to the next piece, or to the one
// before when the stream ends first.
struct HeldFrame {
    Frame frame;
    std::uint64_t index = 0;
    double start = 0;
    double duration = 0;
};

// Where a piece began in the walk, so that it can be written again.
struct PieceStart {
    std::uint64_t offset = 0;   // its first frame
    std::uint64_t index = 0;
    double time = 0;
};

// The run of the piece's writer holds its frames and the bytes between
// them that are no frame: those go with the frame before them.
struct OpenPiece {
    std::unique_ptr<PieceWriter> writer;
    std::uint64_t leadingTags = 0;   // bytes of the input's leading tags at the piece's start
    PieceInfo info;
    PieceStart start;
    Frame lastFrame;
};

class Splitter {
public:
    Splitter(ByteSource& input, const SplitRequest& request, const TagLayout& layout, RuleOf rule, FileAccess access)
        : input_(input),
          request_(request),
          access_(access),
          rule_(std::move(rule.rule)),
          tail_(rule.tail),
          maxBytes_(rule.maxBytes),
          layout_(layout) {
        cursor_.emplace(input, layout_.audioStart, layout_.audioEnd);
    }

    SplitResult Run();

private:
    bool Walk();
    bool Handle(const Frame& frame);
    bool AddFrame(const Frame& frame, double duration);
    bool TakeHeldCut();
    bool ShareTail();
    bool Drop(const Frame& frame);
    bool Open(const FrameView& view);
    bool Close(std::uint64_t upTo, bool last);
    bool Flush(std::uint64_t upTo);

    ByteSource& input_;
    const SplitRequest& request_;
    FileAccess access_;
    Rule rule_;
    TailRule tail_;
    std::uint64_t maxBytes_;
    TagLayout layout_;
    std::optional<FrameCursor> cursor_;   // made again when the last two pieces are written again
    std::optional<OpenPiece> piece_;
    std::optional<std::vector<HeldFrame>> held_;
    std::optional<OpenPiece> closed_;   // what the walk knows of the last piece closed (no file)
    // Pieces written that wait for their names: all of them, but in a
    // staging folder only the last (the tail may yet share its frames), the
    // one before it named when it closes.
    std::vector<std::unique_ptr<OutputFile>> done_;
    std::deque<PieceInfo> infos_;
    std::optional<InfoFramePlace> inputInfo_;
    std::uint64_t index_ = 0;
    double time_ = 0;
    bool seenFrame_ = false;
    bool skipped_ = false;
    bool stopped_ = false;
    FirstError error_;
};

SplitResult Splitter::Run() {
    Walk();
    if (!error_ && held_) {
        // The stream ended within a held cut: the tail joins the piece before.
        const std::vector<HeldFrame> held = *std::exchange(held_, std::nullopt);
        for (const HeldFrame& frame : held) {
            if (!AddFrame(frame.frame, frame.duration)) break;
        }
    }
    if (!error_ && piece_ && !stopped_ && tail_ == TailRule::Share && piece_->info.frames < kFramesToOpen) ShareTail();
    if (!error_ && piece_ && !stopped_) Close(layout_.audioEnd, true);
    if (!error_ && index_ == 0) error_.Fail(Refusal::NoFrames, layout_.audioStart, {});
    if (!error_ && infos_.empty()) error_.Fail(Refusal::RangeEmpty, layout_.audioStart, {});
    if (!error_) {
        std::vector<OutputFile*> outputs;
        for (const auto& out : done_) outputs.push_back(out.get());
        error_.Keep(CommitAll(outputs));
    }
    if (error_) return {{}, error_.Get(), {}, {}, {}};
    return {std::move(infos_), std::nullopt, request_.input, request_.extension, request_.output};
}

// False when a rule stopped the walk or something failed.
bool Splitter::Walk() {
    while (!error_) {
        const auto frame = cursor_->Next();
        if (!frame) break;
        if (!Handle(*frame)) return false;
    }
    error_.Keep(cursor_->error());
    return !error_;
}

// False when the walk ends here (a rule stopped it or a write failed).
bool Splitter::Handle(const Frame& frame) {
    auto info = InfoFrameOf(frame, cursor_->Bytes(frame.offset, frame.offset + frame.length));
    if (!std::exchange(seenFrame_, true)) {
        inputInfo_ = std::move(info);
        if (inputInfo_) return true;
    } else if (info) {
        return Drop(frame);
    }
    const double duration = static_cast<double>(frame.header.SamplesPerFrame()) / frame.header.SampleRate();
    FrameView view{frame, index_, time_, duration, piece_.has_value(), 0, 0};
    if (held_) {
        view.pieceFrames = held_->size();
    } else if (piece_) {
        view.pieceFrames = piece_->info.frames;
        const PieceWriter& writer = *piece_->writer;
        view.pieceBytesWith =
            writer.Position() - piece_->leadingTags + (frame.offset + frame.length - writer.RunFrom());
    }
    const Step step = rule_(view);
    ++index_;
    time_ += duration;
    switch (step) {
    case Step::Skip:
        skipped_ = true;
        cursor_->Release(frame.offset + frame.length);
        return true;
    case Step::Stop:
        stopped_ = true;
        if (piece_) Close(frame.offset, false);
        return false;
    case Step::NewPiece:
        if (held_ && !TakeHeldCut()) return false;
        if (piece_ && tail_ == TailRule::Hold) {
            held_.emplace().push_back({frame, view.index, view.start, duration});
            return true;
        }
        if (piece_ && !Close(frame.offset, false)) return false;
        break;
    case Step::Keep:
        if (held_) {
            held_->push_back({frame, view.index, view.start, duration});
            return held_->size() < kTailFrames || TakeHeldCut();
        }
        break;
    }
    if (!piece_ && !Open(view)) return false;
    return AddFrame(frame, duration);
}

bool Splitter::AddFrame(const Frame& frame, double duration) {
    OpenPiece& piece = *piece_;
    ++piece.info.frames;
    piece.info.seconds += duration;
    piece.lastFrame = frame;
    return piece.writer->Add(frame, *cursor_);
}

// The piece after a held cut has enough frames, or a later cut came: the
// cut is made, and the frames held go to the new piece (none of their bytes
// has been written: the piece before was flushed up to the cut only).
bool Splitter::TakeHeldCut() {
    const std::vector<HeldFrame> held = *std::exchange(held_, std::nullopt);
    const HeldFrame& first = held.front();
    if (!Close(first.frame.offset, false)) return false;
    if (!Open(FrameView{first.frame, first.index, first.start, first.duration})) return false;
    for (const HeldFrame& frame : held) {
        if (!AddFrame(frame.frame, frame.duration)) return false;
    }
    return true;
}

// The tail is too short to open: the piece before it and the tail are
// written again, from where the earlier one began, with one cut at the
// first frame that gives the earlier piece half of the frames (rounded up)
// and leaves the later within the size limit. Nothing is done when no such
// frame lies before the old cut; the later piece's size is reckoned up to
// the end of the audio (an upper bound: bytes dropped on the way count).
bool Splitter::ShareTail() {
    if (!closed_ || done_.empty()) return true;
    const std::uint64_t earlier = closed_->info.frames;
    const std::uint64_t total = earlier + piece_->info.frames;
    const std::uint64_t half = (total + 1) / 2;
    const auto restFrom = [end = layout_.audioEnd](const Frame& frame) {
        const auto xing = XingFrameHeader(frame.header, true);
        return end - frame.offset + (xing ? xing->FrameLength() : 0);
    };
    // The last frame of the earlier piece is the latest place for the cut.
    if (half >= earlier || restFrom(closed_->lastFrame) > maxBytes_) return true;
    const PieceStart from = closed_->start;
    // The temporaries of both go; one that cannot be removed fails the run.
    for (OutputFile* out : {&piece_->writer->Out(), done_.back().get()}) {
        if (!error_.Keep(out->Discard())) return false;
    }
    piece_.reset();
    done_.pop_back();
    infos_.pop_back();
    index_ = from.index;
    time_ = from.time;
    if (from.index == 0) {
        // The first piece carries what comes before the first frame: walk from the audio's start again.
        seenFrame_ = false;
        inputInfo_.reset();
    }
    cursor_.emplace(input_, from.index == 0 ? layout_.audioStart : from.offset, layout_.audioEnd);
    tail_ = TailRule::None;
    rule_ = [first = from.index, half, max = maxBytes_, restFrom, cut = false](const FrameView& view) mutable {
        if (cut || view.index - first < half || restFrom(view.frame) > max) return Step::Keep;
        cut = true;
        return Step::NewPiece;
    };
    return Walk();
}

// An information frame inside the stream (of an encoding appended to the
// first) is no audio: no piece carries it, as none carries the input's own.
bool Splitter::Drop(const Frame& frame) {
    const std::uint64_t end = frame.offset + frame.length;
    // Its bytes are left out of the piece that is open: a held cut is made
    // first, so that the frames after the cut do not go before it.
    if (held_ && !TakeHeldCut()) return false;
    if (piece_ && (!Flush(frame.offset) || !piece_->writer->SkipTo(end, *cursor_))) return false;
    cursor_->Release(end);
    return true;
}

bool Splitter::Open(const FrameView& view) {
    const Frame& frame = view.frame;
    const bool own = !request_.output.empty();
    const std::string name =
        own ? request_.output : PieceName(request_.input, static_cast<int>(infos_.size()) + 1, request_.extension);
    if (name.empty()) return error_.Fail(FailureStep::Name, frame.offset, {});
    piece_.emplace();
    OpenPiece& piece = *piece_;
    const CommitMode commit = own && !request_.replace ? CommitMode::NewName : CommitMode::FlushIfReplacing;
    piece.writer = std::make_unique<PieceWriter>(
        name, access_, error_, PieceWriter::Options{.musicCrc = false, .keepGaps = true, .commit = commit});
    PieceWriter& writer = *piece.writer;
    piece.info.start = view.start;
    piece.start = {frame.offset, view.index, view.start};
    writer.StartRun(frame.offset);
    if (!writer.Created()) return false;
    // The first frame takes what comes before it, but for the input's information frame.
    if (!skipped_ && view.index == 0) {
        const std::uint64_t hole = inputInfo_ ? inputInfo_->offset : frame.offset;
        const std::uint64_t holeEnd = inputInfo_ ? inputInfo_->offset + inputInfo_->length : frame.offset;
        piece.leadingTags = layout_.audioStart;
        if (!writer.Copy(input_, 0, layout_.audioStart) ||
            !writer.Write(cursor_->Bytes(layout_.audioStart, hole)) ||
            !writer.Write(cursor_->Bytes(holeEnd, frame.offset))) {
            return false;
        }
    }
    const auto xingHeader = XingFrameHeader(frame.header, true);
    if (!xingHeader) return true;
    piece.info.infoFrame = true;
    return writer.BeginInfoFrame(*xingHeader);
}

// The piece ends before upTo (the last: with the rest of the input). Its
// information frame counts the bytes up to its last frame, not the
// trailing tags after them.
bool Splitter::Close(std::uint64_t upTo, bool last) {
    OpenPiece& piece = *piece_;
    PieceWriter& writer = *piece.writer;
    if (last) {
        if (!writer.CopyRunTo(input_, layout_.audioEnd)) return false;
    } else if (!Flush(upTo)) {
        return false;
    }
    writer.EndMusic();
    if (last && !writer.Copy(input_, layout_.audioEnd, input_.Size())) return false;
    if (writer.HasInfoFrame() && !writer.WriteInfoFrame(writer.Figures(0))) return false;
    piece.info.bytes = writer.Position();
    if (!writer.Close()) return false;
    done_.push_back(writer.TakeOutput());
    infos_.push_back(piece.info);
    if (request_.stagingFolder && done_.size() > 1) {
        if (!error_.Keep(CommitAll({done_.front().get()}))) return false;
        done_.erase(done_.begin());
    }
    piece.writer.reset();
    closed_ = std::move(piece_);
    piece_.reset();
    return true;
}

bool Splitter::Flush(std::uint64_t upTo) { return piece_->writer->FlushTo(upTo, *cursor_); }

// A cut before the frame whose start is nearest to each multiple of seconds.
// The next multiple is worked out from the frame's time, not counted up to
// it: a duration far shorter than a frame would take a step per multiple
// (and once the steps fall below the precision of the time, never arrive).
// A piece holds at least kFramesToOpen frames: a duration shorter than that
// gives pieces of that many frames, cut at the next multiple passed.
Rule TimeRule(double seconds) {
    auto next = std::make_shared<double>(seconds);
    return [seconds, next](const FrameView& view) {
        const double middle = view.start + view.duration / 2;
        if (middle < *next) return Step::Keep;
        *next = (std::floor(middle / seconds) + 1) * seconds;
        return view.pieceOpen && view.pieceFrames >= kFramesToOpen ? Step::NewPiece : Step::Keep;
    };
}

// Frame i goes to part floor(i * parts / frames), with no more parts than
// give each kFramesToOpen frames; a last part of fewer than kTailFrames
// frames goes with the one before (the count is known, so no cut is held).
// The product is taken in 128 bits: it outgrows 64 for a stream of more
// than 2^32 frames.
Rule PartsRule(std::uint64_t asked, std::uint64_t frames) {
    __extension__ using Wide = unsigned __int128;
    const std::uint64_t parts = std::clamp<std::uint64_t>(asked, 1, std::max<std::uint64_t>(frames / kFramesToOpen, 1));
    auto current = std::make_shared<Wide>(0);
    return [parts, frames, current](const FrameView& view) {
        const Wide part = static_cast<Wide>(view.index) * parts / std::max<std::uint64_t>(frames, 1);
        if (part == *current) return Step::Keep;
        *current = part;
        if (part + 1 == parts && frames - view.index < kTailFrames) return Step::Keep;
        return Step::NewPiece;
    };
}

RuleOf MakeRule(const SplitRule& rule, std::uint64_t frames) {
    if (const auto* size = std::get_if<BySize>(&rule)) {
        Rule bySize = [max = size->maxBytes](const FrameView& view) {
            return view.pieceFrames > 0 && view.pieceBytesWith > max ? Step::NewPiece : Step::Keep;
        };
        return {std::move(bySize), TailRule::Share, size->maxBytes};
    }
    if (const auto* time = std::get_if<ByTime>(&rule)) return {TimeRule(time->seconds), TailRule::Hold};
    if (const auto* parts = std::get_if<IntoParts>(&rule)) return {PartsRule(parts->parts, frames)};
    if (const auto* from = std::get_if<FromOffset>(&rule)) {
        return {[offset = from->offset, max = from->maxBytes](const FrameView& view) {
            if (!view.pieceOpen) return view.frame.offset < offset ? Step::Skip : Step::Keep;
            return view.pieceBytesWith > max ? Step::Stop : Step::Keep;
        }};
    }
    // A span shorter than a frame still takes the frame at its start: a
    // piece holds at least one frame.
    const auto& span = std::get<TimeSpan>(rule);
    return {[from = span.from, to = span.to](const FrameView& view) {
        const double middle = view.start + view.duration / 2;
        if (middle < from) return Step::Skip;
        return middle < to || view.pieceFrames == 0 ? Step::Keep : Step::Stop;
    }};
}

}   // namespace

SplitResult SplitFrames(ByteSource& input, const SplitRequest& request, FileAccess access) {
    const SplitSource source = PrepareSplit(input, std::holds_alternative<IntoParts>(request.rule));
    if (source.error) return {{}, source.error, {}, {}, {}};
    Splitter splitter(input, request, source.layout, MakeRule(request.rule, source.frames.value_or(0)), access);
    return splitter.Run();
}

std::string SplitResult::PiecePath(std::size_t index) const {
    if (!output.empty()) return output;
    return PieceName(input, static_cast<int>(index) + 1, extension);
}

SplitResult SplitFrames(const SplitRequest& request, FileAccess access) {
    return SplitFile<SplitResult, SplitRequest>(request, access, &SplitFrames);
}

}   // namespace vorlix::frames
