// Sequential renaming: every input to the output's file name with a running
// four-digit number from 0000, each in its own folder.
#pragma once

#include <span>
#include <vector>

#include "base/path_buffer.h"
#include "base/failure.h"

namespace vorlix {

struct RenameResult {
    PathBuffer lastName;    // the new name built last (for the last entry), renamed or not
    PathBuffer directory;   // the last entry's folder; empty for an empty list
    // The same folder as a current folder (FolderToEnter: "/" for a file at
    // the top); empty for a bare name or an empty list.
    PathBuffer folderToEnter;
    int renamed = 0;        // files renamed; the next number
    // The entries that kept their names, and why (FailureStep::Name: the new name would not fit).
    std::vector<Failure> notRenamed;
};

// Each entry is renamed by its whole name to its folder part followed by the
// new name, so every entry, relative ones included, names the file it names
// for the caller; the current folder is neither used nor changed.
//
// An entry that is a folder, FIFO or device is not renamed (it is no file
// of the list's kind), and keeps its number for the next entry, as one whose
// rename the system refuses.
RenameResult RenameSequential(std::span<const PathBuffer> inputs, const PathBuffer& outputPath);

}   // namespace vorlix
