#include "job/input_list.h"

#include <cstring>
#include <string>

#include "base/byte_stream.h"
#include "base/code_page.h"
#include "base/native_file.h"
#include "base/new_file.h"

namespace vorlix {

namespace {

// Plain byte-wise string order: unsigned bytes, the shorter text first when it
// begins the other.
bool Greater(const PathBuffer& a, const PathBuffer& b) { return std::strcmp(a.c_str(), b.c_str()) > 0; }

void OrderPair(InputList& list, int a, int b) {
    if (!Greater(list.entries[a], list.entries[b])) return;
    PathBuffer swap = list.entries[a];
    list.entries[a] = list.entries[b];
    list.entries[b] = swap;
}

void Pass(InputList& list, int from, int last) {
    for (int j = from; j < last; ++j) OrderPair(list, j, j + 1);
}

}   // namespace

void SetPieceExtension(JobSettings& settings, std::string_view text) {
    const std::size_t n = WholeCharacterLength(text, JobSettings::kExtensionSize - 1);
    std::memcpy(settings.pieceExtension, text.data(), n);
    settings.pieceExtension[n] = '\0';
}

void LoadInputList(const PathBuffer& listFilePath, InputList& list, JobSettings& settings) {
    SetPieceExtension(settings, "mp3");
    settings.cutSize = 1000000;
    settings.outputPath.Assign("vorlix.mp3");

    ByteStream file(listFilePath.c_str(), StreamMode::ReadText);
    for (int i = 0; i < kMaxInputFiles; ++i) {
        // At most 259 characters; a longer line goes on as the next entry after
        // the one character that the skip below drops.
        char line[PathBuffer::kSize];
        const std::size_t n = file.ReadLine(std::span<char>(line, sizeof line));
        if (n == 0) break;
        list.entries[i].Assign(std::string_view(line, n));
        list.count = i + 1;
        file.SkipChar();
    }
}

void SaveInputList(const PathBuffer& listFilePath, const InputList& list, int count, FileAccess access) {
    // Something that is not a file under the list file's name (a folder, a
    // device) is not replaced by a list.
    const FileKind kind = KindOfPath(listFilePath.c_str());
    if (kind == FileKind::Folder || kind == FileKind::Other) return;
    // The new list takes the name only when all of it is on the disk, so a
    // full disk or a failed write leaves the old list as it was.
    NewFile file(std::string(listFilePath.view()), access);
    if (!file.IsOpen()) return;
    for (int i = 0; i < count && i < kMaxInputFiles && !list.entries[i].empty(); ++i) {
        // A failed write ends here: the temporary file goes with `file`.
        if (!file.Stream().WriteText(list.entries[i].view()) || !file.Stream().WriteText("\r\n")) return;
    }
    file.Commit(CommitMode::Replace);
}

void SortInputList(InputList& list, int first, int last) {
    if (first < 0 || last >= kMaxInputFiles) return;
    if (first >= last) return;
    if (first + 1 == last) {
        OrderPair(list, first, last);
        return;
    }
    SortInputList(list, first + 1, last);
    Pass(list, first, last);
}

}   // namespace vorlix
