// The refusals of a command that reads a file to write it, before it reads
// anything: the file's lock is held by another writer, cannot be made, or
// what a killed run left half done cannot be undone.
#pragma once

#include <string>

#include "base/rewrite_lock.h"
#include "cli/output.h"

namespace vorlix::cli {

// Whether the command stops here (the failure recorded). A command that only
// shows goes on without the lock in a folder that takes no lock file: no
// writer can have left anything there to undo.
bool GuardRefuses(Output& output, const std::string& file, const RewriteGuard& guard, bool writing);
// The same refusal as its text; empty when the command goes on.
std::string GuardRefusal(const RewriteGuard& guard, bool writing);

}   // namespace vorlix::cli
