// The piece writing that splitting, extraction and cutting by time share:
// every piece goes through CopySegment, except that a piece whose name is one
// of the listed files is not written, and the report says what was.
#pragma once

#include <span>

#include "base/byte_stream.h"
#include "base/path_names.h"
#include "stream/segment_copier.h"
#include "stream/split.h"

namespace vorlix {

class WrittenPieces {
public:
    // The listed files are taken by identity once: each piece name is then
    // checked with one query of its own, which finds no file for a new piece.
    explicit WrittenPieces(std::span<const PathBuffer> listed) : listed_(listed) {}

    void Copy(ByteStream& input, PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck, SyncCarry& carry) {
        const bool named = !pieceName.empty();
        if (named && listed_.Holds(pieceName.c_str())) {
            report_.skipped.emplace_back(pieceName.view());
            pieceName.clear();
        }
        const SegmentResult result = CopySegment(input, pieceName, byteCount, syncCheck, carry);
        if (result.created) report_.written.emplace_back(pieceName.view());
        if (!pieceName.empty() && !result.complete) report_.complete = false;
    }

    const PieceReport& Report() const { return report_; }

private:
    FileIdentitySet listed_;
    PieceReport report_;
};

}  // namespace vorlix
