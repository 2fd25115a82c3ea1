// The ID3v1 tag editor of the real program: opened from the main dialog,
// edited, written, and read back by opening it again.
#include <cstring>
#include <string>

#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

namespace vorlix::e2e {
namespace {

// The editor's caption, as the template gives it.
const std::string kEditorCaption = "ﾀﾞｲｱﾛｸﾞ";

// A 128-byte ID3v1.1 tag; texts in code page 932, zero-padded to their
// fields, the track in comment byte 29 (byte 28 stays 0).
Bytes Tag(const std::string& title, const std::string& artist, const std::string& album, const std::string& year,
          const std::string& comment, std::uint8_t genre, std::uint8_t track) {
    Bytes tag(128, 0);
    // The width counts bytes after conversion, not characters: "日本の歌手" takes 10 of the 30 artist
    // bytes. A longer text is cut at the width, even between the two bytes of one character, so a
    // new case with long Japanese texts needs care. No terminator is written; the zeros come from
    // the buffer.
    auto put = [&](std::size_t offset, const std::string& utf8, std::size_t width) {
        const std::string text = Cp932(utf8);
        std::memcpy(tag.data() + offset, text.data(), text.size() < width ? text.size() : width);
    };
    put(0, "TAG", 3);
    put(3, title, 30);
    put(33, artist, 30);
    put(63, album, 30);
    put(93, year, 4);
    // The comment gets 28 bytes instead of 30: it ends at offset 124, byte 125 stays zero, and 126
    // is free for the track.
    put(97, comment, 28);
    tag[126] = track;
    tag[127] = genre;
    return tag;
}

// Takes a leading description, which sets it apart from the three-argument ExpectFile of the other
// cases. The whole file is compared, but a failure prints only the bytes from where the expected
// last 128 begin. If the difference lies in the audio before them, both dumps can look alike.
void ExpectFile(CaseContext& context, const std::string& what, const std::string& path, const Bytes& expected) {
    Bytes actual;
    if (!ReadBytes(path, actual)) {
        context.Fail(what + ": " + path + " is missing");
        return;
    }
    if (actual == expected) return;
    // An expected content shorter than 128 bytes is shown from its start; the test keeps the
    // unsigned subtraction from wrapping.
    const std::size_t tail = expected.size() >= 128 ? expected.size() - 128 : 0;
    context.Fail(what + ": the file ends in " + Hex(Slice(actual, tail, actual.size()), 128) + ", expected " +
                 Hex(Slice(expected, tail, 128), 128) + " after " + std::to_string(tail) + " bytes");
}

}   // namespace

E2E_CASE(tag_editor_edit_write_and_read_back) {
    const Bytes audio = FrameStream(3, 1);
    const std::string song = context.File("song.mp3");
    const Bytes original = Concat({audio, Tag("元の曲名", "日本の歌手", "Album", "2020", "comment", 17, 4)});
    WriteBytes(song, original);
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_TAG_EDIT);
    HWND editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens", editor != nullptr)) return;
    // The path is known only at run time, so its row holds nullptr and the loop puts the song's
    // path in its place.
    const struct {
        int id;
        const char* text;
    } shown[] = {
        {IDC_TAG_PATH, nullptr}, {IDC_TAG_TITLE, "元の曲名"},  {IDC_TAG_ARTIST, "日本の歌手"}, {IDC_TAG_ALBUM, "Album"},
        {IDC_TAG_YEAR, "2020"},  {IDC_TAG_COMMENT, "comment"}, {IDC_TAG_GENRE_NUMBER, "17"},   {IDC_TAG_TRACK, "4"},
    };
    for (const auto& field : shown)
        context.ExpectText("editor box " + std::to_string(field.id), ItemText(editor, field.id),
                           field.text != nullptr ? field.text : song);
    // List positions serve as genre numbers, so the count and the name at position 17 together
    // guard against a missing or shifted genre file.
    context.Expect("the shipped genre file lists 192 names", ListCount(editor, IDC_TAG_GENRE_LIST) == 192);
    context.Expect("genre 17 is selected", ListSelection(editor, IDC_TAG_GENRE_LIST) == 17);
    context.ExpectText("list position 17", ListItem(editor, IDC_TAG_GENRE_LIST, 17), "Rock");
    // Owned by the main dialog, which waits meanwhile: nothing there can change entry 0 under the editor.
    context.Expect("the editor is owned by the main dialog", GetWindow(editor, GW_OWNER) == app.main());
    context.Expect("the main dialog is disabled while the editor is open", IsWindowEnabled(app.main()) == FALSE);

    SetItemText(editor, IDC_TAG_TITLE, "新しい題名");
    SetItemText(editor, IDC_TAG_YEAR, "2026");
    SetItemText(editor, IDC_TAG_TRACK, "12");
    // The genre is changed through the list alone. The number box is not typed into, yet it must
    // show 13 after reopening. Artist, album and comment are left as they were and must survive
    // the rewriting.
    ListSelect(editor, IDC_TAG_GENRE_LIST, 13);
    context.Expect("書き込む closes the editor", app.Answer(editor, IDC_TAG_WRITE));
    // The new tag takes the place of the old one, so the file keeps its length; a second tag added
    // at the end would fail here.
    const Bytes expected = Concat({audio, Tag("新しい題名", "日本の歌手", "Album", "2026", "comment", 13, 12)});
    ExpectFile(context, "the tag is rewritten in place", song, expected);
    context.Expect("the main dialog is enabled again", IsWindowEnabled(app.main()) != FALSE);

    // Opening the editor again reads the values from the file, which shows that the program
    // understands its own tag and not only that the bytes match.
    app.PressAsync(IDC_MAIN_TAG_EDIT);
    editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens again, without a box", editor != nullptr)) return;
    context.ExpectText("title read back", ItemText(editor, IDC_TAG_TITLE), "新しい題名");
    context.ExpectText("year read back", ItemText(editor, IDC_TAG_YEAR), "2026");
    context.ExpectText("genre read back", ItemText(editor, IDC_TAG_GENRE_NUMBER), "13");
    context.ExpectText("track read back", ItemText(editor, IDC_TAG_TRACK), "12");
    context.Expect("genre 13 is selected", ListSelection(editor, IDC_TAG_GENRE_LIST) == 13);
    // The title is changed first, because cancelling an unchanged editor could write the file and
    // still leave the same bytes.
    SetItemText(editor, IDC_TAG_TITLE, "not written");
    context.Expect("ｷｬﾝｾﾙ closes the editor", app.Answer(editor, IDC_TAG_CANCEL));
    ExpectFile(context, "cancel writes nothing", song, expected);
}

// A missing tag is reported but does not stop the editing: the box comes first, and the editor
// opens with empty fields once it is answered. Waiting for the editor before answering the box
// would time out.
E2E_CASE(tag_editor_file_without_tag) {
    const Bytes audio = FrameStream(2, 2);
    const std::string song = context.File("plain.mp3");
    WriteBytes(song, audio);
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_TAG_EDIT);
    HWND box = app.WaitForWindow(song);
    if (!context.Expect("a box captioned with the path reports the missing tag", box != nullptr)) return;
    context.ExpectText("message", App::MessageText(box), "ID3v1タグはありません");
    context.Expect("the box is owned by the main dialog", GetWindow(box, GW_OWNER) == app.main());
    context.Expect("the box closes", app.Answer(box));
    HWND editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens after the box", editor != nullptr)) return;
    context.ExpectText("empty title", ItemText(editor, IDC_TAG_TITLE), "");
    context.ExpectText("no track", ItemText(editor, IDC_TAG_TRACK), "0");
    SetItemText(editor, IDC_TAG_TITLE, "Fresh");
    context.Expect("writing closes the editor", app.Answer(editor, IDC_TAG_WRITE));
    // The audio stays as it was and the tag follows it. Fields left empty must be zero bytes, not
    // spaces, and the genre and track of an untouched editor are written as 0.
    ExpectFile(context, "a tag of 128 bytes is appended", song, Concat({audio, Tag("Fresh", "", "", "", "", 0, 0)}));
}

}   // namespace vorlix::e2e
