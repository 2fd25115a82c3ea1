// Names that Japanese users have every day: characters whose second byte is
// the byte of '\' (ソ 83 5C, 能 94 5C, 予 97 5C), and names outside the code
// page (é), which the program must refuse instead of taking a look-alike.
#include <cstring>
#include <string>

#include "platform/dialog_platform.h"
#include "text/ansi_text.h"
#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

namespace vorlix::e2e {
namespace {

const std::string kRefusedName = "この名前にはこのシステムの文字コードで表せない文字があるため、扱えません";
// "Café.mp3": é has no form in code page 932; its look-alike is "Cafe.mp3".
const std::wstring kCafeAccent = L"Caf\u00e9.mp3";

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Types a wide name into the file-open dialog and presses its open button.
bool ChooseWide(App& app, HWND dialog, const std::wstring& path) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(FileDialogNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                        SMTO_ABORTIFHUNG, 10000, &result);
    return app.Answer(dialog, IDOK);
}

// Expects the refusal box for a name without an exact ANSI form, shown with
// '?' for each character that has none, and closes it.
void ExpectRefusal(CaseContext& context, App& app, const std::string& what, const std::string& shown) {
    HWND box = app.WaitForWindow("vorlix");
    if (!context.Expect(what + ": a box refuses the name", box != nullptr)) return;
    const std::string text = App::MessageText(box);
    context.Expect(what + ": the box says why: " + text, StartsWith(text, kRefusedName));
    context.Expect(what + ": the box names " + shown + ": " + text, text.find(shown) != std::string::npos);
    context.Expect(what + ": the box closes", app.Answer(box));
}

// ID3v1 on the (empty) list and OK: the editor works on no file, so the
// write is refused (a tag never makes a file) and the editor closes.
void EditTagOfFirstEntry(CaseContext& context, App& app) {
    app.PressAsync(IDC_MAIN_TAG_EDIT);
    HWND box = app.WaitForWindow("");
    if (!context.Expect("the no-tag box of an empty entry", box != nullptr)) return;
    context.ExpectText("no-tag box", App::MessageText(box), "ID3v1タグはありません");
    app.Answer(box);
    HWND editor = app.WaitForWindow("ﾀﾞｲｱﾛｸﾞ");
    if (!context.Expect("the tag editor opens", editor != nullptr)) return;
    SetItemText(editor, IDC_TAG_TITLE, "書かれない題名");
    PostCommand(editor, IDC_TAG_WRITE);
    HWND refusal = app.WaitForWindow("vorlix", 10000, editor);
    if (!context.Expect("a box says the tag was not written", refusal != nullptr)) return;
    context.ExpectText("the refusal", App::MessageText(refusal), "タグを書き込めませんでした:\n");
    app.Answer(refusal);
    context.Expect("writing closes the editor", app.WaitGone(editor));
}

}   // namespace

E2E_CASE(ansi_conversion_of_wide_texts) {
    // The backend's own conversion under the system's code page.
    const struct {
        const wchar_t* wide;
        std::size_t bufferSize;
        int count;
        const char* stored;
    } rows[] = {
        {L"\u30bd\u30f3\u30b0\\\u80fd.mp3", 64, 13, "ソング\\能.mp3"},
        {L"\u8868\u5341\u4e88", 64, 6, "表十予"},
        {L"Caf\u00e9.mp3", 64, kNoExactAnsiForm, "Caf?.mp3"},
        // A character beyond the 16-bit range is one character: one '?'.
        {L"\U0001F3B5\u66f2.mp3", 64, kNoExactAnsiForm, "?曲.mp3"},
        // Cut to the buffer on a whole character: never half of 能.
        {L"\u80fd\u80fd\u80fd", 6, 4, "能能"},
        {L"a\u80fd", 3, 1, "a"},
        {L"\u80fd", 1, 0, ""},
        {L"Caf\u00e9\u80fd", 6, kNoExactAnsiForm, "Caf?"},
        {L"", 8, 0, ""},
    };
    for (const auto& row : rows) {
        std::string buffer(row.bufferSize, '\x7f');
        const int count = StoreAnsi(row.wide, std::span<char>(buffer.data(), buffer.size()));
        const std::string what = std::string("\"") + row.stored + "\" in " + std::to_string(row.bufferSize);
        context.Expect(what + ": count " + std::to_string(count), count == row.count);
        context.ExpectText(what + ": stored", buffer.c_str(), row.stored);
    }
    // Back to wide, as the core's texts go to the wide calls.
    context.Expect("ソ\\予定 back to wide", ToWide("ソ\\予定.mp3") == L"\u30bd\\\u4e88\u5b9a.mp3");
}

E2E_CASE(rename_in_a_folder_named_with_a_5c_trail_byte) {
    const std::string folder = context.File("ソング");
    CreateDirectoryA(folder.c_str(), nullptr);
    const Bytes a = PlainBytes(100, 1);
    const Bytes b = PlainBytes(200, 2);
    WriteBytes(folder + "\\a.mp3", a);
    WriteBytes(folder + "\\b.mp3", b);
    WriteText(context.File("vorlix.ini"), folder + "\\a.mp3\r\n" + folder + "\\b.mp3\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_OUTPUT, context.File("能.mp3"));
    app.PressAsync(IDC_MAIN_RENAME);
    HWND box = app.WaitForWindow(folder);
    if (!context.Expect("a box captioned with the folder ソング", box != nullptr)) return;
    context.ExpectText("rename box text", App::MessageText(box), "能-0001.mp3");
    app.Answer(box);
    ExpectFile(context, folder + "\\能-0000.mp3", a);
    ExpectFile(context, folder + "\\能-0001.mp3", b);
    context.Expect("a.mp3 is gone", !FileExists(folder + "\\a.mp3"));
    context.Expect("b.mp3 is gone", !FileExists(folder + "\\b.mp3"));
}

E2E_CASE(lyrics_write_backs_up_a_file_named_with_5c_trail_bytes) {
    const std::string folder = context.File("ソ");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string song = folder + "\\予定.mp3";
    const Bytes audio = FrameStream(3, 2);
    const Bytes id3 = Id3v1Tag("予定");
    const Bytes original = Concat({audio, id3});
    WriteBytes(song, original);
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_LYRICS);
    HWND box = app.WaitForWindow(song);
    if (!context.Expect("the no-lyrics box captioned with ソ\\予定.mp3", box != nullptr)) return;
    app.Answer(box);
    HWND dialog = app.WaitForWindow("lyrics");
    if (!context.Expect("the lyrics dialog opens", dialog != nullptr)) return;
    const std::string lyrics = "予定の歌詞";
    SetItemText(dialog, IDC_LYR_DATA, lyrics);
    PostCommand(dialog, IDOK);
    if (!app.WaitGone(dialog)) {
        HWND warning = app.WaitForWindow("vorlix", 1000, dialog);
        context.Fail("the lyrics dialog stays open; box: " + (warning != nullptr ? App::MessageText(warning) : "none"));
        if (warning != nullptr) app.Answer(warning);
        return;
    }
    const Bytes tag = Lyrics3Tag(
        {{"IND", "11"}, {"LYR", lyrics}, {"EAR", ""}, {"EAL", ""}, {"ETT", ""}, {"AUT", ""}, {"INF", ""}, {"IMG", ""}});
    ExpectFile(context, song, Concat({audio, tag, id3}));
    ExpectFile(context, folder + "\\予定-old.mp3", original);
}

E2E_CASE(file_dialog_refuses_a_name_outside_the_code_page) {
    const Bytes accented = PlainBytes(300, 3);
    const Bytes plain = PlainBytes(400, 4);
    const std::wstring accentedPath = Wide(context.folder) + L"\\" + kCafeAccent;
    WriteBytes(accentedPath, accented);
    WriteBytes(context.File("Cafe.mp3"), plain);
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    context.Expect("choosing Caf?.mp3 closes the dialog", ChooseWide(app, dialog, accentedPath));
    ExpectRefusal(context, app, "Caf?.mp3 chosen", context.File("Caf?.mp3"));
    context.Expect("the list stays empty", app.WaitForText(IDC_MAIN_LIST, ""));
    context.ExpectText("the title names no file", app.Title(), "vorlix 1.72..");

    EditTagOfFirstEntry(context, app);
    Bytes now;
    context.Expect("Cafe.mp3 is untouched", ReadBytes(context.File("Cafe.mp3"), now) && now == plain);
    context.Expect("Caf?.mp3 is untouched", ReadBytes(accentedPath, now) && now == accented);
}

E2E_CASE(output_field_name_outside_the_code_page_is_refused) {
    // Joining under the look-alike would empty Cafe.mp3 and write the list into it.
    const Bytes input = PlainBytes(500, 5);
    const Bytes plain = PlainBytes(400, 4);
    WriteBytes(context.File("in.mp3"), input);
    WriteBytes(context.File("Cafe.mp3"), plain);
    WriteText(context.File("vorlix.ini"), context.File("in.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    const std::wstring accentedPath = Wide(context.folder) + L"\\" + kCafeAccent;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(app.main(), IDC_MAIN_OUTPUT), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(accentedPath.c_str()), SMTO_ABORTIFHUNG, 10000, &result);
    app.PressAsync(IDC_MAIN_JOIN);
    ExpectRefusal(context, app, "Caf?.mp3 in the output field", context.File("Caf?.mp3"));
    Bytes now;
    context.Expect("Cafe.mp3 is untouched", ReadBytes(context.File("Cafe.mp3"), now) && now == plain);
    context.Expect("no Caf?.mp3 is made", !FileExists(context.File("Caf?.mp3")) &&
                                              GetFileAttributesW(accentedPath.c_str()) == INVALID_FILE_ATTRIBUTES);
    context.Expect("the input is untouched", ReadBytes(context.File("in.mp3"), now) && now == input);
}

E2E_CASE(dropped_names_outside_the_code_page_or_too_long_are_refused) {
    const std::string folder = context.File("ソング");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string kept = folder + "\\能.mp3";
    WriteBytes(kept, PlainBytes(100, 1));
    WriteBytes(context.File("Cafe.mp3"), PlainBytes(400, 4));
    std::string tooLong = folder + "\\";
    while (tooLong.size() <= 259) tooLong += "曲";
    tooLong += ".mp3";
    App app(context);
    if (!app.Start()) return;
    if (!app.DropFiles({Wide(context.folder) + L"\\" + kCafeAccent, Wide(tooLong), Wide(kept)}, 50)) return;
    ExpectRefusal(context, app, "dropped Caf?.mp3", context.File("Caf?.mp3"));
    HWND box = app.WaitForWindow("vorlix");
    if (context.Expect("a box refuses the name of " + std::to_string(tooLong.size()) + " bytes", box != nullptr)) {
        const std::string text = App::MessageText(box);
        context.Expect("the box says why: " + text, StartsWith(text, "名前が長すぎるため"));
        app.Answer(box);
    }
    context.Expect("only the name with its exact form is listed", app.WaitForText(IDC_MAIN_LIST, kept));
}

E2E_CASE(command_line_name_outside_the_code_page_is_refused) {
    const std::wstring accentedPath = Wide(context.folder) + L"\\" + kCafeAccent;
    WriteBytes(accentedPath, PlainBytes(300, 3));
    WriteBytes(context.File("Cafe.mp3"), PlainBytes(400, 4));
    App app(context);
    if (!app.Launch(L"\"" + accentedPath + L"\"")) return;
    ExpectRefusal(context, app, "Caf?.mp3 on the command line", context.File("Caf?.mp3"));
    if (!app.WaitForMain()) return;
    context.ExpectText("the list stays empty", app.Text(IDC_MAIN_LIST), "");

    // The first file dialog starts from the executable's folder, not from the look-alike.
    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    context.ExpectText("the dialog's start text", WindowText(FileDialogNameField(dialog)),
                       "command_line_name_outside_the_code_page_is_refused");
    context.Expect("the dialog closes", app.Answer(dialog, IDCANCEL));
    HWND box = app.WaitForWindow("vorlix");
    if (context.Expect("the cancelled choice is reported", box != nullptr)) app.Answer(box);
}

}   // namespace vorlix::e2e
