// Checks of numeric options whose messages say what is wanted (CLI11's own
// name the range as 0 to the largest double).
#pragma once

#include <CLI/CLI.hpp>

namespace vorlix::cli {

// A whole number of at least 1 ("0", "-3", "1.5" and "x" are refused).
extern const CLI::Validator kWholeAtLeastOne;
// A whole number of at least 0.
extern const CLI::Validator kWholeAtLeastZero;
// A file name that is not "-": standard input cannot be read where the
// command must seek in the file or read it more than once.
CLI::Validator NotStandardInput(const std::string& why);
// A finite number above 0 ("0", "-1", "nan" and "inf" are refused).
extern const CLI::Validator kPositiveFinite;

}   // namespace vorlix::cli
