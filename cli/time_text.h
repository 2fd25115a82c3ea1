// Times on the command line: [[HH:]MM:]SS[.fraction] ("90", "01:30.5",
// "1:02:03.25"). The leading part may be as large as it likes ("90:00" is
// 90 minutes); a part after a colon is below 60; only the last part has a
// fraction. No sign, no exponent: a time is finite and not negative.
#pragma once

#include <optional>
#include <string>

namespace vorlix::cli {

std::optional<double> ParseTime(const std::string& text);
// What ParseTime takes, for help texts and messages.
inline constexpr const char* kTimeForm = "[[HH:]MM:]SS[.fraction]";
// "MM:SS.mmm", with hours in front from an hour on.
std::string ClockText(double seconds);

}   // namespace vorlix::cli
