// The names of the files the system keeps beside the files it works on
// (temporaries, journals, intent records, locks): ".vorlix-<kind><process
// id>-<16 hex digits><suffix>" in the file's folder. The process id tells a
// later run whether the one that made the name still runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// The system's side of these two is in system_unix.cpp and system_win.cpp.
std::uint64_t CurrentProcessId();
// Whether a process of that id runs (or cannot be asked: taken as running,
// so that nothing of a live run is touched).
bool ProcessRuns(std::uint64_t pid);

// The folder part of path with its separator ("" for a bare name).
std::string FolderOf(const std::string& path);

// A fresh name in folder (with its separator, or "") for this process, of
// the kind ("" for a temporary, "journal-", ...) and with the suffix.
std::string OwnedNameIn(const std::string& folder, std::string_view kind, std::string_view suffix);
// The process id in an owned name of that kind and suffix, or 0 when the
// name is not one.
std::uint64_t OwnerOfName(std::string_view name, std::string_view kind, std::string_view suffix);

}   // namespace vorlix
