// split, extract and cut without --frames: the window program's byte rules,
// through the same operations, so the pieces are the window program's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/placement.h"

namespace vorlix::cli {

struct BytePieceOptions {
    std::string extension = "mp3";
    bool sync = false;
    PlacementOptions place;
};

void RunByteSplit(Output& output, const std::vector<std::string>& files, std::int32_t size,
                  const BytePieceOptions& options);
void RunByteExtract(Output& output, const std::string& file, std::int32_t size, std::int32_t start,
                    const BytePieceOptions& options);
// The times as the window program's fields take them ("h:m:s", "m:s" or seconds).
void RunByteCut(Output& output, const std::string& file, const std::string& whole, const std::string& from,
                const std::string& to, const BytePieceOptions& options);

}   // namespace vorlix::cli
