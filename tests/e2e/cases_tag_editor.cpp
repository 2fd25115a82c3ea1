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

// A 128-byte ID3v1.1 tag; texts zero-padded to their fields.
Bytes Tag(const std::string& title, const std::string& artist, const std::string& album, const std::string& year,
          const std::string& comment, std::uint8_t genre, std::uint8_t track) {
    Bytes tag(128, 0);
    auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
        std::memcpy(tag.data() + offset, text.data(), text.size() < width ? text.size() : width);
    };
    put(0, "TAG", 3);
    put(3, title, 30);
    put(33, artist, 30);
    put(63, album, 30);
    put(93, year, 4);
    put(97, comment, 28);
    tag[126] = track;
    tag[127] = genre;
    return tag;
}

Bytes LastTag(const std::string& path) {
    Bytes bytes;
    if (!ReadBytes(path, bytes) || bytes.size() < 128) return {};
    return Slice(bytes, bytes.size() - 128, 128);
}

}  // namespace

E2E_CASE(tag_editor_edit_write_and_read_back) {
    const Bytes audio = FrameStream(3, 1);
    const std::string song = context.File("song.mp3");
    WriteBytes(song, Concat({audio, Tag("元の曲名", "Artist", "Album", "2020", "comment", 17, 4)}));
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    app.PressAsync(IDC_MAIN_TAG_EDIT);
    HWND editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens", editor != nullptr)) return;
    context.ExpectText("path", ItemText(editor, IDC_TAG_PATH), song);
    context.ExpectText("title", ItemText(editor, IDC_TAG_TITLE), "元の曲名");
    context.ExpectText("year", ItemText(editor, IDC_TAG_YEAR), "2020");
    context.ExpectText("genre number", ItemText(editor, IDC_TAG_GENRE_NUMBER), "17");
    context.ExpectText("track", ItemText(editor, IDC_TAG_TRACK), "4");
    context.Expect("the shipped genre file lists 192 names", ListCount(editor, IDC_TAG_GENRE_LIST) == 192);
    context.Expect("genre 17 is selected", ListSelection(editor, IDC_TAG_GENRE_LIST) == 17);

    SetItemText(editor, IDC_TAG_TITLE, "新しい題名");
    SetItemText(editor, IDC_TAG_YEAR, "2026");
    SetItemText(editor, IDC_TAG_TRACK, "9");
    ListSelect(editor, IDC_TAG_GENRE_LIST, 13);
    context.Expect("writing closes the editor", app.Answer(editor, IDOK));
    Bytes written;
    context.Expect("the file keeps its length", ReadBytes(song, written) && written.size() == audio.size() + 128);
    context.Expect("the audio is untouched", Slice(written, 0, audio.size()) == audio);
    const Bytes expected = Tag("新しい題名", "Artist", "Album", "2026", "comment", 13, 9);
    if (LastTag(song) != expected) context.Fail("written tag: " + Hex(LastTag(song), 128));

    app.PressAsync(IDC_MAIN_TAG_EDIT);
    editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens again", editor != nullptr)) return;
    context.ExpectText("title read back", ItemText(editor, IDC_TAG_TITLE), "新しい題名");
    context.ExpectText("genre read back", ItemText(editor, IDC_TAG_GENRE_NUMBER), "13");
    context.ExpectText("track read back", ItemText(editor, IDC_TAG_TRACK), "9");
    SetItemText(editor, IDC_TAG_TITLE, "not written");
    context.Expect("cancel closes the editor", app.Answer(editor, IDCANCEL));
    context.Expect("cancel writes nothing", LastTag(song) == expected);
}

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
    context.Expect("the box closes", app.Answer(box));
    HWND editor = app.WaitForWindow(kEditorCaption);
    if (!context.Expect("the tag editor opens after the box", editor != nullptr)) return;
    SetItemText(editor, IDC_TAG_TITLE, "Fresh");
    context.Expect("writing closes the editor", app.Answer(editor, IDOK));
    Bytes written;
    context.Expect("a tag is appended", ReadBytes(song, written) && written.size() == audio.size() + 128);
    context.Expect("the audio is untouched", Slice(written, 0, audio.size()) == audio);
    if (LastTag(song) != Tag("Fresh", "", "", "", "", 0, 0)) context.Fail("written tag: " + Hex(LastTag(song), 128));
}

}  // namespace vorlix::e2e
