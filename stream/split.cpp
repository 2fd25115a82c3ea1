#include "stream/split.h"

#include "base/path_names.h"
#include "stream/segment_copier.h"
#include "stream/written_pieces.h"

namespace vorlix {

std::string PieceBaseOf(const PieceBase& base, const PathBuffer& input) {
    return base ? base(input.c_str()) : std::string(input.view());
}

PieceReport SplitFiles(std::span<const PathBuffer> inputs, const SplitOptions& options, FileAccess access) {
    WrittenPieces pieces(inputs, access);
    SyncCarry carry;
    int number = 1;
    for (const PathBuffer& entry : inputs) {
        PieceInput input(entry.c_str(), pieces.Access());
        // A file that cannot be opened uses up the number of the one piece it would have had.
        if (!pieces.OpenInput(input, entry)) {
            ++number;
            continue;
        }
        bool read = true;
        do {
            // A name that does not fit stays empty: the piece is skipped (its
            // bytes consumed, its number used up).
            PathBuffer pieceName;
            BuildPieceName(pieceName, PieceBaseOf(options.pieceBase, entry).c_str(), number, options.extension);
            read = pieces.Copy(input, entry, pieceName, ByteCountOf(options.cutSize), options.syncCheck, carry);
            ++number;
        } while (read && !input.Done());
    }
    return pieces.Report();
}

PieceReport ExtractPiece(const PathBuffer& input, std::span<const PathBuffer> listed, const ExtractOptions& options,
                         FileAccess access) {
    WrittenPieces pieces(listed, access);
    SyncCarry carry;
    PieceInput stream(input.c_str(), pieces.Access());
    if (!pieces.OpenInput(stream, input)) return pieces.Report();
    // A start before the file or past its end gives an empty piece, which is not created.
    WrittenPieces::SeekInput(stream, options.startPosition);
    PathBuffer pieceName;
    BuildPieceName(pieceName, PieceBaseOf(options.pieceBase, input).c_str(), 1, options.extension);
    pieces.Copy(stream, input, pieceName, ByteCountOf(options.cutSize), options.syncCheck, carry);
    return pieces.Report();
}

}   // namespace vorlix
