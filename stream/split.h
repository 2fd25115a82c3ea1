#pragma once

#include <cstdint>

#include "base/path_buffer.h"

namespace vorlix {

void SplitEqual(int count, const char* pieceExtension, std::int32_t cutSize);
void ExtractPiece(const char* pieceExtension, std::int32_t cutSize, std::int32_t startPosition);

// The numbered piece name of an input; empty when it would not fit a PathBuffer.
void BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension);

}  // namespace vorlix
