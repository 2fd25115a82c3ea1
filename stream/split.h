#pragma once

#include <cstdint>

namespace vorlix {

void SplitEqual(int count, const char* pieceExtension, std::int32_t cutSize);
void ExtractPiece(const char* pieceExtension, std::int32_t cutSize, std::int32_t startPosition);

}  // namespace vorlix
