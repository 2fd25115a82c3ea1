// How vorlix-cli reports. Results go to standard output as text or, with
// --json, as one JSON document; failures to standard error, naming the file
// and the reason. With --json every run prints exactly one JSON document on
// standard output, which Finish prints at the end: the result, or, when
// anything failed, {"error": first, "errors": [every error], "result": ...}
// (the result only when the command gave one).
//
// Every text the program prints goes through WriteText, in UTF-8 as every
// text inside the program: to a console on Windows it goes as UTF-16
// (WriteConsoleW, so that a console of any code page shows every name), to a
// pipe or a file, and anywhere on Linux, as its UTF-8 bytes.
//
// Exit status: 0 success, 1 failure of an operation, 2 a wrong command line.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/native_file.h"
#include "cli/progress.h"
#include "base/failure.h"

namespace vorlix::cli {

enum class ExitCode : int { Ok = 0, Failed = 1, Usage = 2 };

// How a failure record is told: what failed and the system's reason
// ("cannot be read: Input/output error"), or the reason alone where the
// command's own words say what failed ("Input/output error; no output is
// made").
enum class FailureWords { WhatAndWhy, Why };
// The record's text in those words (base/failure.h's one table).
std::string FailureWording(const Failure& failure, FailureWords words);

// Writes UTF-8 text to stdout or stderr as described above.
void WriteText(std::FILE* stream, std::string_view text);

class Output {
public:
    bool json = false;
    ExitCode status = ExitCode::Ok;
    // Standard output holds a file's bytes (-o -): no text goes after them.
    bool dataOnStdout = false;
    // The status of a run whose standard output could not be written: 1, or
    // 2 for a command whose 1 says something else (compare, as cmp).
    ExitCode trouble = ExitCode::Failed;
    // -q: errors only. --progress and --no-progress (cli/progress.h).
    bool quiet = false;
    bool progressOn = false;
    bool progressOff = false;
    ProgressChoice ProgressWanted() const;

    // Text output; nothing with --json, whose one document is the result.
    void Text(const std::string& text) const;
    // The run's result; printed by Finish. A later result replaces an earlier one.
    void Json(nlohmann::json document);
    // A failure of the operation on file: the exit status becomes 1. The
    // offset only where a place in the file helps ("(at byte N)").
    void Fail(const std::string& file, const std::string& reason, std::optional<std::uint64_t> offset = std::nullopt);
    // A failure record (base/failure.h), the one way a record becomes a
    // message: "file: text[; consequence] (at byte N)", file the record's, or
    // input where it names none; the offset where the record has one.
    void Fail(const std::string& input, const Failure& failure, FailureWords words = FailureWords::WhatAndWhy,
              std::string_view consequence = {});
    // A remark on file that is no failure ("file: note" on standard error,
    // also with --json): neither the exit status nor the document changes.
    // Nothing with -q.
    static void Note(const std::string& file, const std::string& note);
    // -q for the remarks, which have no Output at hand.
    static void QuietRemarks(bool quiet);
    // A wrong command line (CLI11's message, or one of a command's own checks): exit status 2.
    void Usage(const std::string& message);
    // The one JSON document of the run, with --json; gives the exit status.
    // A write or flush of standard output that failed, at any point of the
    // run, makes it `trouble` at least, with "write error: <reason>" on
    // standard error.
    int Finish() const;

private:
    void Record(nlohmann::json error);

    std::optional<nlohmann::json> result_;
    std::vector<nlohmann::json> errors_;
};

// A name or other text as JSON text. Names are UTF-8 already in both builds;
// bytes that are not are replaced when the document is printed.
std::string JsonText(const std::string& text);

}   // namespace vorlix::cli
