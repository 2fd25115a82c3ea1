/*
 * Gathers the numbered pieces of one stem into memory, joins them in the order given, and works
 * out from the input alone where a piece's extension has to stop.
 */
#include "corpus/pieces.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vorlix::testing {

std::vector<Piece> PiecesOf(const std::string& folder, const std::string& stem, const std::string& extension) {
    std::vector<Piece> pieces;
    const std::string prefix = stem + "-";
    const std::string suffix = "." + extension;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first so that the suffix position cannot wrap below zero; for stem
        // "a", "a-0001.mp3" just fits with 2 + 4 + 4 characters.
        if (name.size() < prefix.size() + 4 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Stem "a" also matches "a-b-0001.mp3"; its middle "b-0001" is refused here.
        if (digits.size() < 4 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        pieces.push_back({std::atoi(digits.c_str()), entry.path().string(), ReadFileBytes(entry.path().string())});
    }
    // Directory order is unspecified, and by name 10000 would come before 9999.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.number < b.number; });
    return pieces;
}

Bytes JoinPieces(const std::vector<Piece>& pieces) {
    Bytes all;
    for (const Piece& p : pieces) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    return all;
}

std::size_t ExtendedEnd(const Bytes& input, std::size_t from, std::size_t budget, bool& syncFound) {
    syncFound = false;
    std::size_t at = from;
    std::size_t used = 0;
    while (at < input.size()) {
        if (input[at] != 0xFF) {
            ++at;
            ++used;
        } else if (at + 1 >= input.size()) {
            return at + 1;   // a lone FF at the end stays in the piece
        } else if (input[at + 1] > 0xE0) {
            syncFound = true;
            return at;
        } else {
            // The second byte is at most E0, so no sync can start there.
            at += 2;
            used += 2;
        }
        // Tested after the step: a pair may overshoot by one byte, and a sync right at the limit
        // goes unreported.
        if (used >= budget) break;
    }
    return at;
}

}   // namespace vorlix::testing
