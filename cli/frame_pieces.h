// Runs a frame-exact split, extract or cut and reports its pieces.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/output.h"
#include "frames/exact_split.h"
#include "frames/frame_split.h"

namespace vorlix::cli {

void RunFramePieces(Output& output, const frames::SplitRequest& request);
void RunExactPieces(Output& output, const frames::ExactRequest& request);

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
};
// With exactMode, --exact besides (split and cut).
void AddPieceOptions(CLI::App& command, PieceOptions& options, bool manyFiles = false, bool exactMode = false);

}   // namespace vorlix::cli
