// Cutting by time: the span between two times of a file, as the proportion
// of its bytes that the times are of the whole time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/file_faults.h"
#include "base/path_buffer.h"
#include "stream/split.h"

namespace vorlix {

// Each time field is read into 20 bytes.
inline constexpr std::size_t kTimeFieldSize = 20;

struct CutOptions {
    const char* extension = "mp3";
    const char* wholeTime = "";   // the playing time of the whole file
    const char* firstTime = "";   // the two ends of the span, in either order
    const char* secondTime = "";
    bool syncCheck = false;
    PieceBase pieceBase = {};   // stream/split.h
};

// Writes the piece "%s-%s.%s" (the path without its extension, the earlier
// time without its ':' characters, the extension); listed are the files no
// piece may replace. Nothing (and no report) when the whole time is 0.
std::optional<PieceReport> CutByTime(const PathBuffer& input, std::span<const PathBuffer> listed,
                                     const CutOptions& options, FileAccess access = {});
// Seconds of "h:m:s", "m:s" or "s"; malformed parts count as 0, more than two ':' give 0.
std::int32_t ParseTimeText(const char* text);

}   // namespace vorlix
