// What the layout readers read from (base/byte_source.h), and how they
// report a read that failed: the one failure record (base/failure.h), its
// step Read, its offset where the read began. A layout read through a failed
// read is not the file's.
#pragma once

#include <cstdint>

#include "base/byte_source.h"
#include "base/failure.h"

namespace vorlix::format {

// The read of the source at offset failed by cause.
inline Failure ReadFailed(std::uint64_t offset, FileError cause) {
    return StepFailed({}, FailureStep::Read, cause, offset);
}

}   // namespace vorlix::format
