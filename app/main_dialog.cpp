#include "app/main_dialog.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "app/file_chooser.h"
#include "app/input_list.h"
#include "app/main_window.h"
#include "base/code_page.h"
#include "id3/genre_table.h"
#include "id3/id3v1_tag.h"
#include "id3/tag_dialog.h"
#include "lyrics3/lyrics3_tag.h"
#include "lyrics3/lyrics_dialog.h"
#include "res/resource.h"
#include "stream/compare_dump.h"
#include "stream/cut_by_time.h"
#include "stream/frame_header.h"
#include "stream/join.h"
#include "stream/rename_sequential.h"
#include "stream/split.h"

namespace vorlix {

PathBuffer scratchPath;
PathBuffer commandLineCopy;
PathBuffer listFilePath{"vorlix.ini"};
PathBuffer genreFilePath{"genre.ini"};

namespace {

constexpr char kListFileName[] = "vorlix.ini";
constexpr char kGenreFileName[] = "genre.ini";
constexpr char kCaption[] = "vorlix";
constexpr char kTooLongText[] = "名前が長すぎるため（259バイトまで）、扱えません";

// Drops above this line (client pixels) land on the list, the others on the output field.
constexpr int kOutputAreaTop = 175;

// Set by the output file button for the length of its command.
bool chooseOutput = false;
// The command line had no exact ANSI form: commandLineCopy is for showing only.
bool commandLineInexact = false;

// Copies a text into a PathBuffer, cut to 259 bytes without splitting a double-byte character.
void AssignWhole(PathBuffer& destination, std::string_view text) {
    destination.AssignCut(text.substr(0, WholeCharacterLength(text, PathBuffer::kMaxLength)));
}

void Status(const char* text) { SetMainItemText(IDC_MAIN_STATUS, text); }
void RepaintMain() { Platform().Repaint(mainWindow); }

// A text longer than the buffers hold is refused: cut, it names another file.
void ReportTooLong(std::string_view text) {
    const std::string shown(text.substr(0, WholeCharacterLength(text, PathBuffer::kMaxLength)));
    Platform().ShowMessageBox(mainWindow, (std::string(kTooLongText) + "\r\n" + shown + "...").c_str(), kCaption,
                              MessageIcon::Exclamation);
}

// A name as the platform handed it out, read through a buffer larger than any
// name so that an over-long one is told from one that fits. Gives false after
// the box that refuses it; destination is then unchanged.
bool AcceptName(int stored, std::span<const char> text, PathBuffer& destination) {
    if (stored == kNoExactAnsiForm) {
        ReportNameWithoutAnsiForm(text.data());
        return false;
    }
    const std::string_view got(text.data(), stored > 0 ? static_cast<std::size_t>(stored) : 0);
    if (got.size() > PathBuffer::kMaxLength) {
        ReportTooLong(got);
        return false;
    }
    destination.Assign(got);
    return true;
}

// The field's text into scratchPath; false when it was refused (the command does not run).
bool ReadField(int id) {
    char text[2 * PathBuffer::kSize];
    return AcceptName(Platform().GetItemText(mainWindow, id, text), text, scratchPath);
}

bool TakeText(int id, PathBuffer& setting) {
    if (!ReadField(id)) return false;
    if (!scratchPath.empty()) setting = scratchPath;
    return true;
}

bool TakeExtension(int id) {
    if (!ReadField(id)) return false;
    if (!scratchPath.empty()) SetPieceExtension(jobSettings, scratchPath.view());
    return true;
}

bool TakeNumber(int id, std::int32_t& setting) {
    if (!ReadField(id)) return false;
    if (!scratchPath.empty()) ParseDecimalField(scratchPath.c_str(), setting);
    return true;
}

const char* FirstEntry() { return inputList.entries[0].c_str(); }

void Initialise(WindowHandle window) {
    MakeExeRelativePath(listFilePath, scratchPath);
    LoadInputList(listFilePath);
    MakeExeRelativePath(genreFilePath, scratchPath);
    genreTable.Load(genreFilePath.c_str());
    Platform().SetClassIcon(window, IDI_VORLIX);
    mainWindow = window;
    Platform().AcceptDroppedFiles(window);
    if (commandLineInexact) {
        ReportNameWithoutAnsiForm(commandLineCopy.c_str());
    } else if (!commandLineCopy.empty()) {
        ParseCommandLine(commandLineCopy.c_str(), scratchPath);
    }
    ShowInputList(inputList.count);
    const int last = inputList.count > 0 ? inputList.count - 1 : 0;
    ShowTitle(window, inputList.entries[last]);
}

void ChooseFileButton(WindowHandle window, bool forOutput) {
    chooseOutput = forOutput;
    if (!chooseOutput && inputList.count >= kMaxInputFiles) return;
    SetMainItemText(IDC_MAIN_LIST, "load");
    PrepareFileDialog(window, "mp3");
    const PathBuffer startText = scratchPath;
    const int chosen = ChooseFile(window, scratchPath);
    if (chosen == kNoExactAnsiForm) {
        // The shown form is no name: the next dialog starts from the text this one had.
        ReportNameWithoutAnsiForm(scratchPath.c_str());
        scratchPath = startText;
    } else if (chosen == 0 || scratchPath.empty()) {
        ReportLoadFailure();
    } else if (chooseOutput) {
        jobSettings.outputPath = scratchPath;
    } else {
        AddInputFile(window, scratchPath);
    }
    ShowInputList(inputList.count);
    chooseOutput = false;
}

void TakeDroppedFiles(WindowHandle window, DropHandle drop) {
    DialogPlatform& ui = Platform();
    const DropPoint point = ui.DroppedAt(drop);
    const unsigned dropped = ui.DroppedFileCount(drop);
    const int room = kMaxInputFiles - inputList.count;
    const unsigned limit = room <= 0 ? 0u : (dropped < static_cast<unsigned>(room) ? dropped : static_cast<unsigned>(room));
    for (unsigned i = 0; i < limit; ++i) {
        char name[2 * PathBuffer::kSize];
        const int stored = ui.DroppedFileName(drop, i, name);
        if (stored == 0) scratchPath.clear();
        if (stored == 0 || !AcceptName(stored, name, scratchPath) || scratchPath.empty()) continue;
        if (inputList.count >= kMaxInputFiles) continue;
        if (point.y < kOutputAreaTop) {
            AddInputFile(window, scratchPath);
        } else {
            jobSettings.outputPath = scratchPath;
        }
    }
    ui.FinishDrop(drop);
    ShowInputList(inputList.count);
}

void RunCommand(WindowHandle window, int id) {
    DialogPlatform& ui = Platform();
    switch (id) {
    case IDC_MAIN_END:
        SaveInputList(listFilePath, inputList.count);
        ui.SendSysCommand(window, kSysCommandClose);
        break;
    case IDC_MAIN_JOIN:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath)) break;
        Status("vorlix-start ...");
        RepaintMain();
        JoinFiles(inputList.count, jobSettings.outputPath);
        Status("vorlix-fine ...");
        RepaintMain();
        break;
    case IDC_MAIN_ADD_FILE:
        ChooseFileButton(window, false);
        break;
    case IDC_MAIN_OUTPUT_FILE:
        ChooseFileButton(window, true);
        break;
    case IDC_MAIN_CLEAR:
        Status("clear ...");
        inputList.count = 0;
        ShowInputList(0);
        RepaintMain();
        break;
    case IDC_MAIN_SPLIT:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION) ||
            !TakeNumber(IDC_MAIN_CUT_SIZE, jobSettings.cutSize)) {
            break;
        }
        Status("cut-start ...");
        RepaintMain();
        ShowSkippedPieces(mainWindow, SplitEqual(inputList.count, jobSettings.pieceExtension, jobSettings.cutSize));
        Status("cut-fine ...");
        RepaintMain();
        break;
    case IDC_MAIN_COMPARE:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath)) break;
        CompareFiles(jobSettings.outputPath.c_str(), FirstEntry());
        break;
    case IDC_MAIN_DUMP:
        DumpFileHead(FirstEntry());
        break;
    case IDC_MAIN_SORT:
        SortInputList(0, inputList.count - 1);
        ShowInputList(inputList.count);
        break;
    case IDC_MAIN_RENAME:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath)) break;
        RenameSequential(inputList.count, jobSettings.outputPath);
        break;
    case IDC_MAIN_TAG_EDIT:
        if (ReadId3v1Tag(FirstEntry()) == 0) {
            ui.ShowMessageBox(mainWindow, "ID3v1タグはありません", FirstEntry(), MessageIcon::None);
        }
        // Owned by the main window, which stays disabled while the editor is
        // open: a command there could change entry 0 under the editor.
        ui.RunModalDialog("MP3TAG", mainWindow, TagDialogProc);
        break;
    case IDC_MAIN_EXTRACT:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION) ||
            !TakeNumber(IDC_MAIN_CUT_SIZE, jobSettings.cutSize) || !TakeNumber(IDC_MAIN_START, jobSettings.startPosition)) {
            break;
        }
        Status("pick up -start ...");
        RepaintMain();
        ShowSkippedPieces(mainWindow,
                          ExtractPiece(jobSettings.pieceExtension, jobSettings.cutSize, jobSettings.startPosition));
        Status("pick up -fine ...");
        RepaintMain();
        break;
    case IDC_MAIN_HEADER:
        ShowFrameHeader(FirstEntry());
        RepaintMain();
        break;
    case IDC_MAIN_CUT_BY_TIME:
        if (!TakeText(IDC_MAIN_OUTPUT, jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION)) break;
        // Without an owner: every cut re-reads entry 0, so the main window may stay usable.
        ui.RunModalDialog("CUTBYTIME", nullptr, CutByTimeDialogProc);
        Status("cut by time-fine ...");
        RepaintMain();
        break;
    case IDC_MAIN_LYRICS:
        ReadId3v1Tag(FirstEntry());
        if (!lyrics3Tag.Read(FirstEntry())) {
            ui.ShowMessageBox(mainWindow, "lyrics3 歌詞はありません", FirstEntry(), MessageIcon::None);
        }
        // Owned by the main window, so that no second lyrics dialog opens over the same model.
        ui.RunModalDialog("LYRICS", mainWindow, LyricsDialogProc);
        break;
    default:
        // Edit fields, the check box, IDOK and IDCANCEL: Escape does nothing.
        break;
    }
}

}  // namespace

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event) {
    switch (event.message) {
    case DialogMessage::InitDialog:
        Initialise(window);
        return 1;
    case DialogMessage::Command:
        RunCommand(window, event.id & 0xFFFF);
        return 1;
    case DialogMessage::DropFiles:
        TakeDroppedFiles(window, event.drop);
        return 1;
    case DialogMessage::SysCommand:
        if ((event.id & kSysCommandMask) == kSysCommandClose) {
            Platform().EndDialog(window, 0);
            return 1;
        }
        return 0;
    }
    return 0;
}

void ReportLoadFailure() {
    Platform().Beep(MessageIcon::Exclamation);
    Platform().ShowMessageBox(mainWindow, "error,in load!", kCaption, MessageIcon::Exclamation);
}

void ParseCommandLine(const char* text, PathBuffer& destination) {
    std::size_t position = 0;
    if (text[0] == '/') {
        position = 1;
        if (text[1] == 'p' || text[1] == 'P') position = 2;
    }
    while (text[position] == ' ' || text[position] == '\t') ++position;
    if (text[position] == '\0') return;
    // '"' never occurs inside a double-byte character, so dropping it keeps characters whole.
    std::string unquoted;
    for (const char* p = text + position; *p != '\0'; ++p) {
        if (*p != '"') unquoted.push_back(*p);
    }
    AssignWhole(destination, unquoted);
}

bool ParseDecimalField(const char* text, std::int32_t& value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= kHigh + 1) magnitude = magnitude * 10 + (*p - '0');
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < kLow) signedValue = kLow;
    if (signedValue > kHigh) signedValue = kHigh;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

void ResetMainDialogRecords() {
    scratchPath.clear();
    commandLineCopy.clear();
    listFilePath.Assign(kListFileName);
    genreFilePath.Assign(kGenreFileName);
    mainWindow = nullptr;
    chooseOutput = false;
    commandLineInexact = false;
}

int RunVorlix(const char* commandLine, bool commandLineExact) {
    AssignWhole(commandLineCopy, commandLine == nullptr ? std::string_view() : std::string_view(commandLine));
    commandLineInexact = !commandLineExact && !commandLineCopy.empty();
    if (Platform().RunModalDialog("vorlix_jp", nullptr, MainDialogProc) == -1) {
        Platform().ShowMessageBox(nullptr, "error!", kCaption, MessageIcon::Error);
    }
    return 0;
}

}  // namespace vorlix
