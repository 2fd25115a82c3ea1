#include "cli/output.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/ansi_text.h"
#endif

namespace vorlix::cli {

void Output::Text(const std::string& text) const { std::fwrite(text.data(), 1, text.size(), stdout); }

void Output::Json(const nlohmann::json& document) const {
    Text(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void Output::Fail(const std::string& file, const std::string& reason, std::uint64_t offset) {
    status = ExitCode::Failed;
    std::fprintf(stderr, "vorlix-cli: %s: %s (at byte %llu)\n", file.c_str(), reason.c_str(),
                 static_cast<unsigned long long>(offset));
    if (json) Json({{"error", {{"file", JsonText(file)}, {"reason", reason}, {"offset", offset}}}});
}

void Output::Fail(const std::string& file, const std::string& reason) {
    status = ExitCode::Failed;
    std::fprintf(stderr, "vorlix-cli: %s: %s\n", file.c_str(), reason.c_str());
    if (json) Json({{"error", {{"file", JsonText(file)}, {"reason", reason}}}});
}

void Output::Fail(const std::string& input, const frames::FrameError& error) {
    Fail(error.file.empty() ? input : error.file, frames::CauseText(error.cause), error.offset);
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
