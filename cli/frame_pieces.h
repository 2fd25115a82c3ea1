// Runs a frame-exact split, extract or cut and reports its pieces.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/placement.h"
#include "frames/exact_split.h"
#include "frames/frame_split.h"

namespace vorlix::cli {

// How many pieces a command makes: a name template must tell many apart.
enum class PieceCount { One, Many };

// The pieces are placed as placement.h says: -d, --name, --force, --dry-run.
void RunFramePieces(Output& output, const frames::SplitRequest& request, const PlacementOptions& options,
                    PieceCount count);
// tracks: the CUE sheet's fields, one a piece, for a name template.
void RunExactPieces(Output& output, const frames::ExactRequest& request, const PlacementOptions& options,
                    PieceCount count, const std::vector<TrackFields>& tracks = {});
// A template fits the command: its time fields only where times are known
// (times), its track fields only for a CUE sheet's pieces (tracks), and a
// field that differs from piece to piece where there are many. Usage error otherwise.
bool CheckTemplate(Output& output, const Placement& placement, PieceCount count, bool times, bool tracks);

// A duration: a finite number above zero ("nan", "inf", 0 and negative
// numbers refused as usage errors).
extern const CLI::Validator kPositiveDuration;

// The --frames flag, the --sync flag of the byte mode and the --extension
// option every piece-making command has, and its input files (one, or with
// manyFiles several, whose pieces are numbered on across them).
struct PieceOptions {
    bool frames = false;
    bool exact = false;
    bool sync = false;
    std::string extension = "mp3";
    std::vector<std::string> files;
    PlacementOptions place;
};
// With exactMode, --exact besides (split and cut).
void AddPieceOptions(CLI::App& command, PieceOptions& options, bool manyFiles = false, bool exactMode = false);

}   // namespace vorlix::cli
