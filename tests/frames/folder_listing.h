// A folder's names with their bytes as one value, so that a fault test
// asserts in one comparison that a run left no piece and no temporary file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_files.h"

namespace vorlix::testing {

// Every name in the folder with its bytes (a folder, link target aside, or
// other non-file as an empty value).
using Listing = std::map<std::string, Bytes>;

inline Listing ListingOf(const std::filesystem::path& folder) {
    Listing listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        listing[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : Bytes{};
    }
    return listing;
}

inline std::string Names(const Listing& listing) {
    std::string names;
    for (const auto& [name, bytes] : listing) names += name + " ";
    return names;
}

// What a sweep over fault points found; Print gives the figures a line.
struct FaultTally {
    std::uint64_t points = 0;
    std::uint64_t successes = 0;
    std::uint64_t wrongSuccesses = 0;   // successes whose files are not the clean run's
    std::uint64_t leftovers = 0;        // failed runs that left a file behind
};

inline void Print(const char* what, const FaultTally& tally) {
    std::printf("[ faults   ] %s: %llu fault points, %llu successes (%llu with wrong files), %llu runs leaving files\n",
                what, static_cast<unsigned long long>(tally.points), static_cast<unsigned long long>(tally.successes),
                static_cast<unsigned long long>(tally.wrongSuccesses),
                static_cast<unsigned long long>(tally.leftovers));
}

}   // namespace vorlix::testing
