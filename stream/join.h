// Joining: every input, in order, into one output file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "base/path_buffer.h"

namespace vorlix {

enum class JoinOutcome {
    Joined,
    // The output is one of the inputs: opening it for writing would empty it
    // before it is read, so nothing is written.
    OutputIsListed,
};

struct JoinResult {
    JoinOutcome outcome = JoinOutcome::Joined;
    bool complete = true;                  // the output opened and every byte read reached it
    std::vector<std::string> unreadable;   // inputs that could not be opened (they add nothing)
};

JoinResult JoinFiles(std::span<const PathBuffer> inputs, const PathBuffer& output);
// Appends one file to the output; false when the input could not be opened.
// An output that cannot be written still has the input read to its end.
// block is the buffer for copies the system cannot make by itself.
bool AppendFile(ByteStream& output, const PathBuffer& inputPath, std::span<std::uint8_t> block);

}   // namespace vorlix
