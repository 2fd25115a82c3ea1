// The comparison of two files and the head dump of one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlix {

struct Comparison {
    bool same = false;        // both ran out together; a file that cannot be opened never counts as ended
    std::int64_t count = 0;   // leading bytes in which both files agree
};

Comparison CompareFiles(const char* outputPath, const char* firstPath);
// The first 256 bytes as " %02x" each, "\r\n" after every 16th; nothing for an
// empty file or one that cannot be opened.
std::optional<std::string> HeadDumpText(const char* path);

}   // namespace vorlix
