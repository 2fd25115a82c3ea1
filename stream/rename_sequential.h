// Sequential renaming: every input to the output's file name with a running
// four-digit number from 0000, each in its own folder.
#pragma once

#include <span>

#include "base/path_buffer.h"

namespace vorlix {

struct RenameResult {
    PathBuffer lastName;    // the new name built last (for the last entry), renamed or not
    PathBuffer directory;   // the last entry's folder; empty for an empty list
    int renamed = 0;        // files renamed; the next number
};

// Leaves the process's current directory at the last entry's folder.
RenameResult RenameSequential(std::span<const PathBuffer> inputs, const PathBuffer& outputPath);

}   // namespace vorlix
