// The lyrics dialog of the real program: a field written into the file's
// Lyrics3 tag, seen again on reopening, then the tags removed; the file as it
// was stays under its backup name each time.
#include <string>

#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

namespace vorlix::e2e {
namespace {

// The box that reports missing lyrics is captioned with the song's path instead, so waiting for
// this caption tells the dialog apart from that box.
const std::string kLyricsCaption = "lyrics";

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}   // namespace

// Runs one session over one song: write, reopen, remove. The backup is compared after both changes
// and has to move on with them, from the untagged original after writing to the tagged file after
// removal.
E2E_CASE(lyrics_write_reopen_and_remove) {
    const Bytes audio = FrameStream(3, 1);
    const Bytes id3 = Id3v1Tag("曲名");
    const Bytes original = Concat({audio, id3});
    const std::string song = context.File("song.mp3");
    const std::string backup = context.File("song-old.mp3");
    WriteBytes(song, original);
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    // The press must not wait for the command to end, because the program stops in a message box
    // that the test itself has to answer before the dialog can open.
    app.PressAsync(IDC_MAIN_LYRICS);
    HWND box = app.WaitForWindow(song);
    if (!context.Expect("a box captioned with the path reports no lyrics", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "lyrics3 歌詞はありません");
    context.Expect("the box closes", app.Answer(box));
    HWND dialog = app.WaitForWindow(kLyricsCaption);
    if (!context.Expect("the lyrics dialog opens after the box", dialog != nullptr)) return;
    context.ExpectText("path", ItemText(dialog, IDC_LYR_PATH), song);
    context.ExpectText("field shown", ItemText(dialog, IDC_LYR_ID), "LYR");
    context.ExpectText("data shown", ItemText(dialog, IDC_LYR_DATA), "");
    context.Expect("the main window waits while the dialog is open", !IsWindowEnabled(app.main()));

    const std::string lyrics = "一行目の歌詞\r\n二行目";
    SetItemText(dialog, IDC_LYR_DATA, lyrics);
    context.Expect("writing closes the dialog", app.Answer(dialog, IDOK));
    // The whole tag is compared, not just LYR: writing that one field is expected to put IND in
    // front of it and to add six more fields with no data.
    const Bytes tag = Lyrics3Tag(
        {{"IND", "11"}, {"LYR", lyrics}, {"EAR", ""}, {"EAL", ""}, {"ETT", ""}, {"AUT", ""}, {"INF", ""}, {"IMG", ""}});
    Bytes written;
    context.Expect("the file is audio, the new tag and the same ID3v1 tag",
                   ReadBytes(song, written) && written == Concat({audio, tag, id3}));
    Bytes kept;
    context.Expect("the backup holds the file as it was", ReadBytes(backup, kept) && kept == original);

    app.PressAsync(IDC_MAIN_LYRICS);
    dialog = app.WaitForWindow(kLyricsCaption);
    if (!context.Expect("the lyrics dialog opens again, without a box", dialog != nullptr)) return;
    context.ExpectText("lyrics read back", ItemText(dialog, IDC_LYR_DATA), lyrics);
    // LYRICSBEGIN (11 bytes), the six-digit size and LYRICS200 (9 bytes) make the 26 taken off, so
    // the dialog is expected to count the fields alone. Here IND takes 10 bytes, LYR 8 + 20 and
    // the six empty fields 8 each: 86 shown for a tag of 112.
    context.ExpectText("lyrics3 size", ItemText(dialog, IDC_LYR_TOTAL), std::to_string(tag.size() - 26));
    // "次" steps from LYR to the next slot and shows it from the file afresh.
    context.Expect("次 is handled", SendCommand(dialog, IDC_LYR_NEXT));
    context.ExpectText("the field after LYR", ItemText(dialog, IDC_LYR_ID), "EAR");
    context.ExpectText("EAR is empty", ItemText(dialog, IDC_LYR_DATA), "");
    context.Expect("removing closes the dialog", app.Answer(dialog, IDC_LYR_REMOVE));
    // Removal takes the ID3v1 tag along with the Lyrics3 tag: the result is compared with audio,
    // not with original.
    context.Expect("the file keeps only its audio", ReadBytes(song, written) && written == audio);
    context.Expect("the backup holds the tagged file", ReadBytes(backup, kept) && kept == Concat({audio, tag, id3}));
    context.Expect("the main window works again", IsWindowEnabled(app.main()) != 0);
}

}   // namespace vorlix::e2e

namespace vorlix::e2e {

E2E_CASE(lyrics_no_rewrite_without_a_backup) {
    // An old backup that cannot be deleted: a folder with a file in it.
    const Bytes original = Concat({FrameStream(2, 4), Id3v1Tag("曲名")});
    const std::string song = context.File("song.mp3");
    const std::string backup = context.File("song-old.mp3");
    WriteBytes(song, original);
    CreateDirectoryA(backup.c_str(), nullptr);
    // The folder has to exist before this write. The file in it also serves as a witness: its text
    // is read again after both commands.
    WriteBytes(backup + "\\keep.txt", BytesOf("kept"));
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    const struct {
        const char* what;
        int button;
    } commands[] = {{"writing", IDC_LYR_WRITE}, {"removing", IDC_LYR_REMOVE}};
    // The second round relies on the first having changed nothing: it expects the no-lyrics box
    // again and compares the song with the same original bytes.
    for (const auto& command : commands) {
        const std::string what = command.what;
        app.PressAsync(IDC_MAIN_LYRICS);
        HWND box = app.WaitForWindow(song);
        if (!context.Expect(what + ": the no-lyrics box", box != nullptr)) return;
        app.Answer(box);
        HWND dialog = app.WaitForWindow(kLyricsCaption);
        if (!context.Expect(what + ": the lyrics dialog opens", dialog != nullptr)) return;
        SetItemText(dialog, IDC_LYR_DATA, "never written");
        // Posted, because the command is expected to stop in a warning box that this thread goes
        // on to find and answer.
        PostCommand(dialog, command.button);
        HWND warning = app.WaitForWindow("vorlix", 15000, dialog);
        if (!context.Expect(what + ": a box says why nothing was done", warning != nullptr)) return;
        context.ExpectText(what + ": message", App::MessageText(warning),
                           "バックアップを作れないため、ファイルはそのままです");
        context.Expect(what + ": the box closes", app.Answer(warning));
        // The song is read once the dialog is gone, so the command has run to its end before the
        // bytes are compared.
        context.Expect(what + ": the dialog closes", app.WaitGone(dialog));
        Bytes now;
        context.Expect(what + ": the file is untouched", ReadBytes(song, now) && now == original);
        context.ExpectText(what + ": the old backup is untouched", ReadText(backup + "\\keep.txt"), "kept");
    }
}

}   // namespace vorlix::e2e
