// Names as std::filesystem takes them. Every name inside the program is
// UTF-8; on Windows the narrow forms of std::filesystem are in the ANSI code
// page, so a path goes through its wide form there.
#pragma once

#include <filesystem>
#include <string>

namespace vorlix::cli {

// The path of a UTF-8 name (empty on Windows for bytes that are not UTF-8).
std::filesystem::path NativePath(const std::string& utf8);
// A path as UTF-8 (on Windows a unit that no character is becomes U+FFFD).
std::string Utf8Of(const std::filesystem::path& path);

}   // namespace vorlix::cli
