// The refusals of a command that reads a file to write it, before it reads
// anything: the file's lock is held by another writer, cannot be made, or
// what a killed run left half done cannot be undone.
#pragma once

#include <string>

#include "base/in_place_write.h"
#include "base/rewrite_lock.h"
#include "cli/output.h"

namespace vorlix::cli {

// Whether the command stops here (the failure recorded). A command that only
// shows goes on without the lock in a folder that takes no lock file: no
// writer can have left anything there to undo.
bool GuardRefuses(Output& output, const std::string& file, const RewriteGuard& guard, bool writing);
// The same refusal as its text; empty when the command goes on.
std::string GuardRefusal(const RewriteGuard& guard, bool writing);

// Why a tag written in place is not in the file, and what became of it.
std::string NotWrittenInPlaceText(const InPlaceResult& written);

// Said of a file that another program changed between the read and the write.
inline constexpr char kChangedSinceReadText[] =
    "another program replaced or changed the file since it was read; nothing was written";

}   // namespace vorlix::cli
