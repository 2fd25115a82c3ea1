#include "cli/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "base/wide_text.h"
#endif

namespace vorlix::cli {
namespace {

// -q for the remarks, which are written without an Output at hand.
bool quietRun = false;

#ifdef _WIN32
// The console that stream writes to, or nothing for a pipe or a file (the
// console calls fail on them).
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}
#endif

// The system's reason for the first write to standard output that failed,
// for Finish; empty while none did.
std::string outputWriteError;

void NoteWriteError(std::FILE* stream, std::string reason) {
    if (stream == stdout && outputWriteError.empty()) outputWriteError = std::move(reason);
}

}   // namespace

void WriteText(std::FILE* stream, std::string_view text) {
    if (text.empty()) return;
#ifdef _WIN32
    if (const HANDLE console = ConsoleOf(stream)) {
        // What went through the C stream before comes first.
        if (std::fflush(stream) != 0) NoteWriteError(stream, std::strerror(errno));
        const std::wstring wide = ShownWide(text);
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
            NoteWriteError(stream, FileError{static_cast<int>(GetLastError())}.Reason());
        }
        return;
    }
#endif
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) NoteWriteError(stream, std::strerror(errno));
}

void Output::QuietRemarks(bool quiet) { quietRun = quiet; }

void Output::Text(const std::string& text) const {
    // A flag among others ("-fq") reaches the remarks here.
    quietRun = quietRun || quiet;
    if (!json && !dataOnStdout && !quiet) WriteText(stdout, text);
}

ProgressChoice Output::ProgressWanted() const {
    quietRun = quietRun || quiet;
    const ProgressMode mode = progressOff ? ProgressMode::Off : progressOn ? ProgressMode::On : ProgressMode::Auto;
    return {mode, json, quiet};
}

void Output::Json(nlohmann::json document) { result_ = std::move(document); }

void Output::Record(nlohmann::json error) {
    if (status == ExitCode::Ok) status = ExitCode::Failed;
    errors_.push_back(std::move(error));
}

void Output::Fail(const std::string& file, const std::string& reason, std::optional<std::uint64_t> offset) {
    std::string at;
    if (offset) at = " (at byte " + std::to_string(*offset) + ")";
    WriteText(stderr, "vorlix-cli: " + file + ": " + reason + at + "\n");
    nlohmann::json error{{"file", JsonText(file)}, {"reason", reason}};
    if (offset) error["offset"] = *offset;
    Record(std::move(error));
}

std::string FailureWording(const Failure& failure, FailureWords words) {
    return words == FailureWords::Why ? FailureReason(failure) : FailureText(failure);
}

void Output::Fail(const std::string& input, const Failure& failure, FailureWords words,
                  std::string_view consequence) {
    std::string text = FailureWording(failure, words);
    if (!consequence.empty()) text += "; " + std::string(consequence);
    Fail(failure.file.empty() ? input : failure.file, text, failure.offset);
}

void Output::Note(const std::string& file, const std::string& note) {
    if (quietRun) return;
    WriteText(stderr, "vorlix-cli: " + file + ": " + note + "\n");
}

void Output::Usage(const std::string& message) {
    WriteText(stderr, "vorlix-cli: " + message + "\n");
    status = ExitCode::Usage;
    errors_.push_back({{"usage", true}, {"reason", message}});
}

int Output::Finish() const {
    if (json) {
        nlohmann::json document;
        if (errors_.empty()) {
            document = result_.value_or(nlohmann::json::object());
        } else {
            document = {{"error", errors_.front()}, {"errors", errors_}};
            if (result_) document["result"] = *result_;
        }
        const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        WriteText(stdout, text);
    }
    // What did not reach standard output (a full disk, a closed device) is a
    // failure of the run, whatever else it did, as for any other program
    // whose output is its result.
    if (std::fflush(stdout) != 0) NoteWriteError(stdout, std::strerror(errno));
    if (outputWriteError.empty()) return static_cast<int>(status);
    WriteText(stderr, "vorlix-cli: write error: " + outputWriteError + "\n");
    return std::max(static_cast<int>(status), static_cast<int>(trouble));
}

std::string JsonText(const std::string& text) { return text; }

}   // namespace vorlix::cli
