#include "stream/split.h"

#include "app/input_list.h"
#include "app/main_window.h"
#include "base/byte_stream.h"
#include "base/path_names.h"
#include "stream/segment_copier.h"

namespace vorlix {
namespace {

constexpr char kSkippedText[] = "入力リストにあるファイルには書き込みませんでした";

std::span<const PathBuffer> Listed(int count) {
    const int n = count < 0 ? 0 : (count > kMaxInputFiles ? kMaxInputFiles : count);
    return std::span<const PathBuffer>(inputList.entries, static_cast<std::size_t>(n));
}

}  // namespace

// "%s%s%04d.%s": the input's path without its extension, "-", the number and
// the piece extension. A name that would not fit is left empty, so that the
// piece is skipped (its bytes consumed, its number used up) rather than
// written under a cut name that may belong to another file.
void BuildPieceName(PathBuffer& pieceName, const char* inputPath, int number, const char* pieceExtension) {
    PathBuffer base;
    StripExtension(base, inputPath);
    if (!pieceName.Format("%s%s%04d.%s", base.c_str(), "-", number, pieceExtension)) pieceName.clear();
}

void SkipListedPiece(PathBuffer& pieceName, std::span<const PathBuffer> listed, PieceReport& report) {
    if (pieceName.empty()) return;
    const FileIdentitySet listedFiles(listed);
    if (!listedFiles.Holds(pieceName.c_str())) return;
    report.skipped.emplace_back(pieceName.view());
    pieceName.clear();
}

void ShowSkippedPieces(WindowHandle owner, const PieceReport& report) {
    if (report.skipped.empty()) return;
    std::string text = kSkippedText;
    for (const std::string& name : report.skipped) text += "\r\n" + name;
    Platform().ShowMessageBox(owner, text.c_str(), "vorlix", MessageIcon::Exclamation);
}

PieceReport SplitEqual(int count, const char* pieceExtension, std::int32_t cutSize) {
    const bool syncCheck = ReadSyncCheckFlag();
    ClearSyncCarry();
    PieceReport report;
    const auto listed = Listed(count);
    // Taken once: a piece name is then checked with one query of its own.
    const FileIdentitySet listedFiles(listed);
    int number = 1;
    for (const PathBuffer& entry : listed) {
        ByteStream input(entry.c_str(), StreamMode::ReadBinary);
        do {
            PathBuffer pieceName;
            BuildPieceName(pieceName, entry.c_str(), number, pieceExtension);
            if (!pieceName.empty() && listedFiles.Holds(pieceName.c_str())) {
                report.skipped.emplace_back(pieceName.view());
                pieceName.clear();
            }
            CopySegment(input, pieceName, ByteCountOf(cutSize), syncCheck);
            ++number;
        } while (!input.AtEnd() && !input.Failed());
        input.Close();
    }
    ClearSyncCarry();
    return report;
}

PieceReport ExtractPiece(const char* pieceExtension, std::int32_t cutSize, std::int32_t startPosition) {
    const bool syncCheck = ReadSyncCheckFlag();
    ClearSyncCarry();
    PieceReport report;
    const PathBuffer& entry = inputList.entries[0];
    ByteStream input(entry.c_str(), StreamMode::ReadBinary);
    input.Seek(startPosition, SeekOrigin::Start);
    PathBuffer pieceName;
    BuildPieceName(pieceName, entry.c_str(), 1, pieceExtension);
    SkipListedPiece(pieceName, Listed(inputList.count), report);
    CopySegment(input, pieceName, ByteCountOf(cutSize), syncCheck);
    input.Close();
    ClearSyncCarry();
    return report;
}

}  // namespace vorlix
