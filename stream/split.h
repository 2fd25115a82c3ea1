#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

// What a piece-writing operation left out: pieces whose name is one of the
// listed files. Writing such a piece would empty that input (it may be read
// later in the same run) or destroy a file the user chose to work on.
struct PieceReport {
    std::vector<std::string> skipped;
};

PieceReport SplitEqual(int count, const char* pieceExtension, std::int32_t cutSize);
PieceReport ExtractPiece(const char* pieceExtension, std::int32_t cutSize, std::int32_t startPosition);

// The numbered piece name of an input; empty when it would not fit a PathBuffer.
void BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension);

// Clears a piece name that is one of the listed files and records it as skipped.
void SkipListedPiece(PathBuffer& pieceName, std::span<const PathBuffer> listed, PieceReport& report);

// One box after the operation that names every skipped piece; none when nothing was skipped.
void ShowSkippedPieces(WindowHandle owner, const PieceReport& report);

}  // namespace vorlix
