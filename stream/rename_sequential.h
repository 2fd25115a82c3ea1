// Sequential renaming: every input to the output's file name with a running
// four-digit number from 0000, each in its own folder.
#pragma once

#include <span>
#include <vector>

#include "base/path_buffer.h"
#include "stream/file_failure.h"

namespace vorlix {

struct RenameResult {
    PathBuffer lastName;    // the new name built last (for the last entry), renamed or not
    PathBuffer directory;   // the last entry's folder; empty for an empty list
    int renamed = 0;        // files renamed; the next number
    // The entries that kept their names, and why (code 0: the new name would not fit).
    std::vector<FileFailure> notRenamed;
};

// An entry that is a folder, FIFO or device is not renamed (it is no file
// of the list's kind), and keeps its number for the next entry, as one whose
// rename the system refuses.

// Leaves the process's current directory at the last entry's folder.
RenameResult RenameSequential(std::span<const PathBuffer> inputs, const PathBuffer& outputPath);

}   // namespace vorlix
