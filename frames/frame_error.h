// What went wrong in a frame operation, where, in which file, and the
// system's reason when the system gave one.
#pragma once

#include <cstdint>
#include <string>

#include "base/native_file.h"

namespace vorlix::frames {

enum class ErrorCause : std::uint8_t {
    OpenFailed,     // the input cannot be opened
    ReadFailed,     // a read of the input failed or ended before its size
    NoFrames,       // no chain of frames in the audio
    RangeEmpty,     // the asked span holds no frame
    CreateFailed,   // an output cannot be created
    WriteFailed,    // a write to an output did not complete
    CommitFailed,   // a complete output could not take its name
    NameTooLong,    // a piece's name does not fit a path
    NotExactable,   // sample-exact pieces need Layer III frames of a known bitrate
    SpanPastEnd,    // the asked span starts after the audio ends
    SizeTooSmall,   // a piece of the asked size cannot hold a sample of its own
    StreamsDiffer,  // inputs to join are not of one Layer III stream
    OutputIsInput,  // the output of a join is one of its inputs
    DecodersDiffer, // decoders take the input's information frame each their own way
    SpanByDamage,   // the span lies by bytes that decoders read each their own way
    FreeFormat,     // a free-format stream whose frames do not keep one length
    SynthesisCount, // no lead-in gives a piece the count of synthesised frames one decoder rounds by there
    RemoveFailed,   // a temporary output the run no longer needs cannot be removed
};

struct FrameError {
    ErrorCause cause = ErrorCause::ReadFailed;
    std::uint64_t offset = 0;   // in the input, or in the output named by file
    std::string file;           // empty: the input
    FileError reason;           // code 0: the cause is the whole story (no frames, an empty span)
};

const char* CauseText(ErrorCause cause);
// Whether the offset tells something: where a read failed, where the audio
// should have begun, where a write stopped. A file that cannot be opened,
// created or named, or a span with no frame, has no place that matters.
bool HasOffset(const FrameError& error);
// The cause and, when there is one, the system's reason:
// "cannot be read: Input/output error".
std::string ErrorText(const FrameError& error);

}   // namespace vorlix::frames
