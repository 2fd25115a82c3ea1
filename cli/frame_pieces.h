// Runs a frame-exact split, extract or cut and reports its pieces.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "cli/output.h"
#include "frames/frame_split.h"

namespace vorlix::cli {

void RunFramePieces(Output& output, const frames::SplitRequest& request);

// The --frames flag and the --extension option every piece-making command has.
struct PieceOptions {
    bool frames = false;
    std::string extension = "mp3";
    std::string file;
};
void AddPieceOptions(CLI::App& command, PieceOptions& options);

// A time option's value, checked when the command line is read.
CLI::Validator TimeValidator();

}  // namespace vorlix::cli
