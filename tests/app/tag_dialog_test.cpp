// The tag editor, run from the main dialog's tag-edit button on the scripted backend.
#include "app/tag_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/rewrite_lock.h"
#include "id3/tag_bytes.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::Comment;
using testing::Concat;
using testing::MainDialogHarness;
using testing::MakeTag;
using testing::MakeTagWithTrack;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const std::string k30(testing::k30Characters);

// Genre lines "N Gn" for every number from first to last except the skipped ones.
std::string GenreLines(int first, int last, std::vector<int> skipped = {}) {
    std::string lines;
    for (int i = first; i <= last; ++i) {
        if (std::find(skipped.begin(), skipped.end(), i) != skipped.end()) continue;
        lines += std::to_string(i) + " G" + std::to_string(i) + "\r\n";
    }
    return lines;
}

// The main dialog with one listed file, song.mp3, made of audio and the given ending.
class TagEditorTest : public ::testing::Test {
protected:
    void Prepare(const Bytes& ending, const std::string& genreLines = GenreLines(0, 147)) {
        song_ = h_.File("song.mp3");
        WriteFileBytes(song_, Concat({PatternBytes(2000), ending}));
        h_.WriteListFile(song_ + "\r\n");
        if (!genreLines.empty()) h_.WriteGenreFile(genreLines);
    }

    Bytes Song() const { return ReadFileBytes(song_); }
    Bytes LastTag() const {
        const Bytes bytes = Song();
        return bytes.size() < 128 ? Bytes() : Bytes(bytes.end() - 128, bytes.end());
    }
    // Opens the editor from the main dialog; the following steps act on it.
    void OpenEditor() {
        h_.ui.Then([this] { h_.ui.Press(IDC_MAIN_TAG_EDIT); });
    }
    void Step(std::function<void()> step) { h_.ui.Then(std::move(step)); }
    void ExpectEditorEndedByItself() {
        const ScriptedWindow* editor = h_.ui.LastWindow("MP3TAG");
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->open);
        EXPECT_EQ(editor->result, 0);
        for (const std::string& closed : h_.ui.ClosedByDryQueue()) EXPECT_NE(closed, "MP3TAG");
    }

    MainDialogHarness h_;
    std::string song_;
};

TEST_F(TagEditorTest, OpensWithTheTagAndWritesItBackUnchanged) {
    Prepare(MakeTagWithTrack("Song title", "Some artist", "An album", "2026", "Hello", 17, 7));
    const Bytes before = Song();
    OpenEditor();
    Step([this] {
        ScriptedPlatform& ui = h_.ui;
        ASSERT_EQ(ui.CurrentTemplate(), "MP3TAG");
        EXPECT_EQ(ui.Text(IDC_TAG_PATH), song_);
        EXPECT_EQ(ui.Text(IDC_TAG_TITLE), "Song title");
        EXPECT_EQ(ui.Text(IDC_TAG_ARTIST), "Some artist");
        EXPECT_EQ(ui.Text(IDC_TAG_ALBUM), "An album");
        EXPECT_EQ(ui.Text(IDC_TAG_YEAR), "2026");
        EXPECT_EQ(ui.Text(IDC_TAG_COMMENT), "Hello");
        EXPECT_EQ(ui.Text(IDC_TAG_GENRE_NUMBER), "17");
        EXPECT_EQ(ui.Text(IDC_TAG_TRACK), "7");
        const std::vector<std::string> items = ui.ListItems(IDC_TAG_GENRE_LIST);
        ASSERT_EQ(items.size(), 148u);
        EXPECT_EQ(items.front(), "G0");
        EXPECT_EQ(items.back(), "G147");
        EXPECT_EQ(ui.ListSelection(IDC_TAG_GENRE_LIST), 17);
        ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_TRUE(h_.ui.MessageBoxes().empty());
    ExpectEditorEndedByItself();
    EXPECT_EQ(Song(), before);
}

TEST_F(TagEditorTest, SelectionIsAListPositionNotAGenreNumber) {
    // Number 3 has no name, so position 10 holds genre 11.
    Prepare(MakeTag("t", "a", "b", "2000", Comment("c"), 10), GenreLines(0, 147, {3}));
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.ui.ListSelection(IDC_TAG_GENRE_LIST), 10);
        EXPECT_EQ(h_.ui.ListItems(IDC_TAG_GENRE_LIST).at(10), "G11");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_GENRE_NUMBER), "10");
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_EQ(LastTag()[127], 11);
    EXPECT_EQ(h_.session().id3v1Tag.genre[0], 11);
}

TEST_F(TagEditorTest, ChosenNameIsLookedUpByItsBeginning) {
    Prepare(MakeTag("t", "a", "b", "2000", Comment("c"), 0), "0 Blues\r\n1 Rock\r\n2 Rock & Roll\r\n3 Ro\r\n");
    OpenEditor();
    Step([this] {
        h_.ui.SelectListItem(IDC_TAG_GENRE_LIST, 2);
        h_.ui.Press(IDC_TAG_WRITE);
    });
    Step([this] { EXPECT_EQ(LastTag()[127], 2); });
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.ui.ListSelection(IDC_TAG_GENRE_LIST), 2);
        // "Ro" is the beginning of the earlier "Rock".
        h_.ui.SelectListItem(IDC_TAG_GENRE_LIST, 3);
        h_.ui.Press(IDC_TAG_WRITE);
    });
    Step([this] { EXPECT_EQ(LastTag()[127], 1); });
    h_.Run();
    const auto& run = h_.ui.DialogsRun();
    EXPECT_EQ(std::count(run.begin(), run.end(), "MP3TAG"), 2);
}

TEST(TagEditor, WithoutASelectionTheGenreAsReadIsKept) {
    const struct {
        const char* name;
        std::uint8_t genre;
        std::string genreLines;
    } cases[] = {
        {"genre 255", 255, GenreLines(0, 191)},
        // Entry 255 is loaded but never listed, so no position 255 exists to select.
        {"genre 255 with every entry named", 255, GenreLines(0, 255)},
        {"genre beyond the listed names", 150, GenreLines(0, 147)},
        {"no genre file", 17, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialogHarness h;
        const std::string song = h.File("song.mp3");
        WriteFileBytes(song, Concat({PatternBytes(500), MakeTag("t", "a", "b", "2000", Comment("c"), c.genre)}));
        h.WriteListFile(song + "\r\n");
        if (!c.genreLines.empty()) h.WriteGenreFile(c.genreLines);
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
        h.ui.Then([&] {
            EXPECT_EQ(h.ui.ListSelection(IDC_TAG_GENRE_LIST), -1);
            h.ui.SetText(IDC_TAG_TITLE, "edited");
            h.ui.Press(IDC_TAG_WRITE);
        });
        h.Run();
        const Bytes after = ReadFileBytes(song);
        ASSERT_EQ(after.size(), 628u);
        EXPECT_EQ(after[627], c.genre);
        EXPECT_EQ(after[500 + 3], 'e');
    }
}

TEST_F(TagEditorTest, TextsAreCutToTheirFields) {
    Prepare(MakeTag("old", "old", "old", "1990", Comment("old"), 5));
    const std::string title40 = k30 + "ABCDEFGHIJ";
    OpenEditor();
    Step([&] {
        h_.ui.SetText(IDC_TAG_TITLE, title40);
        h_.ui.SetText(IDC_TAG_ARTIST, title40);
        h_.ui.SetText(IDC_TAG_ALBUM, "");
        h_.ui.SetText(IDC_TAG_YEAR, "20245");
        h_.ui.SetText(IDC_TAG_COMMENT, title40);
        h_.ui.SetText(IDC_TAG_TRACK, "0");
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_EQ(LastTag(), MakeTag(k30, k30, "", "2024", Comment(k30), 5));
    EXPECT_EQ(Song().size(), 2128u);
}

TEST_F(TagEditorTest, TrackBoxDecidesTheTrack) {
    const struct {
        const char* box;
        std::uint8_t byte125;   // comment byte 28
        std::uint8_t byte126;   // comment byte 29: the track
    } cases[] = {
        {"0", '2', '3'},                        // no track: the whole 30-character comment
        {"12", 0, 12},                          // track 12: the comment cut to 28 characters
        {"", '2', '3'},                         // empty: no track
        {"x7", '2', '3'},                       // no number at the start: no track
        {"300", 0, 44},                         // the low 8 bits
        {"-1", 0, 255},   {"2560", '2', '3'},   // only three characters are read: 256, whose low byte means no track
    };
    Prepare(MakeTag("t", "a", "b", "2000", Comment("c"), 17));
    for (const auto& c : cases) {
        OpenEditor();
        Step([&] {
            h_.ui.SetText(IDC_TAG_COMMENT, k30);
            h_.ui.SetText(IDC_TAG_TRACK, c.box);
            h_.ui.Press(IDC_TAG_WRITE);
        });
        Step([&] {
            const Bytes tag = LastTag();
            EXPECT_EQ(tag[125], c.byte125) << "track box \"" << c.box << "\"";
            EXPECT_EQ(tag[126], c.byte126) << "track box \"" << c.box << "\"";
            EXPECT_EQ(tag[127], 17) << "track box \"" << c.box << "\"";
            EXPECT_EQ(Song().size(), 2128u);
        });
    }
    h_.Run();
}

TEST_F(TagEditorTest, CancelAndTheCloseBoxChangeNothing) {
    Prepare(MakeTagWithTrack("Song title", "Artist", "Album", "2026", "Hello", 17, 7));
    const Bytes before = Song();
    for (bool closeBox : {false, true}) {
        OpenEditor();
        Step([this, closeBox] {
            h_.ui.SetText(IDC_TAG_TITLE, "changed");
            h_.ui.SetText(IDC_TAG_TRACK, "99");
            h_.ui.SelectListItem(IDC_TAG_GENRE_LIST, 3);
            if (closeBox) {
                h_.ui.Close();
            } else {
                h_.ui.Press(IDC_TAG_CANCEL);
            }
        });
        Step([this, &before] {
            EXPECT_EQ(h_.ui.CurrentTemplate(), "VORLIX_JP");
            EXPECT_EQ(Song(), before);
            EXPECT_STREQ(h_.session().id3v1Tag.title, "Song title");
            EXPECT_EQ(h_.session().id3v1Tag.track, 7);
            EXPECT_EQ(h_.session().id3v1Tag.genre[0], 17);
        });
    }
    h_.Run();
    ExpectEditorEndedByItself();
}

TEST_F(TagEditorTest, PlayOpensTheFileAndKeepsTheEditorOpen) {
    Prepare(MakeTag("t", "a", "b", "2000", Comment("c"), 1));
    const Bytes before = Song();
    OpenEditor();
    Step([this] {
        h_.ui.SetText(IDC_TAG_TITLE, "typed but not written");
        h_.ui.Press(IDC_TAG_PLAY);
    });
    Step([this] {
        EXPECT_EQ(h_.ui.CurrentTemplate(), "MP3TAG");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_TITLE), "typed but not written");
        h_.ui.Press(IDC_TAG_CANCEL);
    });
    h_.Run();
    ASSERT_EQ(h_.ui.ShellOpens().size(), 1u);
    EXPECT_EQ(h_.ui.ShellOpens()[0].path, song_);
    EXPECT_EQ(Song(), before);
}

TEST_F(TagEditorTest, FileWithoutATagIsReportedAndGetsOne) {
    Prepare({});
    OpenEditor();
    Step([this] {
        ASSERT_EQ(h_.ui.MessageBoxes().size(), 1u);
        const MessageBoxRecord& box = h_.ui.MessageBoxes()[0];
        EXPECT_EQ(box.text, "ID3v1タグはありません");
        EXPECT_EQ(box.caption, song_);
        EXPECT_EQ(box.icon, MessageIcon::None);
        EXPECT_EQ(box.ownerTemplate, "VORLIX_JP");
        // The record as cleared at start.
        EXPECT_EQ(h_.ui.Text(IDC_TAG_TITLE), "");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_GENRE_NUMBER), "0");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_TRACK), "0");
        EXPECT_EQ(h_.ui.ListSelection(IDC_TAG_GENRE_LIST), 0);
        h_.ui.SetText(IDC_TAG_TITLE, "New");
        h_.ui.SetText(IDC_TAG_TRACK, "3");
        h_.ui.SelectListItem(IDC_TAG_GENRE_LIST, 12);
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_EQ(Song().size(), 2128u);
    EXPECT_EQ(LastTag(), MakeTagWithTrack("New", "", "", "", "", 12, 3));
}

// The record outlives each file: a file whose last 128 bytes are no tag
// opens the editor with the tag read before, unless they begin with a zero
// byte, which empties the texts, the genre and the track.
TEST_F(TagEditorTest, AFileWithoutATagShowsTheTagReadBeforeInTheRun) {
    Prepare(MakeTagWithTrack("First title", "First artist", "First album", "2001", "first", 17, 4));
    const std::string other = h_.File("other.mp3");
    WriteFileBytes(other, Concat({PatternBytes(500), Bytes(128, 'x')}));
    const std::string blank = h_.File("blank.mp3");
    WriteFileBytes(blank, Concat({PatternBytes(500), Bytes(128, 0)}));
    h_.ui.AnswerFileDialog(other);
    h_.ui.AnswerFileDialog(blank);
    const auto openOn = [this](const char* title, const char* genre, const char* track, int selection) {
        Step([this] {
            h_.ui.Press(IDC_MAIN_CLEAR);
            h_.ui.Press(IDC_MAIN_ADD_FILE);
        });
        OpenEditor();
        Step([this, title, genre, track, selection] {
            ASSERT_EQ(h_.ui.CurrentTemplate(), "MP3TAG");
            EXPECT_EQ(h_.ui.Text(IDC_TAG_TITLE), title);
            EXPECT_EQ(h_.ui.Text(IDC_TAG_GENRE_NUMBER), genre);
            EXPECT_EQ(h_.ui.Text(IDC_TAG_TRACK), track);
            EXPECT_EQ(h_.ui.ListSelection(IDC_TAG_GENRE_LIST), selection);
            h_.ui.Press(IDC_TAG_CANCEL);
        });
    };
    OpenEditor();
    Step([this] { h_.ui.Press(IDC_TAG_CANCEL); });
    openOn("First title", "17", "4", 17);
    openOn("", "0", "0", 0);
    h_.Run();
    // Both files without a tag were reported, and neither was written.
    EXPECT_EQ(h_.BoxesCaptioned(other).size(), 1u);
    EXPECT_EQ(h_.BoxesCaptioned(blank).size(), 1u);
    EXPECT_EQ(ReadFileBytes(other).size(), 628u);
    EXPECT_STREQ(h_.session().id3v1Tag.artist, "");
}

TEST_F(TagEditorTest, ClearedListStillEditsItsFormerFirstFile) {
    Prepare(MakeTag("t", "a", "b", "2000", Comment("c"), 1));
    h_.ui.Then([this] { h_.ui.Press(IDC_MAIN_CLEAR); });
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.session().inputList.count, 0);
        EXPECT_EQ(h_.ui.Text(IDC_TAG_PATH), song_);
        h_.ui.SetText(IDC_TAG_TITLE, "after clearing");
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_EQ(Song().size(), 2128u);
    EXPECT_EQ(LastTag()[3], 'a');
    EXPECT_STREQ(h_.session().id3v1Tag.title, "after clearing");
}

// What happens to the file between the editor's opening and its OK: a write
// that would lose it, or race another writer, is not made, and a box says why.
TEST(TagEditor, AFileChangedOrHeldByAnotherWriterIsNotWritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string& song)> meanwhile;
        const char* box;
    };
    std::optional<RewriteLock> other;
    const Case cases[] = {
        {"grown by another program",
         [](const std::string& song) { WriteFileBytes(song, Concat({ReadFileBytes(song), PatternBytes(10)})); },
         "読み込んだ後にほかのプログラムが変更したため、書き込みませんでした:\n"},
        {"replaced by another file",
         [](const std::string& song) {
             WriteFileBytes(song + ".new", Concat({PatternBytes(500), MakeTag("other", "", "", "", Bytes(30, 0), 0)}));
             std::filesystem::rename(song + ".new", song);
         },
         "読み込んだ後にほかのプログラムが変更したため、書き込みませんでした:\n"},
        {"held by another writer", [&](const std::string& song) { other.emplace(song.c_str()); },
         "ほかのプログラムが使用中のため、書き込みませんでした:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialogHarness h;
        const std::string song = h.File("song.mp3");
        WriteFileBytes(song, Concat({PatternBytes(2000), MakeTag("title", "", "", "", Bytes(30, 0), 0)}));
        h.WriteListFile(song + "\r\n");
        Bytes meanwhile;
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
        h.ui.Then([&] {
            c.meanwhile(song);
            meanwhile = ReadFileBytes(song);
            h.ui.SetText(IDC_TAG_TITLE, "new title");
            h.ui.Press(IDC_TAG_WRITE);
        });
        h.Run();
        other.reset();
        EXPECT_EQ(ReadFileBytes(song), meanwhile);
        ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
        EXPECT_EQ(h.ui.MessageBoxes()[0].text, c.box + song);
        EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "MP3TAG");
    }
}

TEST_F(TagEditorTest, NeverSetFirstEntryFindsNoTagAndWritesNothing) {
    // No list file: entry 0 is an empty path.
    h_.WriteGenreFile(GenreLines(0, 10));
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.ui.Text(IDC_TAG_PATH), "");
        h_.ui.SetText(IDC_TAG_TITLE, "nowhere");
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    // The no-tag box of the opening, then the write that could not be made is named.
    ASSERT_EQ(h_.ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(h_.ui.MessageBoxes()[0].caption, "");
    EXPECT_EQ(h_.ui.MessageBoxes()[1].text, "タグを書き込めませんでした:\n");
    EXPECT_EQ(h_.ui.MessageBoxes()[1].caption, "vorlix");
    EXPECT_EQ(h_.ui.MessageBoxes()[1].ownerTemplate, "MP3TAG");
    ExpectEditorEndedByItself();
    // Only the files the harness itself made are in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(h_.dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "genre.ini" || name == "vorlix.ini") << name;
    }
}

}   // namespace
}   // namespace vorlix

namespace vorlix {
namespace {

// The tag holds code page 932 whatever the boxes hold: a typed text is put
// in its composed form, the wave dash is stored as 81 60, and a character the
// code page has no code for refuses the write with a box.
TEST_F(TagEditorTest, TypedTextsAreStoredInCodePage932) {
    std::string a15;
    for (int i = 0; i < 15; ++i) a15 += "ア";
    std::string a15Bytes;
    for (int i = 0; i < 15; ++i) a15Bytes += "\x83\x41";
    const struct {
        const char* name;
        std::string typed;
        std::optional<std::string> stored;   // nothing: refused
    } cases[] = {
        {"katakana", "ソング", "\x83\x5C\x83\x93\x83\x4F"},
        {"か and the voiced mark", "か\u3099", "\x82\xAA"},
        {"Е and the diaeresis", "\u0415\u0308", "\x84\x46"},
        {"the wave dash", "A \u301C B", "A \x81\x60 B"},
        {"30 bytes kept", a15 + "イ", a15Bytes},
        {"cut between two characters", "a" + a15, "a" + a15Bytes.substr(0, 28)},
        {"é", "Café", std::nullopt},
        {"a Korean title", "노래", std::nullopt},
        {"♥", "♥ mix 〜 live", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t boxesBefore = h_.ui.MessageBoxes().size();
        Prepare(MakeTag("old", "old", "old", "1990", Comment("old"), 5));
        const Bytes before = Song();
        OpenEditor();
        Step([&] {
            h_.ui.SetText(IDC_TAG_TITLE, c.typed);
            h_.ui.Press(IDC_TAG_WRITE);
        });
        h_.Run();
        const auto boxes = h_.BoxesCaptioned("vorlix", boxesBefore);
        if (!c.stored) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "タグの文字コードで表せない文字があるため、書き込みません");
            EXPECT_EQ(Song(), before);
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(LastTag(), MakeTag(*c.stored, "old", "old", "1990", Comment("old"), 5));
    }
}

// Bytes the boxes can only show as U+FFFD (a code of no character, a lead
// byte whose trail another program cut off) stay when their field is left as it was.
TEST_F(TagEditorTest, FieldsLeftAsShownKeepTheirBytes) {
    Prepare(MakeTag("ab\x83", "a\x85\x40", "album", "1990", Comment("x"), 1));
    const Bytes before = Song();
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.ui.Text(IDC_TAG_TITLE), "ab\uFFFD");
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    EXPECT_TRUE(h_.ui.MessageBoxes().empty());
    EXPECT_EQ(Song(), before);
}

// What the tag and genre.ini hold in code page 932 is shown as UTF-8, and a
// chosen name is found by its code page 932 form.
TEST_F(TagEditorTest, CodePage932TextsAreShownAsUtf8) {
    Prepare(MakeTag("\x83\x5C\x83\x93\x83\x4F", "\x81\x60", "a\x85\x40", "1990", Comment("x"), 1),
            "0 \x83\x8D\x83\x62\x83\x4E\r\n1 \x83\x5C\x83\x45\x83\x8B\r\n2 \x83\x5C\r\n");
    OpenEditor();
    Step([this] {
        EXPECT_EQ(h_.ui.Text(IDC_TAG_TITLE), "ソング");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_ARTIST), "～");
        EXPECT_EQ(h_.ui.Text(IDC_TAG_ALBUM), "a\uFFFD") << "a code of no character";
        EXPECT_EQ(h_.ui.ListItems(IDC_TAG_GENRE_LIST), (std::vector<std::string>{"ロック", "ソウル", "ソ"}));
        h_.ui.SetText(IDC_TAG_ALBUM, "b");
        h_.ui.SelectListItem(IDC_TAG_GENRE_LIST, 2);
        h_.ui.Press(IDC_TAG_WRITE);
    });
    h_.Run();
    // "ソ" begins "ソウル", genre 1, as the names compare in code page 932.
    EXPECT_EQ(LastTag(), MakeTag("\x83\x5C\x83\x93\x83\x4F", "\x81\x60", "b", "1990", Comment("x"), 1));
}

}   // namespace
}   // namespace vorlix
