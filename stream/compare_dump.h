// The comparison of two files and the head dump of one. Only regular files
// are read (a FIFO or device is refused at its opening, at once), and a
// failed read is an error, never the end of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/file_faults.h"
#include "base/failure.h"

namespace vorlix {

enum class CompareOutcome {
    Compared,     // both files read as far as the comparison needed
    NotOpened,    // a file could not be opened (`failure` names it): it never counts as ended
    ReadFailed,   // a read failed (`failure` names the file): `same` and `count` say nothing
};

struct Comparison {
    bool same = false;        // both ran out together; a file that cannot be opened never counts as ended
    std::int64_t count = 0;   // leading bytes in which both files agree
    CompareOutcome outcome = CompareOutcome::Compared;
    Failure failure;
};

Comparison CompareFiles(const char* outputPath, const char* firstPath, FileAccess access = {});

struct HeadDump {
    // The first 256 bytes as " %02x" each, "\r\n" after every 16th; nothing
    // for an empty file or one that cannot be opened or read.
    std::optional<std::string> text;
    FileError error;   // why the file could not be opened or read
};
HeadDump HeadDumpText(const char* path, FileAccess access = {});

}   // namespace vorlix
