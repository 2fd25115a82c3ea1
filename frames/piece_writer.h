// How the frame operations write their outputs: one output at a time runs
// of the input's frames, the information frame at its start with the
// figures of what follows it, the failures of them all kept in one place.
// Each operation keeps only its own rule: which frames go where, and what
// its information frame says besides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "format/info_frame.h"
#include "format/mpeg_header.h"
#include "frames/file_io.h"
#include "frames/frame_error.h"
#include "frames/frame_scanner.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {

// Runs of frames are written out in blocks of about this size.
inline constexpr std::uint64_t kWriteBlock = std::uint64_t{1} << 20;

// A stream without an encoder extension decodes untrimmed: the decoder's
// own delay is left in at the start and its samples come out at the end.
inline constexpr std::int64_t kUntrimmedDelay = -format::kDecoderDelay;
inline constexpr std::int64_t kUntrimmedPadding = format::kDecoderDelay;

// The first failure of an operation: what fails after it follows from it.
class FirstError {
public:
    // Keeps the failure when it is the first; false, so that a step can
    // return what it gives.
    bool Fail(FailureStep step, std::uint64_t offset, const std::string& file, FileError reason = {});
    bool Fail(Refusal refusal, std::uint64_t offset, const std::string& file);
    // The same for a failure a shared step gave; true when there was none.
    bool Keep(std::optional<Failure> failure);
    explicit operator bool() const { return error_.has_value(); }
    const std::optional<Failure>& Get() const { return error_; }

private:
    std::optional<Failure> error_;
};

// The header of a silent frame of the stream of the given one: no CRC (the
// frame's bytes are made, not checked) and no padding.
format::MpegHeader SilentLike(const format::MpegHeader& header);

// The piece name of base/path_names.h (BuildPieceName) as a text; empty when
// the name would be longer than a path may be.
std::string PieceName(const std::string& input, int number, const std::string& extension);

// What a split needs of its source before its walk: where the tags lie and,
// when the rule needs the total first (equal parts), the frame count. A
// stream without frames is no failure here: the walk tells it.
struct SplitSource {
    TagLayout layout;
    std::optional<std::uint64_t> frames;
    std::optional<Failure> error;
};
SplitSource PrepareSplit(ByteSource& input, bool countFrames);

// The split of a file: it is opened (a failure of that is the result), what
// a killed run left beside it removed (the pieces go there), and split.
template <class Result, class Request>
Result SplitFile(const Request& request, FileAccess access, Result (*split)(ByteSource&, const Request&, FileAccess)) {
    InputFile input(request.input, access);
    if (!input.IsOpen()) {
        Result failed;
        failed.error = FrameFailure(FailureStep::Open, 0, {}, input.OpenError());
        return failed;
    }
    RemoveStaleTemporaries(request.input);
    return split(input, request, access);
}

// One output of a frame operation. The frames it takes from the input form
// a run that is written in blocks straight from the frame cursor's window;
// it counts them for its information frame (the table of where they start,
// whether the bitrate changes), and keeps the CRC of the music (everything
// from the end of the information frame to the end of the last frame)
// where the information frame gets an encoder extension. Every failure goes
// to the operation's FirstError, named after the output.
class PieceWriter {
public:
    struct Options {
        bool musicCrc = false;
        // Bytes between two frames that are no frame go with the frame
        // before them (a split keeps the input whole) or are left out (the
        // run is written and starts again at the next frame).
        bool keepGaps = false;
        // The run's bytes leave the cursor's window once written; false
        // where several outputs take frames of one window.
        bool releases = true;
        // How the output takes its name (frames/file_io.h).
        CommitMode commit = CommitMode::FlushIfReplacing;
    };

    PieceWriter(const std::string& target, FileAccess access, FirstError& error, Options options);

    // Whether the output was created; the failure is kept when not.
    bool Created();
    OutputFile& Out() { return *out_; }
    const std::string& Target() const { return out_->target(); }
    // Hands the output over (a finished piece waiting for its name); the
    // writer is then done with.
    std::unique_ptr<OutputFile> TakeOutput() { return std::move(out_); }

    // Bytes written, and with the run not yet written.
    std::uint64_t Position() const { return out_->Position(); }
    std::uint64_t Written() const { return out_->Position() + (runTo_ - runFrom_); }
    // Where the run starts in the input: its bytes from here on are still needed.
    std::uint64_t RunFrom() const { return runFrom_; }

    bool Write(std::span<const std::uint8_t> bytes);
    bool WriteMusic(std::span<const std::uint8_t> bytes);
    // Bytes of source outside the cursor's window (the tags at either end);
    // a failed read names sourceName (empty: the operation's input).
    bool Copy(ByteSource& source, std::uint64_t from, std::uint64_t to, const std::string& sourceName = {});

    // The information frame's place, written with no figures yet.
    bool BeginInfoFrame(const format::MpegHeader& header);
    bool HasInfoFrame() const { return infoHeader_.has_value(); }
    std::uint64_t InfoFrameAt() const { return infoAt_; }

    // A frame written elsewhere (a silent frame) counted at the output's offset at.
    void Count(std::uint8_t bitrateIndex, std::uint64_t at);
    std::uint64_t Frames() const { return frames_; }

    // The run starts again at input offset at, empty.
    void StartRun(std::uint64_t at) { runFrom_ = runTo_ = at; }
    // The frame joins the run and is counted; the run is written once it is
    // long, or before the cursor reads again (which would move it).
    bool Add(const Frame& frame, FrameCursor& cursor);
    // Writes the run (and with keepGaps the bytes after it up to upTo).
    bool Flush(FrameCursor& cursor);
    bool FlushTo(std::uint64_t upTo, FrameCursor& cursor);
    // Writes the run and leaves out what lies up to at: the run starts there.
    bool SkipTo(std::uint64_t at, FrameCursor& cursor);
    // Writes the run and what follows it up to to, read from the source
    // itself (past the last frame the cursor's window ends).
    bool CopyRunTo(ByteSource& source, std::uint64_t to);

    // The music ends here: the information frame's figures are taken, and
    // the table is kept in place of what made it.
    void EndMusic();
    std::uint64_t MusicEnd() const { return musicEnd_; }
    std::uint64_t MusicBytes() const { return musicEnd_ - infoAt_; }
    std::uint16_t MusicCrc() const { return musicCrc_; }
    // The information frame's figures: the frames counted, whether their
    // bitrate changes, their table, and the byte count with the trailing
    // tags as format::InfoFrameByteCount counts them.
    format::InfoFrameTag Figures(std::uint64_t trailingTags) const;
    // The encoder extension: base's fields (the source's, or none), named
    // after an encoder decoders honour when base is not, with the delay and
    // padding (held to what the fields take), the music's length and crc.
    format::EncoderExtension Extension(format::EncoderExtension base, std::int64_t delay, std::int64_t padding,
                                       std::uint16_t crc) const;
    // Writes the information frame in its place, and the bytes given with
    // it at their offset; a failure is told at the information frame.
    bool WriteInfoFrame(const format::InfoFrameTag& info, std::span<const std::uint8_t> alsoBytes = {},
                        std::uint64_t alsoAt = 0);
    // Ends the writing; the output keeps its temporary name.
    bool Close();

private:
    std::unique_ptr<OutputFile> out_;
    FirstError& error_;
    Options options_;
    std::uint64_t runFrom_ = 0;
    std::uint64_t runTo_ = 0;
    std::optional<format::MpegHeader> infoHeader_;
    std::uint64_t infoAt_ = 0;
    std::uint64_t musicEnd_ = 0;
    std::uint16_t musicCrc_ = 0;
    TocSampler toc_;
    format::InfoToc table_{};
    std::uint64_t frames_ = 0;
    std::uint8_t bitrateIndex_ = 0;
    bool variableBitrate_ = false;
};

}   // namespace vorlix::frames
