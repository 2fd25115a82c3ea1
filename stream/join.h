// Joining: every input, in order, into one output file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "base/path_buffer.h"
#include "base/failure.h"

namespace vorlix {

enum class JoinOutcome {
    Joined,
    // The output is one of the inputs: opening it for writing would empty it
    // before it is read, so nothing is written.
    OutputIsListed,
    // The output's name is a folder, FIFO or device: refused before any read.
    OutputNotAFile,
    // An input failed while it was read: the output is not made (`failure`
    // names the input).
    ReadFailed,
    // With JoinInputs::EveryOneNeeded, an input could not be opened: the output is not made.
    InputNotOpened,
    // The output could not be created or written (`failure` names it): it is not made.
    WriteFailed,
};

// The output is written under a temporary name and takes its name only when
// every byte is in it, so a failed join leaves nothing, and a file or link of
// the output's name is replaced (after a flush), never written through.
struct JoinResult {
    JoinOutcome outcome = JoinOutcome::Joined;
    bool complete = true;                // Joined: the output holds every byte of the inputs that opened
    std::vector<Failure> unopened;   // inputs that could not be opened: they add nothing, the join goes on
    Failure failure;                 // what ended the join, for the outcomes that name one
};

enum class JoinInputs {
    SkipUnopened,     // an input that cannot be opened adds nothing and the join goes on (the window program's rule)
    EveryOneNeeded,   // an input that cannot be opened ends the join without an output
};

// Every file is reached through access (base/file_faults.h).
JoinResult JoinFiles(std::span<const PathBuffer> inputs, const PathBuffer& output,
                     JoinInputs rule = JoinInputs::SkipUnopened, FileAccess access = {});

enum class AppendOutcome { Appended, NotOpened, ReadFailed, WriteFailed };
// Appends one file to the output; failure says why it did not (for
// WriteFailed its path is left to the caller, who knows the output's name).
// block is the buffer for copies the system cannot make by itself. The input
// is reached through the output's access.
AppendOutcome AppendFile(ByteStream& output, const PathBuffer& inputPath, std::span<std::uint8_t> block,
                         Failure& failure);

}   // namespace vorlix
