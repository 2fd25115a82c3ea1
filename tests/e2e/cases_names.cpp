// Names that Japanese users have every day: characters whose second byte in
// code page 932 is the byte of '\' (ソ 83 5C, 能 94 5C, 予 97 5C), and names
// outside that code page (é, Hangul, ♥, 〜 U+301C), which the program works
// on as they are, never under a look-alike ("Cafe.mp3" for "Café.mp3").
#include <cstring>
#include <optional>
#include <string>

#include "base/path_buffer.h"
#include "base/wide_text.h"
#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

namespace vorlix::e2e {
namespace {

// The box of a name the program cannot keep exactly.
const std::string kRefusedName = "この名前にはこのシステムの文字コードで表せない文字があるため、扱えません";
// "Café.mp3": é has no form in code page 932; its look-alike is "Cafe.mp3".
const std::string kCafeAccent = "Café.mp3";

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Types a wide name into the file-open dialog and presses its open button.
bool ChooseWide(App& app, HWND dialog, const std::wstring& path) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(FileDialogNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                        SMTO_ABORTIFHUNG, 10000, &result);
    return app.Answer(dialog, IDOK);
}

// Drops files on the list, as the shell does, and waits until the list shows them.
bool DropOnList(CaseContext& context, App& app, const std::vector<std::string>& names) {
    std::vector<std::wstring> wide;
    std::string shown;
    for (const std::string& name : names) {
        wide.push_back(Wide(name));
        shown += (shown.empty() ? "" : "\r\n") + name;
    }
    return app.DropFiles(wide, 50) && context.Expect("the list shows " + shown, app.WaitForText(IDC_MAIN_LIST, shown));
}

}   // namespace

E2E_CASE(utf8_conversion_of_wide_texts) {
    // The native file layer's and the backend's conversion under the system.
    const char* names[] = {"ソング\\能.mp3", "Café.mp3", "Ñ0.mp3", "Björk 〜", "노래.mp3", "사랑 ♪.mp3",
                           "♥ mix 〜 live.mp3", "\xF0\x9F\x8E\xB5曲.mp3", ""};
    for (const char* name : names) {
        const std::optional<std::wstring> wide = Utf8ToWide(name);
        if (!context.Expect(std::string(name) + " has a wide form", wide.has_value())) continue;
        context.Expect(std::string(name) + ": the driver's own conversion agrees", *wide == Wide(name));
        const std::optional<std::string> back = WideToUtf8(*wide);
        context.Expect(std::string(name) + " comes back as it was", back && *back == name);
    }
    context.Expect("♥ is one unit", Utf8ToWide("♥") == std::wstring(L"\u2665"));
    context.Expect("a character beyond the 16-bit range is a surrogate pair",
                   Utf8ToWide("\xF0\x9F\x8E\xB5") == std::wstring(L"\xD83C\xDFB5"));
    // Windows allows an unpaired surrogate in a name; it has no UTF-8 form.
    context.Expect("an unpaired high surrogate has no UTF-8 form", !WideToUtf8(L"a\xD83C.mp3"));
    context.Expect("an unpaired low surrogate has no UTF-8 form", !WideToUtf8(L"\xDFB5"));
    context.ExpectText("it is shown as U+FFFD", ShownUtf8(L"a\xD83C.mp3"), "a\xEF\xBF\xBD.mp3");
    context.Expect("bytes that are no UTF-8 name no file", !Utf8ToWide("Caf\xE9.mp3"));
    context.Expect("nor does a code page 932 text", !Utf8ToWide(Cp932("能.mp3")));
}

E2E_CASE(rename_in_a_folder_named_with_a_5c_trail_byte) {
    const std::string folder = context.File("ソング");
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const Bytes a = PlainBytes(100, 1);
    const Bytes b = PlainBytes(200, 2);
    WriteBytes(folder + "\\a.mp3", a);
    WriteBytes(folder + "\\b.mp3", b);
    WriteText(context.File("vorlix.ini"), Cp932(folder + "\\a.mp3\r\n" + folder + "\\b.mp3\r\n"));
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

namespace {

// The one file of the list gets lyrics in the lyrics dialog: the tag goes in
// as code page 932 and the file as it was takes the name backup.
void ExpectLyricsWrittenWithBackup(CaseContext& context, const std::string& song, const std::string& backup,
                                   const std::string& listFile, const std::string& lyrics) {
    const Bytes audio = FrameStream(3, 2);
    const Bytes id3 = Id3v1Tag("予定");
    const Bytes original = Concat({audio, id3});
    WriteBytes(song, original);
    WriteText(context.File("vorlix.ini"), listFile);
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_LYRICS);
    HWND box = app.WaitForWindow(song);
    if (!context.Expect("the no-lyrics box captioned with " + song, box != nullptr)) return;
    app.Answer(box);
    HWND dialog = app.WaitForWindow("lyrics");
    if (!context.Expect("the lyrics dialog opens", dialog != nullptr)) return;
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
    ExpectFile(context, backup, original);
}

}   // namespace

E2E_CASE(lyrics_write_backs_up_a_file_named_with_5c_trail_bytes) {
    const std::string folder = context.File("ソ");
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::string song = folder + "\\予定.mp3";
    ExpectLyricsWrittenWithBackup(context, song, folder + "\\予定-old.mp3", Cp932(song + "\r\n"), "予定の歌詞");
}

// A name code page 932 cannot spell: the list file is UTF-8 after its mark,
// the lyrics go in as code page 932, and the backup takes the name with -old.
E2E_CASE(lyrics_write_on_a_korean_name_keeps_its_backup) {
    const std::string song = context.File("사랑 ♪.mp3");
    ExpectLyricsWrittenWithBackup(context, song, context.File("사랑 ♪-old.mp3"), "\xEF\xBB\xBF" + song + "\r\n",
                                  "愛の歌");
}

E2E_CASE(file_dialog_chooses_cafe_and_its_tag_is_written_there) {
    const Bytes audio = FrameStream(3, 3);
    const Bytes accented = Concat({audio, Id3v1Tag("元の曲名")});
    const Bytes plain = PlainBytes(400, 4);
    const std::string cafe = context.File(kCafeAccent);
    WriteBytes(cafe, accented);
    WriteBytes(context.File("Cafe.mp3"), plain);
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    context.Expect("choosing Café.mp3 closes the dialog", ChooseWide(app, dialog, Wide(cafe)));
    context.Expect("the list shows Café.mp3 in full", app.WaitForText(IDC_MAIN_LIST, cafe));
    context.ExpectText("the title names it in full", app.Title(), "vorlix 1.72.." + cafe);

    app.PressAsync(IDC_MAIN_TAG_EDIT);
    HWND editor = app.WaitForWindow("ﾀﾞｲｱﾛｸﾞ");
    if (!context.Expect("the tag editor opens on Café.mp3", editor != nullptr)) return;
    context.ExpectText("the editor names Café.mp3", ItemText(editor, IDC_TAG_PATH), cafe);
    context.ExpectText("the tag's title is read from Café.mp3", ItemText(editor, IDC_TAG_TITLE), "元の曲名");
    SetItemText(editor, IDC_TAG_TITLE, "新しい題名");
    context.Expect("writing closes the editor", app.Answer(editor, IDC_TAG_WRITE));
    ExpectFile(context, cafe, Concat({audio, Id3v1Tag("新しい題名")}));
    Bytes now;
    context.Expect("Cafe.mp3 is untouched", ReadBytes(context.File("Cafe.mp3"), now) && now == plain);
}

E2E_CASE(join_into_a_name_with_a_heart_and_a_wave_dash) {
    // ♥ has no form in code page 932 and 〜 (U+301C) only a best-fit one: the
    // output is made under its own name, and a look-alike is never touched.
    const Bytes a = PlainBytes(700, 1);
    const Bytes b = PlainBytes(300, 2);
    const std::string first = context.File("Ñ0.mp3");
    const std::string second = context.File("노래.mp3");
    WriteBytes(first, a);
    WriteBytes(second, b);
    const std::string output = context.File("♥ mix 〜 live.mp3");
    // 〜 best fits to 81 60, which reads back as ～ (U+FF5E).
    const std::string lookAlikeName = context.File("♥ mix ～ live.mp3");
    const Bytes lookAlike = PlainBytes(50, 9);
    WriteBytes(lookAlikeName, lookAlike);
    App app(context);
    if (!app.Start()) return;
    if (!DropOnList(context, app, {first, second})) return;
    app.SetText(IDC_MAIN_OUTPUT, output);
    app.Press(IDC_MAIN_JOIN);
    context.ExpectText("status after joining", app.Text(IDC_MAIN_STATUS), "vorlix-fine ...");
    ExpectFile(context, output, Concat({a, b}));
    ExpectFile(context, lookAlikeName, lookAlike);
}

E2E_CASE(split_a_korean_name_into_pieces_kept_in_the_list_over_a_restart) {
    const Bytes song = PlainBytes(2500, 6);
    const std::string name = context.File("노래.mp3");
    WriteBytes(name, song);
    {
        App app(context);
        if (!app.Start()) return;
        if (!DropOnList(context, app, {name})) return;
        app.SetText(IDC_MAIN_CUT_SIZE, "1000");
        app.Press(IDC_MAIN_SPLIT);
        context.ExpectText("status after splitting", app.Text(IDC_MAIN_STATUS), "cut-fine ...");
        ExpectFile(context, context.File("노래-0001.mp3"), Slice(song, 0, 1000));
        ExpectFile(context, context.File("노래-0002.mp3"), Slice(song, 1000, 1000));
        ExpectFile(context, context.File("노래-0003.mp3"), Slice(song, 2000, 500));
        app.PressAsync(IDC_MAIN_END);
        context.Expect("end: exit code 0", app.WaitForExit() == 0);
    }
    App app(context);
    if (!app.Start()) return;
    context.ExpectText("the restarted list holds 노래.mp3", app.Text(IDC_MAIN_LIST), name);
    context.ExpectText("the title names it", app.Title(), "vorlix 1.72.." + name);
}

E2E_CASE(rename_in_a_folder_named_bjork_with_a_wave_dash) {
    const std::string folder = context.File("Björk 〜");
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const Bytes a = PlainBytes(100, 1);
    const Bytes b = PlainBytes(200, 2);
    WriteBytes(folder + "\\사랑 ♪.mp3", a);
    WriteBytes(folder + "\\b.mp3", b);
    App app(context);
    if (!app.Start()) return;
    if (!DropOnList(context, app, {folder + "\\사랑 ♪.mp3", folder + "\\b.mp3"})) return;
    app.SetText(IDC_MAIN_OUTPUT, folder + "\\Ü.mp3");
    app.PressAsync(IDC_MAIN_RENAME);
    HWND box = app.WaitForWindow(folder);
    if (!context.Expect("a box captioned with the folder Björk 〜", box != nullptr)) return;
    context.ExpectText("rename box text", App::MessageText(box), "Ü-0001.mp3");
    app.Answer(box);
    ExpectFile(context, folder + "\\Ü-0000.mp3", a);
    ExpectFile(context, folder + "\\Ü-0001.mp3", b);
    context.Expect("사랑 ♪.mp3 is gone", !FileExists(folder + "\\사랑 ♪.mp3"));
    context.Expect("b.mp3 is gone", !FileExists(folder + "\\b.mp3"));
}

E2E_CASE(dropped_names_outside_the_code_page_are_taken_too_long_refused) {
    const std::string folder = context.File("ソング");
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::string kept = folder + "\\能.mp3";
    WriteBytes(kept, PlainBytes(100, 1));
    const std::string cafe = context.File(kCafeAccent);
    WriteBytes(cafe, PlainBytes(300, 3));
    // Longer than any path Windows takes: its UTF-8 form fits no name buffer.
    std::string tooLong = folder + "\\";
    while (tooLong.size() <= kMaxPathBytes) tooLong += "曲";
    tooLong += ".mp3";
    App app(context);
    if (!app.Start()) return;
    if (!app.DropFiles({Wide(cafe), Wide(tooLong), Wide(kept)}, 50)) return;
    HWND box = app.WaitForWindow("vorlix");
    if (context.Expect("a box refuses the name of " + std::to_string(tooLong.size()) + " bytes", box != nullptr)) {
        const std::string text = App::MessageText(box);
        context.Expect("the box says why: " + text, StartsWith(text, "名前が長すぎるため"));
        app.Answer(box);
    }
    context.Expect("Café.mp3 and 能.mp3 are listed", app.WaitForText(IDC_MAIN_LIST, cafe + "\r\n" + kept));
}

E2E_CASE(command_line_name_outside_the_code_page_is_taken) {
    const std::string cafe = context.File(kCafeAccent);
    WriteBytes(cafe, PlainBytes(300, 3));
    WriteBytes(context.File("Cafe.mp3"), PlainBytes(400, 4));
    App app(context);
    if (!app.Start(L"\"" + Wide(cafe) + L"\"")) return;
    context.Expect("no box comes before the main dialog", app.WaitForWindow("vorlix", 1000) == nullptr);

    // The first file dialog starts from the name on the command line, in full.
    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    const std::string start = WindowText(FileDialogNameField(dialog));
    context.Expect("the dialog's start text ends in Café.mp3: " + start,
                   start.size() >= kCafeAccent.size() &&
                       start.compare(start.size() - kCafeAccent.size(), kCafeAccent.size(), kCafeAccent) == 0);
    context.Expect("the dialog closes", app.Answer(dialog, IDCANCEL));
    HWND box = app.WaitForWindow("vorlix");
    if (context.Expect("the cancelled choice is reported", box != nullptr)) app.Answer(box);
}

E2E_CASE(command_line_name_with_an_unpaired_surrogate_is_refused) {
    // Windows allows such a name; it has no UTF-8 form, so no name of the
    // program's could be the file: the box of a name without an exact form.
    App app(context);
    if (!app.Launch(L"\"" + Wide(context.folder) + L"\\a\xD83C.mp3\"")) return;
    HWND box = app.WaitForWindow("vorlix");
    if (!context.Expect("a box refuses the name", box != nullptr)) return;
    const std::string text = App::MessageText(box);
    context.Expect("the box says why: " + text, StartsWith(text, kRefusedName));
    context.Expect("the box shows the unit as U+FFFD: " + text, text.find("a\xEF\xBF\xBD.mp3") != std::string::npos);
    context.Expect("the box closes", app.Answer(box));
    if (!app.WaitForMain()) return;
    context.ExpectText("the list stays empty", app.Text(IDC_MAIN_LIST), "");
}

}   // namespace vorlix::e2e
