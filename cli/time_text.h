// Times on the command line: "MM:SS", "H:MM:SS" or seconds, each with an
// optional fraction ("01:30.5", "90.5").
#pragma once

#include <optional>
#include <string>

namespace vorlix::cli {

std::optional<double> ParseTime(const std::string& text);
// "MM:SS.mmm", with hours in front from an hour on.
std::string ClockText(double seconds);

}   // namespace vorlix::cli
