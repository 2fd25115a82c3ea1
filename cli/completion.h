// Shell completion scripts for bash, zsh and fish, made from the parser's own
// definitions of the commands and their options, so that they name every
// command and option there is and no other. The Linux build writes them with
// "vorlix-cli --completion SHELL" and cmake --install puts them where each
// shell looks.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace vorlix::cli {

// The script for shell ("bash", "zsh" or "fish"); nothing for another name.
std::optional<std::string> CompletionScript(const CLI::App& program, const std::string& shell);

}   // namespace vorlix::cli
