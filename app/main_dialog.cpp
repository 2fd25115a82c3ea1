#include "app/main_dialog.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/cut_by_time_dialog.h"
#include "app/file_chooser.h"
#include "app/input_list.h"
#include "app/lyrics_dialog.h"
#include "app/main_window.h"
#include "app/reports.h"
#include "app/session.h"
#include "app/tag_dialog.h"
#include "base/code_page.h"
#include "base/path_names.h"
#include "job/text_parsers.h"
#include "res/resource.h"
#include "stream/compare_dump.h"
#include "stream/frame_header.h"
#include "stream/join.h"
#include "stream/rename_sequential.h"
#include "stream/split.h"

namespace vorlix {
namespace {

constexpr char kTooLongText[] = "名前が長すぎるため（259バイトまで）、扱えません";
constexpr char kOutputIsListedText[] = "出力ファイルが入力リストにあるため、結合しません";
constexpr char kJoinReadFailedText[] = "入力ファイルを読み込めなかったため、出力ファイルを作りませんでした:\n";
constexpr char kJoinOutputNotAFileText[] = "出力先はファイルではないため、結合しません:\n";

// Drops above this line (client pixels) land on the list, the others on the output field.
constexpr int kOutputAreaTop = 175;

// Copies a text into a PathBuffer, cut to 259 bytes without splitting a double-byte character.
void AssignWhole(PathBuffer& destination, std::string_view text) {
    destination.AssignCut(text.substr(0, WholeCharacterLength(text, PathBuffer::kMaxLength)));
}

// The box a join ends with, or nothing. An output that cannot be created or
// written is left unmade without a word, as always; a failed read, or an
// output name that is no file, is said.
std::string JoinRefusalText(const JoinResult& result) {
    switch (result.outcome) {
    case JoinOutcome::OutputIsListed:
        return kOutputIsListedText;
    case JoinOutcome::OutputNotAFile:
        return kJoinOutputNotAFileText + result.failure.file;
    case JoinOutcome::ReadFailed:
    case JoinOutcome::InputNotOpened:
        return kJoinReadFailedText + result.failure.file;
    case JoinOutcome::Joined:
    case JoinOutcome::WriteFailed:
        break;
    }
    return {};
}

// The main dialog's work on its session: every command step reads the fields
// it needs, calls one operation and turns its result into texts and boxes.
class MainDialog {
public:
    MainDialog(Session& session, WindowHandle window) : s_(session), window_(window) {}

    void Initialise();
    void RunCommand(int id);
    void TakeDroppedFiles(DropHandle drop);

private:
    void Status(const char* text) { SetMainItemText(s_.ui, s_.mainWindow, IDC_MAIN_STATUS, text); }
    void Repaint() { s_.ui.Repaint(s_.mainWindow); }
    void ShowList() { ShowInputList(s_.ui, s_.mainWindow, s_.inputList, s_.jobSettings, s_.inputList.count); }
    const PathBuffer& FirstEntry() const { return s_.inputList.entries[0]; }

    bool AcceptName(int stored, std::span<const char> text, PathBuffer& destination);
    void ReportTooLong(std::string_view text);
    bool ReadField(int id);
    bool TakeText(int id, PathBuffer& setting);
    bool TakeExtension(int id);
    bool TakeNumber(int id, std::int32_t& setting);
    void ChooseFileButton(bool forOutput);

    void Join();
    void Split();
    void Extract();
    void Compare();
    void DumpHead();
    void ShowHeader();
    bool ReportInspectionFailure(FileError error);
    void Rename();
    void OpenTagEditor();
    void OpenLyrics();

    Session& s_;
    WindowHandle window_;
};

// A text longer than the buffers hold is refused: cut, it would name another file.
void MainDialog::ReportTooLong(std::string_view text) {
    const std::string shown(text.substr(0, WholeCharacterLength(text, PathBuffer::kMaxLength)));
    s_.ui.ShowMessageBox(s_.mainWindow, (std::string(kTooLongText) + "\r\n" + shown + "...").c_str(), kErrorCaption,
                              MessageIcon::Exclamation);
}

// A name as the platform handed it out, read through a buffer larger than any
// name so that an over-long one is told from one that fits. Gives false after
// the box that refuses it; destination is then unchanged.
bool MainDialog::AcceptName(int stored, std::span<const char> text, PathBuffer& destination) {
    if (stored == kNoExactAnsiForm) {
        ReportNameWithoutAnsiForm(s_.ui, s_.mainWindow, text.data());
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

// The field's text into the scratch text; false when it was refused (the command does not run).
bool MainDialog::ReadField(int id) {
    char text[2 * PathBuffer::kSize];
    return AcceptName(s_.ui.GetItemText(s_.mainWindow, id, text), text, s_.scratchPath);
}

bool MainDialog::TakeText(int id, PathBuffer& setting) {
    if (!ReadField(id)) return false;
    if (!s_.scratchPath.empty()) setting = s_.scratchPath;
    return true;
}

bool MainDialog::TakeExtension(int id) {
    if (!ReadField(id)) return false;
    if (!s_.scratchPath.empty()) SetPieceExtension(s_.jobSettings, s_.scratchPath.view());
    return true;
}

bool MainDialog::TakeNumber(int id, std::int32_t& setting) {
    if (!ReadField(id)) return false;
    if (!s_.scratchPath.empty()) ParseDecimalField(s_.scratchPath.c_str(), setting);
    return true;
}

void MainDialog::Initialise() {
    MakeExeRelativePath(s_.ui, s_.listFilePath, s_.scratchPath);
    LoadInputList(s_.listFilePath, s_.inputList, s_.jobSettings);
    MakeExeRelativePath(s_.ui, s_.genreFilePath, s_.scratchPath);
    s_.genreTable.Load(s_.genreFilePath.c_str());
    s_.ui.SetClassIcon(window_, IDI_VORLIX);
    s_.mainWindow = window_;
    s_.ui.AcceptDroppedFiles(window_);
    if (s_.commandLineInexact) {
        ReportNameWithoutAnsiForm(s_.ui, s_.mainWindow, s_.commandLineCopy.c_str());
    } else if (!s_.commandLineCopy.empty()) {
        ParseCommandLine(s_.commandLineCopy.c_str(), s_.scratchPath);
    }
    ShowList();
    const int last = s_.inputList.count > 0 ? s_.inputList.count - 1 : 0;
    ShowTitle(s_.ui, window_, s_.inputList.entries[last]);
}

void MainDialog::ChooseFileButton(bool forOutput) {
    if (!forOutput && s_.inputList.count >= kMaxInputFiles) return;
    SetMainItemText(s_.ui, s_.mainWindow, IDC_MAIN_LIST, "load");
    PrepareFileDialog(s_.fileDialogRecord, window_, "mp3");
    const PathBuffer startText = s_.scratchPath;
    const int chosen = ChooseFile(s_.ui, s_.fileDialogRecord, window_, s_.scratchPath);
    if (chosen == kNoExactAnsiForm) {
        // The shown form is no name: the next dialog starts from the text this one had.
        ReportNameWithoutAnsiForm(s_.ui, s_.mainWindow, s_.scratchPath.c_str());
        s_.scratchPath = startText;
    } else if (chosen == 0 || s_.scratchPath.empty()) {
        ReportLoadFailure(s_.ui, s_.mainWindow);
    } else if (forOutput) {
        s_.jobSettings.outputPath = s_.scratchPath;
    } else {
        AddInputFile(s_.ui, window_, s_.inputList, s_.scratchPath);
    }
    ShowList();
}

void MainDialog::TakeDroppedFiles(DropHandle drop) {
    DialogPlatform& ui = s_.ui;
    const DropPoint point = ui.DroppedAt(drop);
    const unsigned dropped = ui.DroppedFileCount(drop);
    const int room = kMaxInputFiles - s_.inputList.count;
    const unsigned limit =
        room <= 0 ? 0u : (dropped < static_cast<unsigned>(room) ? dropped : static_cast<unsigned>(room));
    for (unsigned i = 0; i < limit; ++i) {
        char name[2 * PathBuffer::kSize];
        const int stored = ui.DroppedFileName(drop, i, name);
        if (stored == 0) s_.scratchPath.clear();
        if (stored == 0 || !AcceptName(stored, name, s_.scratchPath) || s_.scratchPath.empty()) continue;
        if (s_.inputList.count >= kMaxInputFiles) continue;
        if (point.y < kOutputAreaTop) {
            AddInputFile(s_.ui, window_, s_.inputList, s_.scratchPath);
        } else {
            s_.jobSettings.outputPath = s_.scratchPath;
        }
    }
    ui.FinishDrop(drop);
    ShowList();
}

void MainDialog::Join() {
    if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath)) return;
    Status("vorlix-start ...");
    Repaint();
    UndoKilledWrites(s_.inputList.Listed());
    const JoinResult result = JoinFiles(s_.inputList.Listed(), s_.jobSettings.outputPath, JoinInputs::SkipUnopened, s_.files);
    const std::string refusal = JoinRefusalText(result);
    if (!refusal.empty()) s_.ui.ShowMessageBox(s_.mainWindow, refusal.c_str(), kErrorCaption, MessageIcon::Exclamation);
    Status("vorlix-fine ...");
    Repaint();
}

void MainDialog::Split() {
    if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION) ||
        !TakeNumber(IDC_MAIN_CUT_SIZE, s_.jobSettings.cutSize)) {
        return;
    }
    Status("cut-start ...");
    Repaint();
    const SplitOptions options{s_.jobSettings.pieceExtension, s_.jobSettings.cutSize, ReadSyncCheckFlag(s_.ui, s_.mainWindow)};
    UndoKilledWrites(s_.inputList.Listed());
    ShowPieceReport(s_.ui, s_.mainWindow, SplitFiles(s_.inputList.Listed(), options, s_.files));
    Status("cut-fine ...");
    Repaint();
}

void MainDialog::Extract() {
    if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION) ||
        !TakeNumber(IDC_MAIN_CUT_SIZE, s_.jobSettings.cutSize) ||
        !TakeNumber(IDC_MAIN_START, s_.jobSettings.startPosition)) {
        return;
    }
    Status("pick up -start ...");
    Repaint();
    const ExtractOptions options{s_.jobSettings.pieceExtension, s_.jobSettings.cutSize, s_.jobSettings.startPosition,
                                 ReadSyncCheckFlag(s_.ui, s_.mainWindow)};
    UndoKilledWrites(std::span(&FirstEntry(), 1));
    ShowPieceReport(s_.ui, s_.mainWindow, ExtractPiece(FirstEntry(), s_.inputList.Listed(), options, s_.files));
    Status("pick up -fine ...");
    Repaint();
}

void MainDialog::Compare() {
    if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath)) return;
    UndoKilledWrites(std::span(&s_.jobSettings.outputPath, 1));
    UndoKilledWrites(std::span(&FirstEntry(), 1));
    const Comparison result = CompareFiles(s_.jobSettings.outputPath.c_str(), FirstEntry().c_str(), s_.files);
    // A missing file never counts as ended ("X" and 0); one that cannot be
    // opened otherwise (no file, no permission) or fails while read leaves
    // nothing to say about the two.
    if (result.outcome != CompareOutcome::Compared && !result.failure.cause.IsMissing()) {
        return ShowUnreadableFiles(s_.ui, s_.mainWindow, {result.failure});
    }
    char text[64];
    // 64 bits: "%ld" is 32 bits on Windows, and files of 4 GiB and more are compared too.
    std::snprintf(text, sizeof text, result.same ? "O,...%" PRId64 "　すべて同じ" : "X,...%" PRId64 "　バイトまで同じ",
                  result.count);
    s_.ui.ShowMessageBox(s_.mainWindow, text, "", MessageIcon::None);
}

// The text box keeps its text for a missing file, as always; one that
// cannot be opened otherwise (no file, no permission) or fails while read is
// named in a box. Gives whether the inspection failed.
bool MainDialog::ReportInspectionFailure(FileError error) {
    if (!error) return false;
    if (!error.IsMissing()) {
        ShowUnreadableFiles(s_.ui, s_.mainWindow,
                            {StepFailed(std::string(FirstEntry().view()), FailureStep::Read, error)});
    }
    return true;
}

void MainDialog::DumpHead() {
    UndoKilledWrites(std::span(&FirstEntry(), 1));
    const HeadDump dump = HeadDumpText(FirstEntry().c_str(), s_.files);
    if (ReportInspectionFailure(dump.error) || !dump.text) return;
    SetMainItemText(s_.ui, s_.mainWindow, IDC_MAIN_HEAD_TEXT, dump.text->c_str());
}

void MainDialog::ShowHeader() {
    UndoKilledWrites(std::span(&FirstEntry(), 1));
    const FrameHeaderRead read = ReadFirstFrameHeader(FirstEntry().c_str(), s_.files);
    if (ReportInspectionFailure(read.error) || !read.view) return;
    SetMainItemText(s_.ui, s_.mainWindow, IDC_MAIN_HEAD_TEXT, FormatFrameHeader(*read.view).c_str());
}

void MainDialog::Rename() {
    if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath)) return;
    const RenameResult result = RenameSequential(s_.inputList.Listed(), s_.jobSettings.outputPath);
    // The program stays in the last entry's folder, as renaming has always
    // left it; relative names typed later (the default output "vorlix.mp3")
    // resolve against it. A folder that cannot be entered leaves it where it was.
    if (!result.folderToEnter.empty()) ChangeCurrentDirectory(result.folderToEnter.c_str());
    s_.ui.ShowMessageBox(s_.mainWindow, result.lastName.c_str(), result.directory.c_str(), MessageIcon::None);
}

void MainDialog::OpenTagEditor() { RunTagEditor(s_); }

void MainDialog::OpenLyrics() { RunLyricsDialog(s_); }

void MainDialog::RunCommand(int id) {
    DialogPlatform& ui = s_.ui;
    switch (id) {
    case IDC_MAIN_END:
        SaveInputList(s_.listFilePath, s_.inputList, s_.inputList.count, s_.files);
        ui.SendSysCommand(window_, kSysCommandClose);
        break;
    case IDC_MAIN_JOIN:
        Join();
        break;
    case IDC_MAIN_ADD_FILE:
        ChooseFileButton(false);
        break;
    case IDC_MAIN_OUTPUT_FILE:
        ChooseFileButton(true);
        break;
    case IDC_MAIN_CLEAR:
        Status("clear ...");
        s_.inputList.count = 0;
        ShowInputList(s_.ui, s_.mainWindow, s_.inputList, s_.jobSettings, 0);
        Repaint();
        break;
    case IDC_MAIN_SPLIT:
        Split();
        break;
    case IDC_MAIN_COMPARE:
        Compare();
        break;
    case IDC_MAIN_DUMP:
        DumpHead();
        break;
    case IDC_MAIN_SORT:
        SortInputList(s_.inputList, 0, s_.inputList.count - 1);
        ShowList();
        break;
    case IDC_MAIN_RENAME:
        Rename();
        break;
    case IDC_MAIN_TAG_EDIT:
        OpenTagEditor();
        break;
    case IDC_MAIN_EXTRACT:
        Extract();
        break;
    case IDC_MAIN_HEADER:
        ShowHeader();
        Repaint();
        break;
    case IDC_MAIN_CUT_BY_TIME:
        if (!TakeText(IDC_MAIN_OUTPUT, s_.jobSettings.outputPath) || !TakeExtension(IDC_MAIN_EXTENSION)) break;
        // Without an owner: every cut re-reads entry 0, so the main window may stay usable.
        ui.RunModalDialog("CUTBYTIME", nullptr, CutByTimeDialogProc, &s_);
        Status("cut by time-fine ...");
        Repaint();
        break;
    case IDC_MAIN_LYRICS:
        OpenLyrics();
        break;
    default:
        // Edit fields, the check box, IDOK and IDCANCEL: Escape does nothing.
        break;
    }
}

}   // namespace

std::intptr_t MainDialogProc(WindowHandle window, const DialogEvent& event) {
    auto* session = static_cast<Session*>(event.context);
    if (session == nullptr) return 0;
    MainDialog dialog(*session, window);
    switch (event.message) {
    case DialogMessage::InitDialog:
        dialog.Initialise();
        return 1;
    case DialogMessage::Command:
        dialog.RunCommand(event.id & 0xFFFF);
        return 1;
    case DialogMessage::DropFiles:
        dialog.TakeDroppedFiles(event.drop);
        return 1;
    case DialogMessage::SysCommand:
        if ((event.id & kSysCommandMask) == kSysCommandClose) {
            session->ui.EndDialog(window, 0);
            return 1;
        }
        return 0;
    }
    return 0;
}

int RunVorlix(Session& session, const char* commandLine, bool commandLineExact) {
    AssignWhole(session.commandLineCopy, commandLine == nullptr ? std::string_view() : std::string_view(commandLine));
    session.commandLineInexact = !commandLineExact && !session.commandLineCopy.empty();
    if (session.ui.RunModalDialog("vorlix_jp", nullptr, MainDialogProc, &session) == -1) {
        session.ui.ShowMessageBox(nullptr, "error!", kErrorCaption, MessageIcon::Error);
    }
    return 0;
}

int RunVorlix(DialogPlatform& ui, const char* commandLine, bool commandLineExact) {
    // On the heap: the Lyrics3 model alone holds 200 field records.
    const auto session = std::make_unique<Session>(ui);
    return RunVorlix(*session, commandLine, commandLineExact);
}

}   // namespace vorlix
