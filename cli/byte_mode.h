// What the byte-mode subcommands share: names checked the way the window
// program checks them, and the reports of the piece-writing operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/path_buffer.h"
#include "cli/output.h"
#include "stream/split.h"

namespace vorlix::cli {

// The name as the operations take it; nothing (after the failure is
// reported) for one longer than the 259 bytes a name may have: cut, it would
// name another file.
std::optional<PathBuffer> NameOf(Output& output, const std::string& name);
std::optional<std::vector<PathBuffer>> NamesOf(Output& output, const std::vector<std::string>& names);

// The system's reason for a failure, or the text given when it names none.

// Reports the pieces written, those left out because they are inputs, and
// every input that could not be opened or read (each a failure: exit 1; the
// pieces made before stay, they are whole). A piece that could not be written
// fails the run and its pieces are removed, so that no partial output stays behind.
void ReportPieces(Output& output, const PieceReport& report);

}   // namespace vorlix::cli
