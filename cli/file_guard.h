// The refusals of a command that reads a file to write it, before it reads
// anything: the file's lock is held by another writer, cannot be made, or
// what a killed run left half done cannot be undone.
#pragma once

#include <string>
#include <vector>

#include "base/in_place_write.h"
#include "base/rewrite_lock.h"
#include "cli/file_runner.h"
#include "cli/output.h"

namespace vorlix::cli {

// Whether the command stops here (the failure recorded). A command that only
// shows goes on without the lock in a folder that takes no lock file (no
// writer can have left anything there to undo), and when another writer
// holds it for the whole wait (that writer undid what killed runs left).
bool GuardRefuses(Output& output, const std::string& file, const RewriteGuard& guard, bool writing);
// The same refusal as its text; empty when the command goes on.
std::string GuardRefusal(const RewriteGuard& guard, bool writing);

// Before a command reads a file that it does not write (info, header, dump,
// compare, the input of pieces and of a join): what a killed writer left
// half done to the file is undone first, so that no torn tag is read, at
// the cost of one look at each folder for the whole run (FolderLooks,
// shared by the run's threads). A file another writer holds the whole wait
// is read as it is: that writer undid what killed runs left before it
// began. The refusal, empty when the command goes on; "-" (standard input)
// goes on.
std::string SettleForReading(const std::string& file);
// The same for each file, every refusal named on output: false when any.
bool SettledForReading(Output& output, const std::vector<std::string>& files);
// The name a report of the runner of many files reads file by
// (cli/standard_input.h's ReadablePath), settled for reading; empty, the
// report's refusal set, when the file is not to be read.
std::string SettledPath(const std::string& file, FileReport& report);

// Why a tag written in place is not in the file, and what became of it.
std::string NotWrittenInPlaceText(const InPlaceResult& written);

// Said of a file that another program changed between the read and the write.
inline constexpr char kChangedSinceReadText[] =
    "another program replaced or changed the file since it was read; nothing was written";

}   // namespace vorlix::cli
