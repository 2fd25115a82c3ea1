#include "app/lyrics_dialog.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/reports.h"
#include "app/session.h"
#include "app/tag_dialog.h"
#include "base/path_names.h"
#include "base/rewrite_lock.h"
#include "lyrics3/lyrics_file.h"
#include "res/resource.h"
#include "text/tag_cp932.h"

namespace vorlix {
namespace {

constexpr std::size_t kLyricsTextSize = 999999;   // 999998 bytes of code page 932 and a terminator
constexpr std::size_t kIdTextSize = 4;            // 3 bytes and a terminator
// The boxes' texts are UTF-8, up to 3 bytes for a byte of code page 932 (a
// half-width katakana); a composed character takes at most 6 for 2.
constexpr std::size_t kTypedLyricsSize = 3 * (kLyricsTextSize - 1) + 1;
constexpr std::size_t kTypedIdSize = 16;

constexpr char kNameRefused[] = "拡張子のないファイル名、または8文字以上の拡張子は扱えません";
constexpr char kBackupFailed[] = "バックアップを作れないため、ファイルはそのままです";
constexpr char kTagTooLarge[] = "タグが大きすぎるため、書き込みません";
constexpr char kTextCutFormat[] = "長すぎるため、先頭の%uバイトだけ書き込みました";
constexpr char kRewriteNotWritten[] = "書き込めなかったため、ファイルはそのままです";
constexpr char kFileMissing[] = "ファイルがありません:\n";
constexpr char kFileMissingWithBackup[] = "ファイルがありません。元の内容はバックアップに残っています:\n";
constexpr char kNotAFile[] = "通常のファイルではないため、扱えません:\n";
constexpr char kLinkRefused[] = "シンボリックリンクは扱えません:\n";
constexpr char kRewriteRestored[] = "書き込めなかったため、ファイルを元に戻しました";
constexpr char kRewriteKeptInBackup[] = "書き込めなかったため、元の内容はバックアップに残っています";
constexpr char kRewriteUnfinished[] = "書き込みが途中で止まりました。次に開いたときに完了します:\n";
constexpr char kEarlierRewriteFinished[] = "中断された書き込みを完了しました。元の内容はバックアップにあります:\n";

void Warn(DialogPlatform& ui, WindowHandle window, const char* text) {
    ui.ShowMessageBox(window, text, kErrorCaption, MessageIcon::Exclamation);
}

// The box for an outcome that is not Done.
void ReportOutcome(WindowHandle window, const LyricsDialogContext& c, LyricsFileOutcome outcome) {
    switch (outcome) {
    case LyricsFileOutcome::Done:
        return;
    case LyricsFileOutcome::NameRefused:
        return Warn(c.session.ui, window, kNameRefused);
    case LyricsFileOutcome::TooLarge:
        return Warn(c.session.ui, window, kTagTooLarge);
    case LyricsFileOutcome::Missing:
        return WarnNaming(c.session.ui, window, kFileMissing, c.file.c_str());
    case LyricsFileOutcome::MissingWithBackup:
        return WarnNaming(c.session.ui, window, kFileMissingWithBackup, c.backupName.c_str());
    case LyricsFileOutcome::Link:
        return WarnNaming(c.session.ui, window, kLinkRefused, c.file.c_str());
    case LyricsFileOutcome::NotAFile:
        return WarnNaming(c.session.ui, window, kNotAFile, c.file.c_str());
    case LyricsFileOutcome::Unreadable:
        return ReportUnreadableFile(c.session.ui, window, c.file.c_str());
    case LyricsFileOutcome::BackupFailed:
        return Warn(c.session.ui, window, kBackupFailed);
    case LyricsFileOutcome::WriteFailed:
        return Warn(c.session.ui, window, kRewriteNotWritten);
    case LyricsFileOutcome::Restored:
        return Warn(c.session.ui, window, kRewriteRestored);
    case LyricsFileOutcome::KeptInBackup:
        return Warn(c.session.ui, window, kRewriteKeptInBackup);
    case LyricsFileOutcome::Changed:
        return WarnNaming(c.session.ui, window, kChangedSinceReadText, c.file.c_str());
    case LyricsFileOutcome::Unfinished:
        return WarnNaming(c.session.ui, window, kRewriteUnfinished, c.file.c_str());
    }
}

// A write or removal that went as far as the file leaves its folder the
// current one, as renaming there always has; relative names typed later
// (the default output "vorlix.mp3") resolve against it.
void EnterFolderAfter(const LyricsDialogContext& c, LyricsFileOutcome outcome) {
    if (!ReachedTheFile(outcome)) return;
    PathBuffer folder;
    FolderToEnter(c.file.c_str(), folder);
    if (!folder.empty()) ChangeCurrentDirectory(folder.c_str());
}

void Refresh(WindowHandle window, LyricsDialogContext& c) {
    DialogPlatform& ui = c.session.ui;
    Lyrics3Tag& tag = c.session.lyrics3Tag;
    ShowAppendedFields(ui, c.session.ReadLyrics3Into(c.file.c_str()).appendedIds);
    if (c.currentSlot >= tag.count) c.currentSlot = 0;
    const Lyrics3Field& field = tag.Slot(c.currentSlot);
    ui.SetItemText(window, IDC_LYR_PATH, c.file.c_str());
    ui.SetItemText(window, IDC_LYR_ID, TagTextToUtf8(field.id).c_str());
    char total[16];
    std::snprintf(total, sizeof total, "%d", static_cast<int>(tag.fieldsTotal));
    ui.SetItemText(window, IDC_LYR_TOTAL, total);
    ui.SetItemText(window, IDC_LYR_DATA, field.data ? TagTextToUtf8(field.data.get()).c_str() : "");
}

void Initialise(WindowHandle window, LyricsDialogContext& c) {
    c.session.ui.SetTitle(window, "lyrics");
    c.file = c.session.inputList.entries[0];
    c.lyricsText = std::make_unique<char[]>(kTypedLyricsSize);
    // As much as the write reads back; the edit control's own default stops
    // at 32 767 characters, well short of long lyrics.
    c.session.ui.LimitItemText(window, IDC_LYR_DATA, kLyricsTextSize - 1);
    MakeBackupName(c.file.c_str(), c.backupName);
    c.currentSlot = 1;   // LYR
    c.session.ui.SendCommand(window, IDC_LYR_REFRESH);
}

void NextField(WindowHandle window, LyricsDialogContext& c) {
    ++c.currentSlot;
    if (c.currentSlot >= c.session.lyrics3Tag.count) c.currentSlot = 0;
    Refresh(window, c);
}

// Whether the file is the dialog's to rewrite now: its lock is held for the
// rewrite (another writer's refuses it with a box). The lock of a folder that
// takes no file is not needed: the rewrite fails there by itself, and says so.
bool Guarded(WindowHandle window, const LyricsDialogContext& c, const RewriteGuard& guard) {
    if (guard.Outcome() != GuardOutcome::InUse) return true;
    WarnNaming(c.session.ui, window, kFileInUseText, c.file.c_str());
    return false;
}

const FileSnapshot* AsRead(const LyricsDialogContext& c) { return c.asRead ? &*c.asRead : nullptr; }

void WriteField(WindowHandle window, LyricsDialogContext& c, const std::string& id, const std::string& text) {
    const RewriteGuard guard(c.file.c_str());
    if (!Guarded(window, c, guard)) return;
    const LyricsWriteResult result =
        WriteLyricsField(c.file, c.backupName, c.session.lyrics3Tag, c.session.id3v1Tag, id.c_str(), text.c_str(),
                         static_cast<std::uint32_t>(text.size()), c.session.files, AsRead(c));
    ShowAppendedFields(c.session.ui, result.appendedIds);
    EnterFolderAfter(c, result.outcome);
    ReportOutcome(window, c, result.outcome);
    if (result.outcome == LyricsFileOutcome::Done && result.cut) {
        char text[128];
        std::snprintf(text, sizeof text, kTextCutFormat, static_cast<unsigned>(result.kept));
        Warn(c.session.ui, window, text);
    }
}

void WriteCommand(WindowHandle window, LyricsDialogContext& c) {
    DialogPlatform& ui = c.session.ui;
    const int length = ui.GetItemText(window, IDC_LYR_DATA, std::span(c.lyricsText.get(), kTypedLyricsSize));
    char idTyped[kTypedIdSize] = {};
    const int idLength = ui.GetItemText(window, IDC_LYR_ID, idTyped);
    // The tag's bytes, in code page 932 whatever the system's own; a field
    // left as it was shown keeps its bytes.
    const Lyrics3Field& shown = c.session.lyrics3Tag.Slot(c.currentSlot);
    const std::string_view shownData(shown.data ? shown.data.get() : "");
    const Cp932Encoding text = TagTextOverStored(std::string_view(c.lyricsText.get(), length > 0 ? length : 0),
                                                 shownData, kLyricsTextSize - 1);
    const Cp932Encoding id = TagTextOverStored(idTyped, shown.id, kIdTextSize - 1);
    // A text the tag cannot hold as typed is not written with look-alikes or
    // '?' in its place; the user is told instead of the write doing nothing.
    if (length == kNoExactAnsiForm || idLength == kNoExactAnsiForm || !text.Ok() || !id.Ok()) {
        Warn(ui, window, kTextWithoutTagForm);
    } else if (!text.bytes.empty() && !id.bytes.empty()) {
        WriteField(window, c, id.bytes, text.bytes);
    }
    Refresh(window, c);
    ui.SendSysCommand(window, kSysCommandClose);
}

void RemoveCommand(WindowHandle window, LyricsDialogContext& c) {
    const RewriteGuard guard(c.file.c_str());
    if (Guarded(window, c, guard)) {
        const LyricsFileResult result =
            RemoveLyricsTags(c.file, c.backupName, c.session.lyrics3Tag, c.session.files, AsRead(c));
        EnterFolderAfter(c, result.outcome);
        ReportOutcome(window, c, result.outcome);
    }
    c.session.ui.SendCommand(window, IDC_LYR_CANCEL);
}

}   // namespace

void RunLyricsDialog(Session& session) {
    const char* path = session.inputList.entries[0].c_str();
    LyricsDialogContext context(session);
    {
        // Held for the reads only (each write takes it again): what a
        // killed run left half done is finished or undone first, so that
        // the dialog shows the file as it now is.
        const RewriteGuard guard(path);
        if (guard.FinishedRewrite()) {
            PathBuffer backup;
            MakeBackupName(path, backup);
            WarnNaming(session.ui, session.mainWindow, kEarlierRewriteFinished, backup.c_str());
        }
        if (guard.Snapshot() != nullptr) {
            context.asRead = *guard.Snapshot();
        } else if (!guard.Ready()) {
            context.asRead = SnapshotOf(path).Optional();
        }
    }
    if (session.ReadId3v1Into(path).Unreadable()) return ReportUnreadableFile(session.ui, session.mainWindow, path);
    const Lyrics3Merged read = session.ReadLyrics3Into(path);
    ShowAppendedFields(session.ui, read.appendedIds);
    if (read.Unreadable()) return ReportUnreadableFile(session.ui, session.mainWindow, path);
    if (!read) session.ui.ShowMessageBox(session.mainWindow, "lyrics3 歌詞はありません", path, MessageIcon::None);
    // Owned by the main window, so that no second lyrics dialog opens over the same model.
    session.ui.RunModalDialog("LYRICS", session.mainWindow, LyricsDialogProc, &context);
}

std::intptr_t LyricsDialogProc(WindowHandle window, const DialogEvent& event) {
    auto* context = static_cast<LyricsDialogContext*>(event.context);
    if (context == nullptr) return 0;
    switch (event.message) {
    case DialogMessage::InitDialog:
        Initialise(window, *context);
        return 0;   // no default keyboard focus
    case DialogMessage::Command:
        switch (event.id & 0xFFFF) {
        case IDC_LYR_REFRESH:
            Refresh(window, *context);
            return 1;
        case IDC_LYR_NEXT:
            NextField(window, *context);
            return 1;
        case IDC_LYR_WRITE:
            WriteCommand(window, *context);
            return 1;
        case IDC_LYR_REMOVE:
            RemoveCommand(window, *context);
            return 1;
        case IDC_LYR_CANCEL:
            context->session.ui.SendSysCommand(window, kSysCommandClose);
            return 1;
        default:
            return 0;
        }
    case DialogMessage::SysCommand:
        if ((event.id & kSysCommandMask) == kSysCommandClose) {
            context->lyricsText.reset();
            context->session.ui.EndDialog(window, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

}   // namespace vorlix
