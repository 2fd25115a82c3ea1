#include "lyrics3/lyrics_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/input_list.h"
#include "base/byte_stream.h"
#include "base/code_page.h"
#include "base/path_names.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"
#include "res/resource.h"

namespace vorlix {
namespace {

constexpr std::size_t kLyricsTextSize = 999999;   // 999998 characters and a terminator
constexpr std::size_t kExtensionSize = 8;          // 7 characters and a terminator
constexpr std::size_t kIdTextSize = 4;             // 3 characters and a terminator

constexpr char kErrorCaption[] = "vorlix";
constexpr char kNameRefused[] = "拡張子のないファイル名、または8文字以上の拡張子は扱えません";
constexpr char kBackupFailed[] = "バックアップを作れないため、ファイルはそのままです";
constexpr char kTagTooLarge[] = "タグが大きすぎるため、書き込みません";
constexpr char kTextCutFormat[] = "長すぎるため、先頭の%uバイトだけ書き込みました";
constexpr char kRewriteRestored[] = "書き込めなかったため、ファイルを元に戻しました";
constexpr char kRewriteKeptInBackup[] = "書き込めなかったため、元の内容はバックアップに残っています";

// One dialog at a time: the main window is disabled while it is open.
struct LyricsDialogState {
    PathBuffer file;          // list entry 0 as it was when the dialog opened
    PathBuffer backupName;    // empty when the file name cannot have a backup
    std::unique_ptr<char[]> lyricsText;
    std::uint32_t currentSlot = 1;
};

LyricsDialogState dialogState;

void Warn(WindowHandle window, const char* text) {
    Platform().ShowMessageBox(window, text, kErrorCaption, MessageIcon::Exclamation);
}

void Refresh(WindowHandle window) {
    DialogPlatform& ui = Platform();
    lyrics3Tag.Read(dialogState.file.c_str());
    if (dialogState.currentSlot >= lyrics3Tag.count) dialogState.currentSlot = 0;
    const Lyrics3Field& field = lyrics3Tag.Slot(dialogState.currentSlot);
    ui.SetItemText(window, IDC_LYR_PATH, dialogState.file.c_str());
    ui.SetItemText(window, IDC_LYR_ID, field.id);
    char total[16];
    std::snprintf(total, sizeof total, "%d", static_cast<int>(lyrics3Tag.fieldsTotal));
    ui.SetItemText(window, IDC_LYR_TOTAL, total);
    ui.SetItemText(window, IDC_LYR_DATA, field.data ? field.data.get() : "");
}

void Initialise(WindowHandle window) {
    Platform().SetTitle(window, "lyrics");
    dialogState.file = inputList.entries[0];
    dialogState.lyricsText = std::make_unique<char[]>(kLyricsTextSize);
    // As much as the write reads back; the edit control's own default stops
    // at 32 767 characters, well short of long lyrics.
    Platform().LimitItemText(window, IDC_LYR_DATA, kLyricsTextSize - 1);
    MakeBackupName(dialogState.file.c_str(), dialogState.backupName);
    dialogState.currentSlot = 1;   // LYR
    Platform().SendCommand(window, IDC_LYR_REFRESH);
}

void NextField(WindowHandle window) {
    ++dialogState.currentSlot;
    if (dialogState.currentSlot >= lyrics3Tag.count) dialogState.currentSlot = 0;
    Refresh(window);
}

// Moves the file to its backup name; on refusal or failure nothing has been
// touched and the user is told so.
bool MakeBackup(WindowHandle window) {
    if (dialogState.backupName.empty()) {
        Warn(window, kNameRefused);
        return false;
    }
    if (!RenameToBackup(dialogState.file.c_str(), dialogState.backupName.c_str())) {
        Warn(window, kBackupFailed);
        return false;
    }
    return true;
}

// A rewrite or removal that could not write everything (a full disk, say)
// puts the file back as it was: the partial copy goes and the backup takes
// the file's name again. Left as it is, the next rewrite would replace the
// backup, the only copy of the original, by the damaged file.
void RestoreAfterFailedCopy(WindowHandle window, const PathBuffer& filePart, const PathBuffer& backupPart) {
    bool backupThere = false;
    {
        ByteStream backup(backupPart.c_str(), StreamMode::ReadBinary);
        backupThere = backup.IsOpen();
    }
    if (backupThere && DeleteFileNamed(filePart.c_str()) &&
        RenameFileNoReplace(backupPart.c_str(), filePart.c_str())) {
        Warn(window, kRewriteRestored);
    } else {
        Warn(window, kRewriteKeptInBackup);
    }
}

void WriteField(WindowHandle window, const char* idText, std::uint32_t length) {
    if (dialogState.backupName.empty()) {
        Warn(window, kNameRefused);
        return;
    }
    if (lyrics3Tag.FieldAreaAfterStore(idText, length) > Lyrics3Tag::kMaxFieldArea) {
        Warn(window, kTagTooLarge);
        return;
    }
    // A new ID finds no slot when all are in use: then nothing is stored and nothing is said.
    const bool stored = lyrics3Tag.FindField(idText) != nullptr ||
                        lyrics3Tag.count < static_cast<std::uint32_t>(Lyrics3Tag::kSlotCount);
    const std::uint32_t kept = lyrics3Tag.StoredLength(idText, length);
    if (!MakeBackup(window)) return;

    // The rename left the file's folder current; the file parts name both files there.
    PathBuffer filePart;
    PathBuffer backupPart;
    FilePartOf(dialogState.file.c_str(), filePart);
    FilePartOf(dialogState.backupName.c_str(), backupPart);
    bool written = CopyAudioPart(backupPart.c_str(), filePart.c_str());
    lyrics3Tag.StoreField(idText, dialogState.lyricsText.get(), length);
    written = written && lyrics3Tag.Write(filePart.c_str());
    if (written && lyrics3Tag.hasId3v1) {
        // Appended, not overwritten: the file now ends in the new Lyrics3 tag.
        id3v1Tag.present = 0;
        written = id3v1Tag.Write(filePart.c_str());
    }
    if (!written) {
        RestoreAfterFailedCopy(window, filePart, backupPart);
        return;
    }
    if (stored && kept < length) {
        char text[128];
        std::snprintf(text, sizeof text, kTextCutFormat, static_cast<unsigned>(kept));
        Warn(window, text);
    }
}

void WriteCommand(WindowHandle window) {
    DialogPlatform& ui = Platform();
    const int length = ui.GetItemText(window, IDC_LYR_DATA, std::span(dialogState.lyricsText.get(), kLyricsTextSize));
    char idText[kIdTextSize] = {};
    ui.GetItemText(window, IDC_LYR_ID, idText);
    if (length > 0 && idText[0] != '\0') WriteField(window, idText, static_cast<std::uint32_t>(length));
    Refresh(window);
    ui.SendSysCommand(window, kSysCommandClose);
}

void RemoveCommand(WindowHandle window) {
    if (MakeBackup(window)) {
        PathBuffer filePart;
        PathBuffer backupPart;
        FilePartOf(dialogState.file.c_str(), filePart);
        FilePartOf(dialogState.backupName.c_str(), backupPart);
        if (!CopyAudioPart(backupPart.c_str(), filePart.c_str())) RestoreAfterFailedCopy(window, filePart, backupPart);
    }
    Platform().SendCommand(window, IDC_LYR_CANCEL);
}

}  // namespace

bool MakeBackupName(const char* path, PathBuffer& backupName) {
    backupName.clear();
    PathBuffer filePart;
    FilePartOf(path, filePart);
    const std::size_t dot = FindLastCharacter(filePart.view(), '.');
    if (dot == std::string_view::npos || filePart.length() - dot - 1 >= kExtensionSize) return false;
    PathBuffer base;
    char extension[kExtensionSize] = {};
    SplitExtension(base, extension, path);
    if (!backupName.Format("%s-old.%s", base.c_str(), extension)) {
        backupName.clear();
        return false;
    }
    return true;
}

bool RenameToBackup(const char* path, const char* backupName) {
    PathBuffer directory;
    FolderToEnter(path, directory);
    if (!directory.empty() && !ChangeCurrentDirectory(directory.c_str())) return false;
    PathBuffer filePart;
    PathBuffer backupPart;
    FilePartOf(path, filePart);
    FilePartOf(backupName, backupPart);
    DeleteFileNamed(backupPart.c_str());
    return RenameFileNoReplace(filePart.c_str(), backupPart.c_str());
}

bool CopyAudioPart(const char* backupName, const char* path) {
    // The tags begin where the last read of the file found them; an offset
    // that is not known copies the whole file, which loses nothing.
    const std::int64_t offset = lyrics3Tag.tagsOffset;
    return CopyLeadingBytes(backupName, path, offset < 0 ? UINT64_MAX : static_cast<std::uint64_t>(offset));
}

bool CopyLeadingBytes(const char* source, const char* destination, std::uint64_t count) {
    ByteStream in(source, StreamMode::ReadBinary);
    ByteStream out(destination, StreamMode::WriteBinary);
    bool written = in.IsOpen() && out.IsOpen();
    std::vector<std::uint8_t> block(ByteStream::kBufferSize);
    std::uint64_t remaining = count;
    while (remaining > 0 && !in.Failed()) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        const std::size_t got = in.ReadBlock(std::span(block.data(), wanted));
        if (got > 0) written = out.WriteBlock(std::span(block.data(), got)) && written;
        remaining -= got;
        if (got < wanted) break;
    }
    return out.Flush() && written;
}

std::intptr_t LyricsDialogProc(WindowHandle window, const DialogEvent& event) {
    switch (event.message) {
        case DialogMessage::InitDialog:
            Initialise(window);
            return 0;   // no default keyboard focus
        case DialogMessage::Command:
            switch (event.id & 0xFFFF) {
                case IDC_LYR_REFRESH:
                    Refresh(window);
                    return 1;
                case IDC_LYR_NEXT:
                    NextField(window);
                    return 1;
                case IDC_LYR_WRITE:
                    WriteCommand(window);
                    return 1;
                case IDC_LYR_REMOVE:
                    RemoveCommand(window);
                    return 1;
                case IDC_LYR_CANCEL:
                    Platform().SendSysCommand(window, kSysCommandClose);
                    return 1;
                default:
                    return 0;
            }
        case DialogMessage::SysCommand:
            if ((event.id & kSysCommandMask) == kSysCommandClose) {
                dialogState.lyricsText.reset();
                Platform().EndDialog(window, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace vorlix
