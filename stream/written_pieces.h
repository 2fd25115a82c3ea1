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
    // The listed files are taken by identity once. A piece that receives
    // bytes is checked when it is opened, with the lookup that creates it; one
    // that receives none is checked by its name afterwards.
    explicit WrittenPieces(std::span<const PathBuffer> listed) : listed_(listed) {}

    void Copy(ByteStream& input, PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck, SyncCarry& carry) {
        const SegmentResult result = CopySegment(input, pieceName, byteCount, syncCheck, carry, buffer_, &listed_);
        const bool named = !pieceName.empty();
        if (result.listed || (named && !result.created && listed_.Holds(pieceName.c_str()))) {
            report_.skipped.emplace_back(pieceName.view());
            pieceName.clear();
            return;
        }
        if (result.created) report_.written.emplace_back(pieceName.view());
        if (named && !result.complete) report_.complete = false;
    }

    const PieceReport& Report() const { return report_; }

private:
    FileIdentitySet listed_;
    SegmentBuffer buffer_;   // one block for every piece
    PieceReport report_;
};

}   // namespace vorlix
