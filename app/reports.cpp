#include "app/reports.h"

namespace vorlix {
namespace {

constexpr char kSkippedText[] = "入力リストにあるファイルには書き込みませんでした";
constexpr char kUnreadableText[] = "次のファイルを読み込めませんでした:";
constexpr char kNoAnsiFormText[] = "この名前にはこのシステムの文字コードで表せない文字があるため、扱えません\r\n";

}   // namespace

void ReportLoadFailure(DialogPlatform& ui, WindowHandle mainWindow) {
    ui.Beep(MessageIcon::Exclamation);
    ui.ShowMessageBox(mainWindow, "error,in load!", kErrorCaption, MessageIcon::Exclamation);
}

void ShowUnreadableFiles(DialogPlatform& ui, WindowHandle owner, const std::vector<Failure>& files) {
    if (files.empty()) return;
    std::string text = kUnreadableText;
    for (const Failure& failure : files) text += "\n" + failure.file;
    ui.ShowMessageBox(owner, text.c_str(), kErrorCaption, MessageIcon::Exclamation);
}

void ShowPieceReport(DialogPlatform& ui, WindowHandle owner, const PieceReport& report) {
    if (!report.skipped.empty()) {
        std::string text = kSkippedText;
        for (const std::string& name : report.skipped) text += "\r\n" + name;
        ui.ShowMessageBox(owner, text.c_str(), kErrorCaption, MessageIcon::Exclamation);
    }
    ShowUnreadableFiles(ui, owner, report.unreadable);
}

void ShowAppendedFields(DialogPlatform& ui, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        ui.ShowMessageBox(nullptr, "", id.c_str(), MessageIcon::None);
    }
}

void ReportNameWithoutAnsiForm(DialogPlatform& ui, WindowHandle owner, const char* shown) {
    const std::string text = std::string(kNoAnsiFormText) + shown;
    ui.ShowMessageBox(owner, text.c_str(), kErrorCaption, MessageIcon::Exclamation);
}

}   // namespace vorlix
