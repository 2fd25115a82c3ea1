// Placeholder until the CUE sheet reader lands.
#pragma once
#include <string>
#include "frames/exact_split.h"
namespace vorlix::cli {
struct CueTracks {
    frames::ExactTracks tracks;
    std::string error;
};
inline CueTracks LoadCueTracks(const std::string&, const std::string&) { return {{}, "CUE sheets are not read yet"}; }
}   // namespace vorlix::cli
