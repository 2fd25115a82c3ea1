// What the frame operations refuse, and their failures as the one record
// (base/failure.h): a step of a file that failed, or bytes that are not
// what the operation takes.
#pragma once

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/native_file.h"

namespace vorlix::frames {

enum class Refusal : std::uint8_t {
    NoFrames,       // no chain of frames in the audio
    RangeEmpty,     // the asked span holds no frame
    NotExactable,   // sample-exact pieces need Layer III frames of a known bitrate
    SpanPastEnd,    // the asked span starts after the audio ends
    SizeTooSmall,   // a piece of the asked size cannot hold a sample of its own
    StreamsDiffer,  // inputs to join are not of one Layer III stream
    OutputIsInput,  // the output of a join is one of its inputs
    DecodersDiffer, // decoders take the input's information frame each their own way
    SpanByDamage,   // the span lies by bytes that decoders read each their own way
    FreeFormat,     // a free-format stream whose frames do not keep one length
    SynthesisCount, // no lead-in gives a piece the count of synthesised frames one decoder rounds by there
};

// "holds no MPEG audio frames", ...
std::string_view RefusalText(Refusal refusal);

// A step of a frame operation on file (empty: the input) that failed. Only
// a read or a write stops at a place worth naming: the offset is kept for
// those alone.
Failure FrameFailure(FailureStep step, std::uint64_t offset, std::string file, FileError cause);
// The operation refuses the input's bytes (or, for OutputIsInput and
// StreamsDiffer, those of file). Where the audio should have begun, or the
// frame by which decoders part, is kept as the offset; the other refusals
// are of the whole span or the whole input, and name no place.
Failure FrameFailure(Refusal refusal, std::uint64_t offset, std::string file = {});
// Whether failure is this refusal.
bool IsRefusal(const Failure& failure, Refusal refusal);

}   // namespace vorlix::frames
