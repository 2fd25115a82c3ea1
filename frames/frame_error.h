// What went wrong in a frame operation, where, and in which file.
#pragma once

#include <cstdint>
#include <string>

namespace vorlix::frames {

enum class ErrorCause : std::uint8_t {
    OpenFailed,     // the input cannot be opened
    ReadFailed,     // a read ended before the end of the input
    NoFrames,       // no chain of frames in the audio
    RangeEmpty,     // the asked span holds no frame
    CreateFailed,   // an output cannot be created
    WriteFailed,    // a write to an output did not complete
    CommitFailed,   // a complete output could not take its name
    NameTooLong,    // a piece's name does not fit a path
};

struct FrameError {
    ErrorCause cause = ErrorCause::ReadFailed;
    std::uint64_t offset = 0;   // in the input, or in the output named by file
    std::string file;           // empty: the input
};

const char* CauseText(ErrorCause cause);

}   // namespace vorlix::frames
