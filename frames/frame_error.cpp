#include "frames/frame_error.h"

namespace vorlix::frames {

const char* CauseText(ErrorCause cause) {
    switch (cause) {
    case ErrorCause::OpenFailed:
        return "cannot be opened";
    case ErrorCause::ReadFailed:
        return "cannot be read";
    case ErrorCause::NoFrames:
        return "holds no MPEG audio frames";
    case ErrorCause::RangeEmpty:
        return "holds no frame in the asked span";
    case ErrorCause::CreateFailed:
        return "cannot be created";
    case ErrorCause::WriteFailed:
        return "cannot be written";
    case ErrorCause::CommitFailed:
        return "cannot be given its name";
    case ErrorCause::NameTooLong:
        return "would get a name that is too long";
    case ErrorCause::NotExactable:
        return "cannot be cut to the sample (only Layer III)";
    case ErrorCause::SpanPastEnd:
        return "ends before the asked span starts";
    case ErrorCause::SizeTooSmall:
        return "cannot be cut into pieces that small (each needs its information frame, a silent frame and the frames around its span)";
    case ErrorCause::StreamsDiffer:
        return "is not of the first input's stream";
    case ErrorCause::OutputIsInput:
        return "is one of the inputs";
    case ErrorCause::DecodersDiffer:
        return "cannot be cut to the sample: decoders differ on its Xing/Info frame (one trims by it, the other "
               "passes over it or plays it, or it claims fewer frames than follow it, or its extension names an "
               "encoder one of them trims nothing after), so that no count of samples "
               "fits both";
    case ErrorCause::SpanByDamage:
        return "cannot be cut to the sample over the asked span: it lies by bytes after a frame that are no frame, "
               "which decoders each read their own way";
    case ErrorCause::FreeFormat:
        return "free-format stream: not supported";
    case ErrorCause::SynthesisCount:
        return "cannot be cut to the sample at the asked point: in a mono MPEG-2 or 2.5 stream one decoder rounds "
               "by how many frames it has synthesised, and no lead-in of silent frames gives a piece starting "
               "there the count the source has";
    case ErrorCause::RemoveFailed:
        return "cannot be removed";
    }
    return "failed";
}

bool HasOffset(const FrameError& error) {
    switch (error.cause) {
    case ErrorCause::ReadFailed:
    case ErrorCause::NoFrames:
    case ErrorCause::WriteFailed:
    case ErrorCause::DecodersDiffer:
    case ErrorCause::SpanByDamage:
    case ErrorCause::SynthesisCount:
        return true;
    case ErrorCause::RangeEmpty:
    case ErrorCause::OpenFailed:
    case ErrorCause::CreateFailed:
    case ErrorCause::CommitFailed:
    case ErrorCause::NameTooLong:
    case ErrorCause::NotExactable:
    case ErrorCause::SpanPastEnd:
    case ErrorCause::SizeTooSmall:
    case ErrorCause::StreamsDiffer:
    case ErrorCause::OutputIsInput:
    case ErrorCause::FreeFormat:
    case ErrorCause::RemoveFailed:
        return false;
    }
    return false;
}

std::string ErrorText(const FrameError& error) {
    std::string text = CauseText(error.cause);
    if (error.reason) text += ": " + error.reason.Reason();
    return text;
}

}   // namespace vorlix::frames
