#include "stream/split.h"

#include "app/input_list.h"
#include "app/main_window.h"
#include "base/byte_stream.h"
#include "base/path_names.h"
#include "stream/segment_copier.h"

namespace vorlix {

// "%s%s%04d.%s": the input's path without its extension, "-", the number and
// the piece extension. A name that would not fit is left empty, so that the
// piece is skipped (its bytes consumed, its number used up) rather than
// written under a cut name that may belong to another file.
void BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension) {
    PathBuffer base;
    StripExtension(base, inputPath);
    if (!pieceName.Format("%s%s%04d.%s", base.c_str(), "-", number, pieceExtension)) pieceName.clear();
}

void SplitEqual(int count, const char* pieceExtension, std::int32_t cutSize) {
    const bool syncCheck = ReadSyncCheckFlag();
    ClearSyncCarry();
    int number = 1;
    for (int i = 0; i < count && i < kMaxInputFiles; ++i) {
        ByteStream input(inputList.entries[i].c_str(), StreamMode::ReadBinary);
        do {
            PathBuffer pieceName;
            BuildPieceName(pieceName, inputList.entries[i].c_str(), number, pieceExtension);
            CopySegment(input, pieceName, static_cast<std::uint32_t>(cutSize), syncCheck);
            ++number;
        } while (!input.AtEnd() && !input.Failed());
        input.Close();
    }
    ClearSyncCarry();
}

void ExtractPiece(const char* pieceExtension, std::int32_t cutSize, std::int32_t startPosition) {
    const bool syncCheck = ReadSyncCheckFlag();
    ClearSyncCarry();
    const PathBuffer& entry = inputList.entries[0];
    ByteStream input(entry.c_str(), StreamMode::ReadBinary);
    input.Seek(startPosition, SeekOrigin::Start);
    PathBuffer pieceName;
    BuildPieceName(pieceName, entry.c_str(), 1, pieceExtension);
    CopySegment(input, pieceName, static_cast<std::uint32_t>(cutSize), syncCheck);
    input.Close();
    ClearSyncCarry();
}

}  // namespace vorlix
