// The main dialog: title, fields, the list file, clearing and sorting, the
// file-open dialog and joining, and the symbol font its frame is drawn with.
#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

#include <memory>
#include <type_traits>

namespace vorlix::e2e {
namespace {

// Gives the text the dialog offers or holds as the file name. The cases use it to see which
// initial text the program passed in.
std::string FileNameText(HWND dialog) { return WindowText(FileDialogNameField(dialog)); }

// Types a name into the open file dialog and presses its open button.
bool ChooseInFileDialog(App& app, HWND dialog, const std::string& path) {
    // WM_SETTEXT is marshalled to the other process by the system, and the call returns after the
    // text is taken, so the pointer into path need only live until then. The ANSI form reads the
    // bytes in a code page; the callers here pass plain ASCII names.
    HWND field = FileDialogNameField(dialog);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 10000, &result);
    // The result tells whether the dialog closed, not whether the program accepted the name;
    // callers check the list or the output field for that.
    return app.Answer(dialog, IDOK);
}

}   // namespace

E2E_CASE(title_fields_and_close_box) {
    App app(context);
    if (!app.Start()) return;
    context.ExpectText("title without a list", app.Title(), "vorlix 1.72..");
    // These are the texts of a fresh start: there is no list file in this case, so the list and
    // the title have no entry to show.
    const struct {
        int id;
        const char* text;
    } fields[] = {
        {IDC_MAIN_OUTPUT, "vorlix.mp3"},
        {IDC_MAIN_EXTENSION, "mp3"},
        {IDC_MAIN_CUT_SIZE, "1000000"},
        {IDC_MAIN_START, ""},
        {IDC_MAIN_LIST, ""},
        {IDC_MAIN_STATUS, ""},
        {IDC_MAIN_HEAD_TEXT, ""},
        // Texts of the resources arrive in the program's code page.
        {IDC_MAIN_CLEAR, "リストクリア"},
        {IDC_MAIN_SYNC_CHECK, "mp3同期ヘッダチェック"},
        {IDC_MAIN_CUT_BY_TIME, "時間で分割"},
        {IDC_MAIN_END, "終了"},
    };
    for (const auto& field : fields)
        context.ExpectText("control " + std::to_string(field.id), app.Text(field.id), field.text);
    context.Expect("button 1015 is disabled", !app.IsEnabled(IDC_MAIN_SYNC_SEARCH));
    context.Expect("button 1003 is enabled", app.IsEnabled(IDC_MAIN_JOIN));

    // Escape (IDCANCEL) does nothing.
    app.Press(IDCANCEL);
    // Both conditions are needed: a program that merely hid its window would still be running.
    context.Expect("IDCANCEL leaves the dialog open", app.Running() && IsWindowVisible(app.main()));

    app.PostSysClose();
    context.Expect("the close box ends the program with 0", app.WaitForExit() == 0);
    // The case began without a list file, so finding one here would mean that closing had written
    // it.
    context.Expect("the close box writes no list file", !FileExists(context.File("vorlix.ini")));
}

// Wine draws the buttons of the title bar, check marks and combo box arrows as
// characters of its symbol font ("r" is the close box). Asked for by name, as
// Wine's frame drawing asks, a font the prefix lacks comes back as another
// face, and those buttons show as letters.
E2E_CASE(frame_buttons_have_their_symbol_font) {
    const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&DeleteDC)> dc(CreateCompatibleDC(nullptr), &DeleteDC);
    const std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> font(
        CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Marlett"),
        &DeleteObject);
    wchar_t face[LF_FACESIZE] = {};
    const HGDIOBJ previous = SelectObject(dc.get(), font.get());
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    SelectObject(dc.get(), previous);   // a font still selected is not deleted
    context.ExpectText("the face Wine gives for Marlett", Utf8(face), "Marlett");
}

// Two runs share one list file. The first leaves by the close box and must not touch it, so the
// second starts from the same bytes and shows what the end button does to them.
E2E_CASE(list_file_read_kept_by_close_box_written_by_end) {
    // Bare line feeds and a Japanese name in code page 932; the program writes CR LF.
    const std::string stored = Cp932("Z:\\songs\\one.mp3\n日本語の曲.mp3\n");
    WriteText(context.File("vorlix.ini"), stored);
    {
        // The inner block ends this App before the next one starts on the same files.
        App app(context);
        if (!app.Start()) return;
        context.ExpectText("title shows the last entry", app.Title(), "vorlix 1.72..日本語の曲.mp3");
        // The display separates entries with CR LF but has none after the last, unlike the list
        // file, where the last entry is terminated too.
        context.ExpectText("list display", app.Text(IDC_MAIN_LIST), "Z:\\songs\\one.mp3\r\n日本語の曲.mp3");
        app.PostSysClose();
        context.Expect("close box: exit code 0", app.WaitForExit() == 0);
        // Compared as raw bytes, bare line feeds included, so even a rewrite that only changed the
        // line ends would fail.
        context.ExpectText("close box leaves the list file", ReadText(context.File("vorlix.ini")), stored);
    }
    {
        App app(context);
        if (!app.Start()) return;
        app.PressAsync(IDC_MAIN_END);
        context.Expect("end: exit code 0", app.WaitForExit() == 0);
        // File contents are bytes in code page 932 and so go through Cp932 here, whereas window
        // texts are compared with the literals as they stand.
        context.ExpectText("end rewrites the list file byte for byte in code page 932",
                           ReadText(context.File("vorlix.ini")), Cp932("Z:\\songs\\one.mp3\r\n日本語の曲.mp3\r\n"));
    }
}

E2E_CASE(sort_and_clear) {
    WriteText(context.File("vorlix.ini"), "c.mp3\r\nB.mp3\r\na.mp3\r\n");
    {
        App app(context);
        if (!app.Start()) return;
        app.Press(IDC_MAIN_SORT);
        // The order is by character code, not alphabetical without regard to case: B (0x42) comes
        // before a (0x61), so c, B, a becomes B, a, c.
        context.ExpectText("sorted list", app.Text(IDC_MAIN_LIST), "B.mp3\r\na.mp3\r\nc.mp3");
        app.ExpectStatusTexts("sorting", {});
        // a.mp3 was the last entry when the list was loaded. After sorting the last one is c.mp3,
        // so a title refreshed by the sort would differ.
        context.ExpectText("sorting keeps the title", app.Title(), "vorlix 1.72..a.mp3");
        app.PressAsync(IDC_MAIN_END);
        context.Expect("end: exit code 0", app.WaitForExit() == 0);
        context.ExpectText("sorted list file", ReadText(context.File("vorlix.ini")), "B.mp3\r\na.mp3\r\nc.mp3\r\n");
    }
    {
        // This run loads the sorted file written by the first one, which is why its title ends in
        // c.mp3.
        App app(context);
        if (!app.Start()) return;
        // Typing alone does not change the stored output path. Clearing puts the stored one back
        // in the field, and the typed name is lost.
        app.SetText(IDC_MAIN_OUTPUT, "typed.mp3");
        app.Press(IDC_MAIN_CLEAR);
        context.ExpectText("status after clearing", app.Text(IDC_MAIN_STATUS), "clear ...");
        app.ExpectStatusTexts("clearing", {"clear ..."});
        context.ExpectText("empty list display", app.Text(IDC_MAIN_LIST), "");
        context.ExpectText("clearing redisplays the stored output path", app.Text(IDC_MAIN_OUTPUT), "vorlix.mp3");
        context.ExpectText("clearing keeps the title", app.Title(), "vorlix 1.72..c.mp3");
        app.PressAsync(IDC_MAIN_END);
        context.Expect("end: exit code 0", app.WaitForExit() == 0);
        context.ExpectText("end after clearing writes an empty list", ReadText(context.File("vorlix.ini")), "");
    }
}

// Cancels the file dialog twice, with a split between, to show that the offered name follows the
// text the program read last and that cancelling leaves the list as it was.
E2E_CASE(file_dialog_cancelled) {
    WriteText(context.File("vorlix.ini"), "x.mp3\r\n");
    App app(context);
    if (!app.Start()) return;
    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    // While the dialog is open the list display is borrowed for this word; the entries have to
    // come back after the error box is answered.
    context.ExpectText("list display while choosing", app.Text(IDC_MAIN_LIST), "load");
    // Right after start the initial text is the executable's folder. The dialog
    // opens in the folder part of the initial text and shows only its last
    // part in the name field.
    context.ExpectText("initial file name", FileNameText(dialog), "file_dialog_cancelled");
    context.Expect("the file-open dialog is owned by the main dialog", GetWindow(dialog, GW_OWNER) == app.main());
    context.Expect("the file-open dialog closes", app.Answer(dialog, IDCANCEL));
    HWND box = app.WaitForWindow("vorlix");
    if (!context.Expect("a message box reports the cancelled choice", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "error,in load!");
    context.Expect("the box is owned by the main dialog", GetWindow(box, GW_OWNER) == app.main());
    context.Expect("the box closes", app.Answer(box));
    // The display is restored after the box has closed, at a moment the test cannot know, so it
    // waits for the text instead of reading it once.
    context.Expect("the list display is shown again", app.WaitForText(IDC_MAIN_LIST, "x.mp3"));
    context.ExpectText("title unchanged", app.Title(), "vorlix 1.72..x.mp3");

    // The dialog starts from the last text the program took in: here the cut
    // size that splitting read last.
    app.SetText(IDC_MAIN_CUT_SIZE, "1234567");
    // Splitting is what makes the program read the cut size. Without this step the typed number
    // would not reach the next file dialog.
    app.PressAsync(IDC_MAIN_SPLIT);
    // x.mp3 does not exist: the split names it.
    box = app.WaitForWindow("vorlix");
    if (!context.Expect("the split names the missing file", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "次のファイルを読み込めませんでした:\nx.mp3");
    context.Expect("the box closes", app.Answer(box));
    // The missing file does not stop the split from reaching its final status. Waiting for it
    // keeps the next press from arriving while the split is still busy.
    context.Expect("the split ends", app.WaitForText(IDC_MAIN_STATUS, "cut-fine ..."));
    app.PressAsync(IDC_MAIN_ADD_FILE);
    dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens again", dialog != nullptr)) return;
    // The cut size has no folder part, so the whole of it appears as the name.
    context.ExpectText("file name after splitting", FileNameText(dialog), "1234567");
    context.Expect("the file-open dialog closes again", app.Answer(dialog, IDCANCEL));
    box = app.WaitForWindow("vorlix");
    if (!context.Expect("the cancelled choice is reported again", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "error,in load!");
    context.Expect("the box closes", app.Answer(box));
    context.Expect("the list is still one file", app.WaitForText(IDC_MAIN_LIST, "x.mp3"));
}

// Follows one path from the command line through both file dialogs into a join. The output file
// already exists with ten other bytes, which the join has to replace.
E2E_CASE(file_dialog_chooses_input_and_output_then_join) {
    const Bytes input = FrameStream(3, 1);
    WriteBytes(context.File("in.mp3"), input);
    WriteBytes(context.File("out.mp3"), PlainBytes(10, 0));
    App app(context);
    // A quoted path on the command line is offered, without the quotes, by the first file dialog.
    std::string quoted = context.File("in.mp3");
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    if (!app.Start(quoted)) return;
    app.PressAsync(IDC_MAIN_ADD_FILE);
    HWND dialog = app.WaitForWindow("");
    if (!context.Expect("the file-open dialog opens", dialog != nullptr)) return;
    // The dialog opens in the folder of the initial text, so the bare name is found there.
    context.ExpectText("file name from the command line", FileNameText(dialog), "in.mp3");
    context.Expect("choosing closes the dialog", ChooseInFileDialog(app, dialog, "in.mp3"));
    // Only the bare name was typed, yet the full path has to be listed: the dialog completes it
    // with the folder it opened in.
    context.Expect("the chosen file is listed", app.WaitForText(IDC_MAIN_LIST, context.File("in.mp3")));
    context.ExpectText("title shows the chosen file", app.Title(), "vorlix 1.72.." + context.File("in.mp3"));

    app.PressAsync(IDC_MAIN_OUTPUT_FILE);
    dialog = app.WaitForWindow("");
    if (!context.Expect("the output file dialog opens", dialog != nullptr)) return;
    // The two dialogs share their initial text, so the name chosen as input is offered for the
    // output as well. Joining would have that file as both input and output if it were accepted,
    // hence the other name typed next.
    context.ExpectText("the last chosen name is offered", FileNameText(dialog), "in.mp3");
    context.Expect("choosing closes the dialog", ChooseInFileDialog(app, dialog, "out.mp3"));
    context.Expect("the output field shows the chosen file", app.WaitForText(IDC_MAIN_OUTPUT, context.File("out.mp3")));
    context.ExpectText("the list is unchanged", app.Text(IDC_MAIN_LIST), context.File("in.mp3"));

    app.Press(IDC_MAIN_JOIN);
    context.ExpectText("status after joining", app.Text(IDC_MAIN_STATUS), "vorlix-fine ...");
    Bytes joined;
    context.Expect("the output is the one input", ReadBytes(context.File("out.mp3"), joined) && joined == input);
}

// The list holds a plain file, an empty one, a file with a short last block, a repeat and a
// missing name. The empty and the missing one add nothing and the repeat is joined again: 1000 +
// 600 + 1000 = 2600 bytes.
E2E_CASE(join_in_list_order) {
    const Bytes a = PlainBytes(1000, 1);
    // The rest is 600 - 2 * 260 = 80 bytes, so a join that dropped or padded the last block would
    // show.
    const Bytes c = PlainBytes(600, 3);   // two whole blocks of 260 and a rest
    WriteBytes(context.File("a.mp3"), a);
    WriteBytes(context.File("b.mp3"), {});
    WriteBytes(context.File("c.mp3"), c);
    WriteText(context.File("vorlix.ini"), context.File("a.mp3") + "\r\n" + context.File("b.mp3") + "\r\n" +
                                              context.File("c.mp3") + "\r\n" + context.File("a.mp3") + "\r\n" +
                                              context.File("missing.mp3") + "\r\n");
    // At 5000 bytes the old content is longer than the 2600 expected, so a file merely overwritten
    // from the start would keep a tail.
    WriteBytes(context.File("joined.mp3"), PlainBytes(5000, 9));   // truncated, not appended to
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_OUTPUT, context.File("joined.mp3"));
    app.Press(IDC_MAIN_JOIN);
    context.ExpectText("status after joining", app.Text(IDC_MAIN_STATUS), "vorlix-fine ...");
    app.ExpectStatusTexts("joining", {"vorlix-start ...", "vorlix-fine ..."});
    Bytes joined;
    ReadBytes(context.File("joined.mp3"), joined);
    const Bytes expected = Concat({a, c, a});
    if (joined != expected) context.Fail("joined file: " + Hex(joined) + ", expected " + Hex(expected));

    // An empty output field joins into the previous output path.
    WriteBytes(context.File("joined.mp3"), {});
    // The output was emptied just before, so a match afterwards can only come from this second
    // join.
    app.SetText(IDC_MAIN_OUTPUT, "");
    app.Press(IDC_MAIN_JOIN);
    ReadBytes(context.File("joined.mp3"), joined);
    context.Expect("empty output field joins into the previous path", joined == expected);
}

// Joining into b.mp3 would destroy an input before it was read, so the program has to refuse and
// leave both files with their bytes.
E2E_CASE(join_refuses_an_output_that_is_listed) {
    const Bytes a = PlainBytes(1000, 1);
    const Bytes b = PlainBytes(600, 2);
    WriteBytes(context.File("a.mp3"), a);
    WriteBytes(context.File("b.mp3"), b);
    WriteText(context.File("vorlix.ini"), context.File("a.mp3") + "\r\n" + context.File("b.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    // The second file under another spelling of its path.
    app.SetText(IDC_MAIN_OUTPUT, context.File(".\\b.mp3"));
    app.PressAsync(IDC_MAIN_JOIN);
    HWND box = app.WaitForWindow("vorlix");
    if (!context.Expect("a box says why nothing was joined", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "出力ファイルが入力リストにあるため、結合しません");
    context.Expect("the box closes", app.Answer(box));
    // The refusal ends with the same status as a finished join, so the status alone does not tell
    // them apart; the box and the unchanged files do.
    context.Expect("status after joining is vorlix-fine ...", app.WaitForText(IDC_MAIN_STATUS, "vorlix-fine ..."));
    Bytes now;
    context.Expect("the first file is untouched", ReadBytes(context.File("a.mp3"), now) && now == a);
    context.Expect("the second file is untouched", ReadBytes(context.File("b.mp3"), now) && now == b);
}

}   // namespace vorlix::e2e
