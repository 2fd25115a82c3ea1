#include "cli/output.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include "text/ansi_text.h"
#endif

namespace vorlix::cli {

void Output::Text(const std::string& text) const {
    if (!json) std::fwrite(text.data(), 1, text.size(), stdout);
}

void Output::Json(const nlohmann::json& document) { result_ = document; }

void Output::Record(nlohmann::json error) {
    if (status == ExitCode::Ok) status = ExitCode::Failed;
    errors_.push_back(std::move(error));
}

void Output::Fail(const std::string& file, const std::string& reason, std::optional<std::uint64_t> offset) {
    std::string at;
    if (offset) at = " (at byte " + std::to_string(*offset) + ")";
    std::fprintf(stderr, "vorlix-cli: %s: %s%s\n", file.c_str(), reason.c_str(), at.c_str());
    nlohmann::json error{{"file", JsonText(file)}, {"reason", reason}};
    if (offset) error["offset"] = *offset;
    Record(std::move(error));
}

void Output::Fail(const std::string& file, const std::string& what, const FileError& error,
                  std::optional<std::uint64_t> offset) {
    Fail(file, what + ": " + error.Reason(), offset);
    errors_.back()["system_reason"] = error.Reason();
}

void Output::Fail(const std::string& input, const frames::FrameError& error) {
    // Only a read or write stops at a place worth naming.
    Fail(error.file.empty() ? input : error.file, frames::ErrorText(error),
         frames::HasOffset(error) ? std::optional(error.offset) : std::nullopt);
}

void Output::Note(const std::string& file, const std::string& note) {
    std::fprintf(stderr, "vorlix-cli: %s: %s\n", file.c_str(), note.c_str());
}

void Output::Usage(const std::string& message) {
    std::fprintf(stderr, "vorlix-cli: %s\n", message.c_str());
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
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return static_cast<int>(status);
}

#ifdef _WIN32
std::string JsonText(const std::string& text) {
    if (text.empty()) return text;
    const std::wstring utf16 = ToWide(text);
    const int wide = static_cast<int>(utf16.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
#else
// Names on this system are UTF-8 already; bytes that are not are replaced when printed.
std::string JsonText(const std::string& text) { return text; }
#endif

}   // namespace vorlix::cli
