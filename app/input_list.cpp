#include "app/input_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "base/code_page.h"
#include "base/byte_stream.h"
#include "res/resource.h"
#include "vorlix/version.h"

namespace vorlix {

InputList inputList;
JobSettings jobSettings;

namespace {

constexpr char kTitleLabel[] = "vorlix " VORLIX_VERSION_TEXT;

// Up to 40 entries of 259 bytes and 39 CR LF separators.
constexpr std::size_t kListDisplaySize = kMaxInputFiles * PathBuffer::kMaxLength + (kMaxInputFiles - 1) * 2 + 1;

// Plain byte-wise string order: unsigned bytes, the shorter text first when it
// begins the other.
bool Greater(const PathBuffer& a, const PathBuffer& b) {
    return std::strcmp(a.c_str(), b.c_str()) > 0;
}

void OrderPair(int a, int b) {
    if (!Greater(inputList.entries[a], inputList.entries[b])) return;
    PathBuffer swap = inputList.entries[a];
    inputList.entries[a] = inputList.entries[b];
    inputList.entries[b] = swap;
}

void Pass(int from, int last) {
    for (int j = from; j < last; ++j) OrderPair(j, j + 1);
}

}  // namespace

void SetPieceExtension(JobSettings& settings, std::string_view text) {
    const std::size_t n = WholeCharacterLength(text, JobSettings::kExtensionSize - 1);
    std::memcpy(settings.pieceExtension, text.data(), n);
    settings.pieceExtension[n] = '\0';
}

void LoadInputList(const PathBuffer& listFilePath) {
    SetPieceExtension(jobSettings, "mp3");
    jobSettings.cutSize = 1000000;
    jobSettings.outputPath.Assign("vorlix.mp3");

    ByteStream list(listFilePath.c_str(), StreamMode::ReadText);
    for (int i = 0; i < kMaxInputFiles; ++i) {
        // At most 259 characters; a longer line goes on as the next entry after
        // the one character that the skip below drops.
        char line[PathBuffer::kSize];
        const std::size_t n = list.ReadLine(std::span<char>(line, sizeof line));
        if (n == 0) break;
        inputList.entries[i].Assign(std::string_view(line, n));
        inputList.count = i + 1;
        list.SkipChar();
    }
}

void SaveInputList(const PathBuffer& listFilePath, int count) {
    ByteStream list;
    if (!list.Open(listFilePath.c_str(), StreamMode::WriteText)) return;
    for (int i = 0; i < count && i < kMaxInputFiles && !inputList.entries[i].empty(); ++i) {
        list.WriteText(inputList.entries[i].view());
        list.WriteText("\n");
        list.Flush();
    }
    list.Close();
}

void ShowInputList(int count) {
    std::string display;
    display.reserve(kListDisplaySize);
    if (count > kMaxInputFiles) count = kMaxInputFiles;
    for (int i = 0; i < count; ++i) {
        if (i > 0) display += "\r\n";
        display += inputList.entries[i].view();
    }
    SetMainItemText(IDC_MAIN_LIST, display.c_str());
    SetMainItemText(IDC_MAIN_OUTPUT, jobSettings.outputPath.c_str());
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(jobSettings.cutSize));
    SetMainItemText(IDC_MAIN_CUT_SIZE, number);
    SetMainItemText(IDC_MAIN_EXTENSION, jobSettings.pieceExtension);
}

void ShowTitle(WindowHandle window, const PathBuffer& path) {
    // A long path is cut to what the 259-byte title holds, never inside a double-byte character.
    std::string composed = std::string(kTitleLabel) + ".." + std::string(path.view());
    PathBuffer title;
    title.AssignCut(std::string_view(composed).substr(0, WholeCharacterLength(composed, PathBuffer::kMaxLength)));
    Platform().SetTitle(window, title.c_str());
}

void AddInputFile(WindowHandle window, const PathBuffer& path) {
    if (inputList.count < 0 || inputList.count >= kMaxInputFiles) return;
    inputList.entries[inputList.count] = path;
    ShowTitle(window, inputList.entries[inputList.count]);
    ++inputList.count;
}

void SortInputList(int first, int last) {
    if (first < 0 || last >= kMaxInputFiles) return;
    if (first >= last) return;
    if (first + 1 == last) {
        OrderPair(first, last);
        return;
    }
    SortInputList(first + 1, last);
    Pass(first, last);
}

}  // namespace vorlix
