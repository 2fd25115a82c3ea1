// tag --fix-encoding: every ID3v2 text that reads as another encoding than
// it declares (code page 932 or UTF-8 in a Latin-1 frame) rewritten as
// Unicode, UTF-16 with a byte order mark in 2.2 and 2.3, UTF-8 in 2.4, and
// every other byte of the file as it was. Texts of the ID3v1 tag stay in
// their code page: the window program reads them.
#pragma once

#include <string>

#include "cli/file_runner.h"
#include "text/legacy_text.h"

namespace vorlix::cli {

struct FixOptions {
    LegacyAssumption assume = LegacyAssumption::Auto;
    bool dryRun = false;   // nothing is written; the report says what would change
    bool json = true;      // the JSON document is wanted (text output needs none)
};

// The report of one file: its text lines, its JSON document {"file",
// "fixed": [{"id", "was", "was_bytes", "now", "read_as"}], "undecided":
// [{"id", "text"}], "written"}, counted as "changed" and "undecided".
FileReport FixEncoding(const std::string& file, const FixOptions& options);

}   // namespace vorlix::cli
