#include "app/tag_dialog.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/reports.h"
#include "app/session.h"
#include "base/rewrite_lock.h"
#include "job/text_parsers.h"
#include "res/resource.h"
#include "text/tag_cp932.h"

namespace vorlix {
namespace {

constexpr char kUnreadableText[] = "ファイルを読み込めませんでした:\n";
constexpr char kNotWrittenText[] = "タグを書き込めませんでした:\n";
constexpr char kNotRestoredText[] = "タグを書き込めず、元に戻せませんでした。次に開いたときに元に戻します:\n";

// A typed field as read from its box: long enough that the box's text always
// holds more than the field keeps (a code page 932 byte is at most 3 bytes of
// UTF-8, a composed character at most 6 for 2).
constexpr std::size_t kTypedFieldSize = 256;

// The editor works on list entry 0. The main window is disabled while the
// editor is open, so no command can change the entry under it.
const char* EditedPath(const Session& session) { return session.inputList.entries[0].c_str(); }

void FillControls(WindowHandle window, const Session& session) {
    const GenreTable& genreTable = session.genreTable;
    const Id3v1Tag& id3v1Tag = session.id3v1Tag;
    DialogPlatform& ui = session.ui;
    for (int i = 0; i < GenreTable::kSearchedEntries; ++i) {
        if (genreTable.Entry(i)[0] != '\0') {
            ui.ListAddString(window, IDC_TAG_GENRE_LIST, TagTextToUtf8(genreTable.Entry(i)).c_str());
        }
    }
    // A list position, not a genre number: the two differ once a number below has no name.
    ui.ListSetSelection(window, IDC_TAG_GENRE_LIST, id3v1Tag.genre[0]);

    char number[8];
    ui.SetItemText(window, IDC_TAG_PATH, EditedPath(session));
    ui.SetItemText(window, IDC_TAG_TITLE, TagTextToUtf8(id3v1Tag.title).c_str());
    ui.SetItemText(window, IDC_TAG_ARTIST, TagTextToUtf8(id3v1Tag.artist).c_str());
    ui.SetItemText(window, IDC_TAG_ALBUM, TagTextToUtf8(id3v1Tag.album).c_str());
    ui.SetItemText(window, IDC_TAG_YEAR, TagTextToUtf8(id3v1Tag.year).c_str());
    ui.SetItemText(window, IDC_TAG_COMMENT, TagTextToUtf8(id3v1Tag.comment).c_str());
    std::snprintf(number, sizeof number, "%d", id3v1Tag.genre[0]);
    ui.SetItemText(window, IDC_TAG_GENRE_NUMBER, number);
    std::snprintf(number, sizeof number, "%d", id3v1Tag.track);
    ui.SetItemText(window, IDC_TAG_TRACK, number);
}

// A field's box as the tag's bytes, at most capacity of them (the record's
// bytes when it was left as shown); nothing when a character of what would be
// kept has no code.
std::optional<std::string> TypedField(DialogPlatform& ui, WindowHandle window, int id, const char* stored,
                                      std::size_t capacity) {
    char typed[kTypedFieldSize];
    if (ui.GetItemText(window, id, typed) == kNoExactAnsiForm) return std::nullopt;
    Cp932Encoding bytes = TagTextOverStored(typed, stored, capacity);
    if (!bytes.Ok()) return std::nullopt;
    return std::move(bytes.bytes);
}

void StoreAndWrite(WindowHandle window, Session& session) {
    Id3v1Tag& id3v1Tag = session.id3v1Tag;
    DialogPlatform& ui = session.ui;
    // The field widths are the limits: longer texts are cut between two characters.
    const auto title = TypedField(ui, window, IDC_TAG_TITLE, id3v1Tag.title, format::kId3v1TextWidth);
    const auto artist = TypedField(ui, window, IDC_TAG_ARTIST, id3v1Tag.artist, format::kId3v1TextWidth);
    const auto album = TypedField(ui, window, IDC_TAG_ALBUM, id3v1Tag.album, format::kId3v1TextWidth);
    const auto year = TypedField(ui, window, IDC_TAG_YEAR, id3v1Tag.year, format::kId3v1YearWidth);
    const auto comment = TypedField(ui, window, IDC_TAG_COMMENT, id3v1Tag.comment, format::kId3v1TextWidth);
    // A text the tag cannot hold as typed is not written with look-alikes or
    // '?' in its place: nothing is stored, and the user is told.
    if (!title || !artist || !album || !year || !comment) {
        ui.ShowMessageBox(window, kTextWithoutTagForm, kErrorCaption, MessageIcon::Exclamation);
        return;
    }
    char genreText[4];
    char trackText[4];
    ui.GetItemText(window, IDC_TAG_GENRE_NUMBER, genreText);
    ui.GetItemText(window, IDC_TAG_TRACK, trackText);

    // The read-only number box shows the genre as this editor opened with it;
    // it is kept when no name is selected (no table, or a genre beyond the listed names).
    const int genreAsRead = NumberOrDefault(genreText, id3v1Tag.genre[0]);
    // An empty track box, or one without a number, means no track. Only the low 8 bits count.
    const int trackNumber = NumberOrDefault(trackText, 0);

    int genre = genreAsRead;
    const int selected = ui.ListGetSelection(window, IDC_TAG_GENRE_LIST);
    char name[kTypedFieldSize];
    if (selected >= 0 && ui.ListGetText(window, IDC_TAG_GENRE_LIST, selected, name) >= 0) {
        // The listed names are the table's, shown as UTF-8: found by their
        // code page 932 forms (one shown with U+FFFD by what comes before it).
        genre = session.genreTable.FindByName(TagTextToCp932(name, GenreTable::kNameSize - 1).bytes.c_str());
    }

    id3v1Tag.SetFields(title->c_str(), artist->c_str(), album->c_str(), year->c_str(), comment->c_str(),
                       static_cast<std::uint8_t>(genre & 0xFF), static_cast<std::uint8_t>(trackNumber & 0xFF));
    // Nothing tells of a write that went well; one that did not (a missing
    // file, a full disk: the old bytes are back) is named.
    const char* path = EditedPath(session);
    const RewriteGuard guard(path);
    if (!guard.Ready()) {
        return WarnNaming(ui, window, guard.Outcome() == GuardOutcome::InUse ? kFileInUseText : kNotWrittenText, path);
    }
    const FileSnapshot* asRead = session.id3v1Snapshot ? &*session.id3v1Snapshot : nullptr;
    switch (WriteId3v1Tag(path, id3v1Tag, session.files, asRead).outcome) {
    case InPlaceOutcome::Done:
        return;
    case InPlaceOutcome::Changed:
        return WarnNaming(ui, window, kChangedSinceReadText, path);
    case InPlaceOutcome::Failed:
        return WarnNaming(ui, window, kNotWrittenText, path);
    case InPlaceOutcome::NotRestored:
        return WarnNaming(ui, window, kNotRestoredText, path);
    }
}

}   // namespace

void ReportUnreadableFile(DialogPlatform& ui, WindowHandle owner, const char* path) {
    WarnNaming(ui, owner, kUnreadableText, path);
}

void WarnNaming(DialogPlatform& ui, WindowHandle owner, const char* text, const char* path) {
    ui.ShowMessageBox(owner, (std::string(text) + path).c_str(), kErrorCaption, MessageIcon::Exclamation);
}

void RunTagEditor(Session& session) {
    const char* path = EditedPath(session);
    TagRead read;
    {
        // Held only for the read (the write takes it again): another
        // program may write the file while the editor is open, and the
        // snapshot tells the write of it. What a killed run left half
        // written is undone first, so that the editor shows whole fields.
        const RewriteGuard guard(path);
        session.id3v1Snapshot.reset();
        if (guard.Snapshot() != nullptr) session.id3v1Snapshot = *guard.Snapshot();
        if (!guard.Ready()) session.id3v1Snapshot = SnapshotOf(path).Optional();
        read = session.ReadId3v1Into(path);
    }
    if (read.Unreadable()) return ReportUnreadableFile(session.ui, session.mainWindow, path);
    if (!read) session.ui.ShowMessageBox(session.mainWindow, "ID3v1タグはありません", path, MessageIcon::None);
    // Owned by the main window, which stays disabled while the editor is
    // open: a command there could change entry 0 under the editor.
    session.ui.RunModalDialog("MP3TAG", session.mainWindow, TagDialogProc, &session);
}

std::intptr_t TagDialogProc(WindowHandle window, const DialogEvent& event) {
    auto* session = static_cast<Session*>(event.context);
    if (session == nullptr) return 0;
    switch (event.message) {
    case DialogMessage::InitDialog:
        FillControls(window, *session);
        return 0;   // no default keyboard focus
    case DialogMessage::Command:
        switch (event.id & 0xFFFF) {
        case IDC_TAG_WRITE:
            StoreAndWrite(window, *session);
            session->ui.SendSysCommand(window, kSysCommandClose);
            return 1;
        case IDC_TAG_CANCEL:
            session->ui.SendSysCommand(window, kSysCommandClose);
            return 1;
        case IDC_TAG_PLAY:
            session->ui.ShellOpen(EditedPath(*session));
            return 0;
        default:
            return 0;
        }
    case DialogMessage::SysCommand:
        if ((event.id & kSysCommandMask) == kSysCommandClose) {
            session->ui.EndDialog(window, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

}   // namespace vorlix
