// Equal splitting and single-piece extraction: numbered pieces next to their
// input, "%s%s%04d.%s" of the input's path without its extension, "-", the
// number and the piece extension.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "base/path_buffer.h"
#include "base/path_names.h"   // BuildPieceName, the name of every piece
#include "base/failure.h"

namespace vorlix {

// What a piece-writing operation did. Pieces whose name is one of the listed
// files are skipped (their bytes consumed, their number used up): writing one
// would empty an input that may not have been read yet, or destroy a file the
// user chose to work on. An input that cannot be opened gives no piece (its
// number is used up); one whose read fails ends there: the piece being
// written is removed, the pieces made from it before stay (they are whole),
// and the next input follows. Every piece written is whole.
struct PieceReport {
    std::vector<std::string> written;        // pieces created, in order
    std::vector<std::string> skipped;        // pieces left out because they are listed files
    std::vector<Failure> unreadable;     // inputs that could not be opened or read, in order
    std::vector<Failure> unwritable;     // named pieces that could not be written: nothing of them is left
    bool complete = true;                    // no input unreadable and no piece unwritable
    // The bytes of the inputs the pieces were cut from: a file that grew
    // while it was read counts all it gave.
    std::uint64_t bytesRead = 0;
};

// The path an input's pieces are named after, in place of the input's own
// (which puts them beside it): a caller that gathers the pieces elsewhere
// first gives that folder's path. Empty: the input's own.
using PieceBase = std::function<std::string(const char* input)>;

struct SplitOptions {
    const char* extension = "mp3";    // the piece extension, without the dot
    std::int32_t cutSize = 1000000;   // negative: each file is one piece
    bool syncCheck = false;           // extend each piece to the next frame sync
    PieceBase pieceBase = {};
};

struct ExtractOptions {
    const char* extension = "mp3";
    std::int32_t cutSize = 1000000;
    std::int32_t startPosition = 0;   // a negative one, or one past the end, gives an empty piece
    bool syncCheck = false;
    PieceBase pieceBase = {};
};

// The path the pieces of input are named after.
std::string PieceBaseOf(const PieceBase& base, const PathBuffer& input);

// Cuts every input, in order, into pieces of the cut size; numbers run on across the inputs.
// Every file is reached through access (base/file_faults.h), here and below.
PieceReport SplitFiles(std::span<const PathBuffer> inputs, const SplitOptions& options, FileAccess access = {});
// Writes piece 0001 of input from the start position; listed are the files no piece may replace.
PieceReport ExtractPiece(const PathBuffer& input, std::span<const PathBuffer> listed, const ExtractOptions& options,
                         FileAccess access = {});

}   // namespace vorlix
