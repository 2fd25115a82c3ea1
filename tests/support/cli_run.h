// Running vorlix-cli (or a copy of it) in a folder, as a user would.
#pragma once

#include <filesystem>
#include <string>

namespace vorlix::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with the arguments (shell words) in folder; standard error
// goes through a file in the folder, removed afterwards.
CliRun RunCliIn(const std::filesystem::path& folder, const std::string& program, const std::string& arguments);

}   // namespace vorlix::testing
