#include "frames/frame_error.h"

namespace vorlix::frames {

std::string_view RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::NoFrames:
        return "holds no MPEG audio frames";
    case Refusal::RangeEmpty:
        return "holds no frame in the asked span";
    case Refusal::NotExactable:
        return "cannot be cut to the sample (only Layer III)";
    case Refusal::SpanPastEnd:
        return "ends before the asked span starts";
    case Refusal::SizeTooSmall:
        return "cannot be cut into pieces that small (each needs its information frame, a silent frame and the frames around its span)";
    case Refusal::StreamsDiffer:
        return "is not of the first input's stream";
    case Refusal::OutputIsInput:
        return "is one of the inputs";
    case Refusal::DecodersDiffer:
        return "cannot be cut to the sample: decoders differ on its Xing/Info frame (one trims by it, the other "
               "passes over it or plays it, or it claims fewer frames than follow it, or its extension names an "
               "encoder one of them trims nothing after), so that no count of samples "
               "fits both";
    case Refusal::SpanByDamage:
        return "cannot be cut to the sample over the asked span: it lies by bytes after a frame that are no frame, "
               "which decoders each read their own way";
    case Refusal::FreeFormat:
        return "free-format stream: not supported";
    case Refusal::SynthesisCount:
        return "cannot be cut to the sample at the asked point: in a mono MPEG-2 or 2.5 stream one decoder rounds "
               "by how many frames it has synthesised, and no lead-in of silent frames gives a piece starting "
               "there the count the source has";
    }
    return "is refused";
}

Failure FrameFailure(FailureStep step, std::uint64_t offset, std::string file, FileError cause) {
    const bool placed = step == FailureStep::Read || step == FailureStep::Write;
    return StepFailed(std::move(file), step, cause, placed ? std::optional(offset) : std::nullopt);
}

Failure FrameFailure(Refusal refusal, std::uint64_t offset, std::string file) {
    const bool placed =
        refusal == Refusal::NoFrames || refusal == Refusal::DecodersDiffer || refusal == Refusal::SpanByDamage ||
        refusal == Refusal::SynthesisCount;
    return Refused(std::move(file), std::string(RefusalText(refusal)), placed ? std::optional(offset) : std::nullopt);
}

bool IsRefusal(const Failure& failure, Refusal refusal) {
    return failure.step == FailureStep::Refused && failure.refusal == RefusalText(refusal);
}

}   // namespace vorlix::frames
