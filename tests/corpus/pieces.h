// Reading back the numbered pieces that splitting, extraction and cutting by
// time write next to their input, and the byte-wise rule of the sync check
// that says where a piece ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace vorlix::testing {

struct Piece {
    int number = 0;
    std::string path;
    Bytes bytes;
};

// The files "<stem>-NNNN.<extension>" in the folder, in number order.
std::vector<Piece> PiecesOf(const std::string& folder, const std::string& stem, const std::string& extension);

Bytes JoinPieces(const std::vector<Piece>& pieces);

// Where the extension phase of a piece whose plain bytes end at `from` stops,
// scanning as the system does: before the next FF xx with xx above E0, at the
// end of the input, or when the budget of `budget` bytes (a pair counting two)
// is used up. syncFound tells whether it stopped before such a pair.
std::size_t ExtendedEnd(const Bytes& input, std::size_t from, std::size_t budget, bool& syncFound);

}   // namespace vorlix::testing
