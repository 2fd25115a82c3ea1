// The one runner of many files for the commands that work on each file of a
// library alone: FILE... and -r DIR (the files ending in .mp3, any case, in
// the folder and below; symbolic links are not followed), worked on side by
// side (-j N, the number of processors unless given), reported in input
// order. A file that fails is named and the others go on; the exit status
// is 1 when any failed.
//
// With --json, one file given alone gives its own document; -r or several
// files give {"files": [...]}, one document per file in input order (a
// failed file {"file", "error"}), and the errors as every command reports
// them.
#pragma once

#include <CLI/CLI.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"

namespace vorlix::cli {

struct FileSet {
    std::vector<std::string> files;
    std::vector<std::string> folders;   // -r
    unsigned jobs = 0;                  // 0: the number of processors
    // Set by AddFileSetOptions: the parsed command line, whose order of
    // FILEs and -r folders is the input order. Without it (a set filled in
    // code) the FILEs come first, then the folders.
    const CLI::App* parsed = nullptr;
    const CLI::Option* fileOption = nullptr;
    const CLI::Option* folderOption = nullptr;
};

// FILE... (description names what they are), -r/--recursive DIR (repeatable)
// and -j/--jobs N on command. At least one file or folder is required.
void AddFileSetOptions(CLI::App& command, FileSet& set, const std::string& description);

// What one file gave: the text to print, its JSON document, its failure.
// Built by the work on a worker thread; printed by the runner in order.
struct FileReport {
    std::string text;
    nlohmann::json json;   // null: the file failed
    // Set: why the file failed (base/failure.h), told in words as the
    // runner prints it; the record's offset where a place helps.
    std::optional<Failure> failure;
    FailureWords words = FailureWords::WhatAndWhy;
    // What the summary counts ("changed", "undecided"), by name.
    std::map<std::string, std::size_t> counts;

    bool Failed() const { return failure.has_value(); }
    // The file failed, as the record says.
    void Fail(Failure why, FailureWords told = FailureWords::WhatAndWhy) {
        failure = std::move(why);
        words = told;
    }
    // The file refused in the command's own words ("is empty"). An empty
    // refusal is none: the file goes on, so that a check that names no
    // refusal can be handed over as it is.
    void Refuse(std::string refusal) {
        if (!refusal.empty()) Fail(Refused({}, std::move(refusal)));
    }
};

// The failure of a report as a failure of file (the name as given: a file
// read through a spool, "-", keeps its name); gives the record as told.
Failure FailReport(Output& output, const std::string& file, const FileReport& report);

using FileWork = std::function<FileReport(const std::string& file)>;

struct RunSummary {
    std::size_t files = 0;
    std::size_t failed = 0;
    std::map<std::string, std::size_t> counts;   // summed over the files
    bool many = false;   // -r or several files: the document was {"files": [...]}
};

// The files of the set in input order: the FILEs and the -r folders in the
// order of the command line, each folder's files sorted by name. A folder that cannot be read is a failure
// named on output; the files found go on.
std::vector<std::string> ListFiles(const FileSet& set, Output& output, bool& many);

// Runs work on every file of the set, set.jobs at a time, and prints the
// reports in input order: text as it comes, the JSON document at the end.
// The work must touch nothing shared: it runs on several threads at once.
RunSummary RunFiles(Output& output, const FileSet& set, const FileWork& work);

// "12 files: 3 changed, 1 undecided, 2 failed" for the counts named, in order.
std::string SummaryText(const RunSummary& summary, const std::vector<std::string>& names);

}   // namespace vorlix::cli
