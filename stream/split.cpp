#include "stream/split.h"

#include "base/byte_stream.h"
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
        ByteStream input;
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
        } while (read && !input.AtEnd() && !input.Failed());
    }
    return pieces.Report();
}

PieceReport ExtractPiece(const PathBuffer& input, std::span<const PathBuffer> listed, const ExtractOptions& options,
                         FileAccess access) {
    WrittenPieces pieces(listed, access);
    SyncCarry carry;
    ByteStream stream;
    if (!pieces.OpenInput(stream, input)) return pieces.Report();
    // A start before the file or past its end gives an empty piece, which is not created.
    if (!pieces.SeekInput(stream, input, options.startPosition)) return pieces.Report();
    PathBuffer pieceName;
    BuildPieceName(pieceName, PieceBaseOf(options.pieceBase, input).c_str(), 1, options.extension);
    pieces.Copy(stream, input, pieceName, ByteCountOf(options.cutSize), options.syncCheck, carry);
    return pieces.Report();
}

}   // namespace vorlix
