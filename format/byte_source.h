// What the layout readers report of the bytes they read (base/byte_source.h).
#pragma once

#include <cstdint>

#include "base/byte_source.h"

namespace vorlix::format {

// A read that failed, and where: a layout read through it is not the file's.
struct ReadFailure {
    std::uint64_t offset = 0;
    FileError error;
};

}   // namespace vorlix::format
