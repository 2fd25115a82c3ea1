#include "cli/option_checks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorlix::cli {
namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string WholeAtLeast(const std::string& text, bool zero) {
    if (!AllDigits(text)) return "must be a whole number, not " + text;
    if (!zero && text.find_first_not_of('0') == std::string::npos) return "must be at least 1";
    return {};
}

}   // namespace

const CLI::Validator kWholeAtLeastOne([](std::string& text) { return WholeAtLeast(text, false); }, "",
                                      "a whole number of at least 1");
const CLI::Validator kWholeAtLeastZero([](std::string& text) { return WholeAtLeast(text, true); }, "",
                                       "a whole number");

CLI::Validator NotStandardInput(const std::string& why) {
    return CLI::Validator(
        [why](std::string& text) -> std::string {
            if (text == "-") return "- (standard input) " + why + "; give a file";
            return {};
        },
        "", "not standard input");
}

const CLI::Validator kPositiveFinite(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(value) || errno == ERANGE) {
            return "must be a number, not " + text;
        }
        if (value <= 0) return "must be above 0, not " + text;
        return {};
    },
    "", "a positive number");

}   // namespace vorlix::cli
