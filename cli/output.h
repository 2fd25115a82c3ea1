// How vorlix-cli reports: results on standard output as text or, with
// --json, as one JSON document; failures on standard error naming the file
// and the reason (and, with --json, as a JSON error on standard output too).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "frames/frame_error.h"

namespace vorlix::cli {

enum class ExitCode : int { Ok = 0, Failed = 1, Usage = 2 };

class Output {
public:
    bool json = false;
    ExitCode status = ExitCode::Ok;

    void Text(const std::string& text) const;
    void Json(const nlohmann::json& document) const;
    // A failure of the operation on file: the exit status becomes 1.
    void Fail(const std::string& file, const std::string& reason, std::uint64_t offset);
    // The same where no offset means anything (a file that cannot be opened or read).
    void Fail(const std::string& file, const std::string& reason);
    void Fail(const std::string& input, const frames::FrameError& error);
};

// A name or other text of the system's code page as JSON text (UTF-8).
std::string JsonText(const std::string& text);

}   // namespace vorlix::cli
