/*
 * Drives the lyrics dialog by scripted steps on files in a test folder and checks the bytes left
 * on disk, the backup beside them and the message boxes. A test writes a song and a list file
 * naming it as entry 0, queues steps that open the dialog, type and press, and then calls Run,
 * which plays them. Songs and expected results are built alike: audio, then a lyrics tag, then an
 * ID3v1 tag. The tag model in the session outlives a single opening, so what a later step sees can
 * depend on an earlier one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/path_names.h"
#include "lyrics3/lyrics3_tag.h"
#include "lyrics3/lyrics_file.h"
#include "lyrics3/lyrics3_fixtures.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// Says that there are no lyrics3 lyrics; it appears when the dialog is opened on a file without a
// lyrics tag.
constexpr char kNoLyrics[] = "lyrics3 歌詞はありません";
// Says that names without an extension, or with one of 8 or more characters, cannot be handled, so
// 7 is the longest accepted.
constexpr char kNameRefused[] = "拡張子のないファイル名、または8文字以上の拡張子は扱えません";
// Says that no backup could be made and the file is left as it is.
constexpr char kBackupFailed[] = "バックアップを作れないため、ファイルはそのままです";

class LyricsDialog : public ::testing::Test {
protected:
    // The song as list entry 0, and a step that opens the lyrics dialog on it.
    std::string Song(const Bytes& bytes, const std::string& name = "song.mp3") {
        const std::string path = h.File(name);
        // Names such as a/my.songs/song lie in folders that do not exist yet, and these must be
        // there before the file is written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
        h.WriteListFile(path + "\r\n");
        return path;
    }
    void OpenLyrics() {
        h.ui.Then([this] { h.ui.Press(IDC_MAIN_LYRICS); });
    }
    // Opens the dialog, types the ID and text and writes.
    void WriteStep(const std::string& id, const std::string& text) {
        OpenLyrics();
        // The texts are captured by value, because WriteStep has long returned when Run plays this
        // step.
        h.ui.Then([this, id, text] {
            // A failed ASSERT leaves this step alone, not the test. It keeps the text from being
            // typed into the wrong window, while later steps and the checks after Run still take
            // place.
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            h.ui.SetText(IDC_LYR_ID, id);
            h.ui.SetText(IDC_LYR_DATA, text);
            h.ui.Press(IDC_LYR_WRITE);
        });
    }
    void RemoveStep() {
        OpenLyrics();
        h.ui.Then([this] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            h.ui.Press(IDC_LYR_REMOVE);
        });
    }

    MainDialogHarness h;
    const Bytes audio = PatternBytes(1000);
    const Bytes id3 = Id3v1TagBytes("title", 12);
};

TEST_F(LyricsDialog, OpensOnAFileWithoutTagsShowingLyrEmpty) {
    const std::string path = Song(audio);
    OpenLyrics();
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.CurrentTemplate(), "LYRICS");
        EXPECT_EQ(h.ui.Title(), "lyrics");
        EXPECT_EQ(h.ui.Text(IDC_LYR_PATH), path);
        EXPECT_EQ(h.ui.Text(IDC_LYR_ID), "LYR");
        EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), "");
        // No tag has been read in this run, so the total is 0. Once one has been read, even empty
        // fields count with 8 bytes each.
        EXPECT_EQ(h.ui.Text(IDC_LYR_TOTAL), "0");
        h.ui.Press(IDC_LYR_CANCEL);
    });
    h.ui.Then([&] { EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP"); });
    h.Run();
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, kNoLyrics);
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, path);
    EXPECT_EQ(h.ui.MessageBoxes()[0].ownerTemplate, "VORLIX_JP");
    EXPECT_EQ(ReadFileBytes(path), audio);
    // Opening and cancelling is free of side effects: no backup is made before a write or a
    // removal.
    EXPECT_FALSE(FileExists(h.File("song-old.mp3")));
}

TEST_F(LyricsDialog, ShowsTheTagAndStepsThroughTheSlots) {
    Song(Concat({audio, Version2Tag(BuiltIns({{"LYR", "la la"}, {"EAR", "artist"}, {"IMG", "pic"}})), id3}));
    OpenLyrics();
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.Text(IDC_LYR_ID), "LYR");
        EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), "la la");
        // Each field takes 3 bytes of ID, 5 digits of size and its data. IND with two characters
        // gives 10, "la la" 13, "artist" 14, four empty fields 8 each and "pic" 11, in all 80.
        EXPECT_EQ(h.ui.Text(IDC_LYR_TOTAL), std::to_string(10 + 13 + 14 + 4 * 8 + 11));
        // The dialog opens on LYR, not on the first slot. Eight presses go once round the eight
        // built-in fields: after IMG the step wraps to IND, which lies before LYR.
        const char* order[][2] = {{"EAR", "artist"}, {"EAL", ""},    {"ETT", ""},   {"AUT", ""},
                                  {"INF", ""},       {"IMG", "pic"}, {"IND", "11"}, {"LYR", "la la"}};
        for (const auto& [id, data] : order) {
            h.ui.Press(IDC_LYR_NEXT);
            EXPECT_EQ(h.ui.Text(IDC_LYR_ID), id);
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), data);
        }
        h.ui.Close();
    });
    h.Run();
    EXPECT_TRUE(h.ui.MessageBoxes().empty());
}

TEST_F(LyricsDialog, NextStepsThroughAppendedFieldsBeforeComingBackToInd) {
    Song(Concat({audio, Version2Tag(BuiltIns({{"LYR", "words"}, {"XYZ", "extra"}, {"QQQ", "more"}}))}));
    OpenLyrics();
    h.ui.Then([&] {
        // Fields that are not built in are appended in the order the tag holds them, here XYZ and
        // then QQQ, so the wrap to IND moves behind the last of them.
        const char* order[][2] = {{"EAR", ""}, {"EAL", ""},      {"ETT", ""},     {"AUT", ""},   {"INF", ""},
                                  {"IMG", ""}, {"XYZ", "extra"}, {"QQQ", "more"}, {"IND", "11"}, {"LYR", "words"}};
        for (const auto& [id, data] : order) {
            h.ui.Press(IDC_LYR_NEXT);
            EXPECT_EQ(h.ui.Text(IDC_LYR_ID), id);
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), data);
        }
        h.ui.Close();
    });
    h.Run();
    // Eight built-in fields and the two appended ones.
    EXPECT_EQ(h.session().lyrics3Tag.count, 10u);
}

// A field the run's model does not hold yet is announced once, by the read
// that appends it: the dialog's own refresh and a later opening find it held.
TEST_F(LyricsDialog, FieldsATagAppendsAreAnnouncedOnceInTheRun) {
    // The unknown fields stand on both sides of LYR. A box's caption runs from its field to the
    // end of the field area, so the one for XYZ also shows LYR and QQQ, while the one for QQQ
    // shows that field alone.
    const Bytes tag = Version2Tag({{"IND", "2"}, {"XYZ", "extra"}, {"LYR", "x"}, {"QQQ", "more"}});
    Song(Concat({audio, tag}));
    OpenLyrics();
    h.ui.Then([&] {
        // Both boxes came before the dialog opened, captioned with the rest of the field area.
        const auto xyz = h.BoxesCaptioned("XYZ00005extraLYR00001xQQQ00004more");
        const auto qqq = h.BoxesCaptioned("QQQ00004more");
        ASSERT_EQ(xyz.size(), 1u);
        ASSERT_EQ(qqq.size(), 1u);
        EXPECT_EQ(xyz[0].text, "");
        EXPECT_EQ(xyz[0].ownerTemplate, "");
        EXPECT_EQ(h.ui.MessageBoxes().size(), 2u);
        h.ui.Press(IDC_LYR_NEXT);   // refreshes: the file is read again
        EXPECT_EQ(h.ui.MessageBoxes().size(), 2u);
        h.ui.Close();
    });
    // Both openings are played by the same Run and share one model, so XYZ and QQQ are already
    // held and no box is added.
    OpenLyrics();
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.MessageBoxes().size(), 2u);
        h.ui.Close();
    });
    h.Run();
    EXPECT_EQ(h.session().lyrics3Tag.count, 10u);
}

// The run's model outlives each file: a read replaces only the fields its
// tag holds, and one that finds no tag empties LYR alone.
TEST_F(LyricsDialog, FieldsOfAnEarlierFileStayInTheRun) {
    const std::string first = h.File("first.mp3");
    WriteFileBytes(first, Concat({audio, Version2Tag({{"LYR", "first words"}, {"EAR", "first artist"}})}));
    const std::string second = h.File("second.mp3");
    WriteFileBytes(second, Concat({audio, Version2Tag({{"LYR", "second words"}})}));
    const std::string plain = h.File("plain.mp3");
    WriteFileBytes(plain, audio);
    h.WriteListFile(first + "\r\n");
    // Answers are used in the order given: the first Add File gets second.mp3 and the next one
    // plain.mp3.
    h.ui.AnswerFileDialog(second);
    h.ui.AnswerFileDialog(plain);
    // Each time the chosen file becomes list entry 0.
    const auto openOn = [&](const char* lyrics, const char* artist, const char* total) {
        h.ui.Then([&] {
            h.ui.Press(IDC_MAIN_CLEAR);
            h.ui.Press(IDC_MAIN_ADD_FILE);
        });
        OpenLyrics();
        // The three parameters are captured by value, since openOn returns long before Run plays
        // the step; h is reached through the test object.
        h.ui.Then([&, lyrics, artist, total] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), lyrics);
            EXPECT_EQ(h.ui.Text(IDC_LYR_TOTAL), total);
            h.ui.Press(IDC_LYR_NEXT);
            EXPECT_EQ(h.ui.Text(IDC_LYR_ID), "EAR");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), artist);
            h.ui.Close();
        });
    };
    // This first opening checks nothing; it loads the fields of first.mp3 into the model, where
    // the artist must survive the next two files.
    OpenLyrics();
    h.ui.Then([&] { h.ui.Close(); });
    // IND 10, LYR 20, EAR 20 and five empty fields 40.
    openOn("second words", "first artist", "90");
    // A read that finds no tag empties LYR but leaves the total at what the last tag gave. Added
    // up anew, the fields would take 10 + 8 + 20 + 40 = 78 bytes.
    openOn("", "first artist", "90");
    h.Run();
}

TEST_F(LyricsDialog, AClearedListStillWorksOnItsFormerFirstFile) {
    const std::string path = Song(Concat({audio, Version1Tag("hello"), id3}));
    h.ui.Then([this] { h.ui.Press(IDC_MAIN_CLEAR); });
    WriteStep("LYR", "after clearing");
    h.Run();
    // The count stays 0 throughout: the write goes by the path of entry 0, which clearing leaves
    // in place.
    EXPECT_EQ(h.session().inputList.count, 0);
    // The version 1 tag is not edited but replaced: a write puts a version 2.00 tag in its place,
    // and the old form survives in the backup.
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"LYR", "after clearing"}})), id3}));
    EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), Concat({audio, Version1Tag("hello"), id3}));
}

TEST_F(LyricsDialog, WritingLyrKeepsABackupAndTheId3v1Tag) {
    const Bytes original = Concat({audio, id3});
    const std::string path = Song(original);
    WriteStep("LYR", "new words");
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), original);
    EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")).size(), 1128u);
    // The lyrics tag goes in front of the ID3v1 tag, which readers look for in the last 128 bytes
    // of a file.
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"LYR", "new words"}})), id3}));
    EXPECT_EQ(h.ui.CurrentTemplate(), "");
    // Only the no-lyrics box of the opening.
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, kNoLyrics);
}

TEST_F(LyricsDialog, WritingTwiceLeavesOneTag) {
    const std::string path = Song(Concat({audio, id3}));
    WriteStep("LYR", "first");
    WriteStep("EAR", "someone");
    h.Run();
    const Bytes expected = Concat({audio, Version2Tag(BuiltIns({{"LYR", "first"}, {"EAR", "someone"}})), id3});
    EXPECT_EQ(ReadFileBytes(path), expected);
    // The backup holds the state before the latest write, so after two writes it has the first tag
    // and the untagged original is gone.
    EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), Concat({audio, Version2Tag(BuiltIns({{"LYR", "first"}})), id3}));
}

TEST_F(LyricsDialog, WritingWithoutId3v1AppendsOnlyTheLyricsTag) {
    const std::string path = Song(Concat({audio, Version1Tag("old")}));
    WriteStep("LYR", "newer");
    h.Run();
    // No ID3v1 tag is made up where the file had none, and the version 1 tag does not remain
    // beside the new one.
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"LYR", "newer"}}))}));
}

TEST_F(LyricsDialog, ANewIdIsAnnouncedAndWrittenAfterImg) {
    const std::string path = Song(Concat({audio, id3}));
    WriteStep("XYZ", "extra");
    h.Run();
    // A typed ID is announced with the ID alone as caption, whereas a field met while reading is
    // captioned with the rest of the field area.
    const auto boxes = h.BoxesCaptioned("XYZ");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "");
    EXPECT_EQ(boxes[0].ownerTemplate, "");
    // The built-in fields are written too, even the empty ones, and the new field follows the last
    // of them.
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"XYZ", "extra"}})), id3}));
}

TEST_F(LyricsDialog, EmptyBoxesWriteNothing) {
    const std::string path = Song(Concat({audio, id3}));
    // Either box being empty is enough: the first write has no text, the second no ID.
    WriteStep("LYR", "");
    WriteStep("", "words");
    // The dialog closes although nothing was written, and no backup is left that would suggest a
    // write.
    h.ui.Then([&] { EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP"); });
    h.Run();
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, id3}));
    EXPECT_FALSE(FileExists(h.File("song-old.mp3")));
}

TEST_F(LyricsDialog, TextWithoutAnAnsiFormIsRefusedWithABox) {
    const std::string path = Song(Concat({audio, id3}));
    const std::string text = "caf\xC3\xA9";   // the backend marks it as having no ANSI form
    h.ui.MarkWithoutAnsiForm(text);
    WriteStep("LYR", text);
    h.Run();
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 1u);
    // The box says that some characters cannot be expressed in the tag's character code, so
    // nothing is written. The refusal is for the text as a whole: no shortened or substituted
    // version reaches the file, and no backup is made.
    EXPECT_EQ(boxes[0].text, "タグの文字コードで表せない文字があるため、書き込みません");
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, id3}));
    EXPECT_FALSE(FileExists(h.File("song-old.mp3")));
}

// The tag holds code page 932 whatever the boxes hold: a typed text is put
// in its composed form, the wave dash is stored as 81 60, and a character the
// code page has no code for refuses the write with a box.
TEST_F(LyricsDialog, TypedTextsAreStoredInCodePage932) {
    // Two marks are joined to their letters first: か with U+3099 becomes が, 82 AA, and U+0415 with
    // U+0308 becomes Ё, 84 46. In the katakana case the second byte of ソ is 5C, also the code of
    // the backslash, so stored text must not be handled byte by byte. The last case shows that the
    // ID is held to the same rule as the text.
    const struct {
        const char* name;
        std::string id;
        std::string typed;
        std::optional<std::string> stored;   // nothing: refused
    } cases[] = {
        {"katakana", "LYR", "ソング", "\x83\x5C\x83\x93\x83\x4F"},
        {"composed", "LYR", "か\u3099 \u0415\u0308", "\x82\xAA \x84\x46"},
        {"the wave dash", "LYR", "la \u301C la", "la \x81\x60 la"},
        {"é", "LYR", "café", std::nullopt},
        {"a Korean line", "LYR", "사랑 ♪", std::nullopt},
        {"an ID without a form", "LY\u00C9", "words", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one harness and its boxes add up from run to run, so the check looks
        // from this position on.
        const std::size_t boxesBefore = h.ui.MessageBoxes().size();
        const std::string path = Song(Concat({audio, id3}));
        // Otherwise the backup of a case that wrote would make a refused one fail the check that
        // no backup exists.
        std::filesystem::remove(h.File("song-old.mp3"));
        WriteStep(c.id, c.typed);
        h.Run();
        const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
        if (!c.stored) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "タグの文字コードで表せない文字があるため、書き込みません");
            EXPECT_EQ(ReadFileBytes(path), Concat({audio, id3}));
            EXPECT_FALSE(FileExists(h.File("song-old.mp3")));
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"LYR", *c.stored}})), id3}));
    }
}

TEST_F(LyricsDialog, CodePage932FieldsAreShownAsUtf8) {
    Song(Concat({audio, Version2Tag(BuiltIns({{"LYR", "\x83\x5C\x83\x93\x83\x4F \x81\x60"}})), id3}));
    OpenLyrics();
    h.ui.Then([&] {
        // 81 60 comes back as the fullwidth tilde, the character code page 932 gives for it, even
        // if a wave dash was typed originally.
        EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), "ソング ～");
        h.ui.Press(IDC_LYR_CANCEL);
    });
    h.Run();
}

TEST_F(LyricsDialog, RemovingTags) {
    // Removal takes the ID3v1 tag along with the lyrics tag, and also when it is the sole tag. A
    // file without tags keeps its bytes but still gets a backup. A file of nothing but tags ends
    // up empty, and is not deleted.
    const struct {
        const char* name;
        Bytes file;
        Bytes kept;
    } cases[] = {
        {"version 1 and ID3v1", Concat({audio, Version1Tag("hello"), id3}), audio},
        {"version 2.00 and ID3v1", Concat({audio, Version2Tag({{"LYR", "words"}, {"ABC", "x"}}), id3}), audio},
        {"ID3v1 only", Concat({audio, id3}), audio},
        {"no tags", audio, audio},
        {"only tags", Concat({Version2Tag({{"LYR", "words"}}), id3}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Song(c.file);
        RemoveStep();
        h.ui.Then([&] { EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP"); });
        h.Run();
        EXPECT_EQ(ReadFileBytes(path), c.kept);
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), c.file);
    }
    // The version-1 case shrank by 25 + 128 bytes.
    EXPECT_EQ(cases[0].file.size() - cases[0].kept.size(), 153u);
}

TEST_F(LyricsDialog, AnOlderBackupIsReplaced) {
    const std::string path = Song(Concat({audio, id3}));
    // The backup name is taken before the command starts; the old file there has to give way and
    // must not block the removal.
    WriteFileBytes(h.File("song-old.mp3"), BytesOf("stale backup"));
    RemoveStep();
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), Concat({audio, id3}));
    EXPECT_EQ(ReadFileBytes(path), audio);
}

TEST_F(LyricsDialog, AFailedBackupLeavesTheFileUntouched) {
    const Bytes original = Concat({audio, Version2Tag({{"LYR", "words"}}), id3});
    // An old backup name that cannot be deleted: a folder that is not empty.
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "write");
        const std::size_t boxesBefore = h.ui.MessageBoxes().size();
        const std::string path = Song(original);
        // The entry inside is what makes the backup fail, since a folder with contents cannot be
        // deleted to free the name.
        std::filesystem::create_directories(h.File("song-old.mp3/inside"));
        if (remove) {
            RemoveStep();
        } else {
            WriteStep("LYR", "replacement");
        }
        h.Run();
        // The backup comes before the first change to the song, so a failure there leaves all its
        // bytes, tags included.
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_TRUE(std::filesystem::is_directory(h.File("song-old.mp3/inside")));
        const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
        ASSERT_EQ(boxes.size(), 1u);
        // Owned by the lyrics dialog, so the box is shown while that dialog is still open.
        EXPECT_EQ(boxes[0].ownerTemplate, "LYRICS");
        EXPECT_EQ(boxes[0].text, kBackupFailed);
        // Cleared away with its contents, so that the second pass sets up the obstacle afresh.
        std::filesystem::remove_all(h.File("song-old.mp3"));
    }
}

// Entry 0 in a folder that is gone: its file parts must not name the files
// of the current folder, where a song and a backup of the same names lie.
TEST_F(LyricsDialog, AFolderThatCannotBeEnteredTouchesNoOtherFile) {
    const Bytes song = Concat({audio, Version1Tag("hello"), id3});
    const Bytes backup = BytesOf("an unrelated backup");
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "write");
        const std::size_t boxesBefore = h.ui.MessageBoxes().size();
        WriteFileBytes(h.File("song.mp3"), song);
        WriteFileBytes(h.File("song-old.mp3"), backup);
        // The listed folder is never created. The dialog opens all the same, as both step helpers
        // assert, and the write or removal then has no file to work on.
        h.WriteListFile(h.File("gone/song.mp3") + "\r\n");
        if (remove) {
            RemoveStep();
        } else {
            WriteStep("LYR", "replacement");
        }
        h.Run();
        EXPECT_EQ(ReadFileBytes(h.File("song.mp3")), song);
        EXPECT_EQ(ReadFileBytes(h.File("song-old.mp3")), backup);
        // The command must not create the folder on its way either.
        EXPECT_FALSE(FileExists(h.File("gone")));
        const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
        ASSERT_EQ(boxes.size(), 1u);
        // The box says that the file does not exist and gives the full path from the list, not the
        // file part that would also fit the song in the current folder.
        EXPECT_EQ(boxes[0].text, "ファイルがありません:\n" + h.File("gone/song.mp3"));
    }
}

// A write or removal that reaches the file leaves its folder the current
// one, so that a relative output typed later resolves there; one refused by
// its name alone leaves the current folder where it was.
TEST_F(LyricsDialog, ACommandThatReachesTheFileEntersItsFolder) {
    // A write and a removal that go through enter the folder; the third name has no extension and
    // is refused before the folder is touched.
    const struct {
        const char* name;
        bool remove;
        bool enters;
    } cases[] = {
        {"sub/song.mp3", false, true},
        {"other/song.mp3", true, true},
        {"third/song", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Song(Concat({audio, id3}), c.name);
        std::filesystem::path before;
        // Read in a step, so that it is the folder the running program is in just before the
        // command, not the one of the test while it queues steps.
        h.ui.Then([&] { before = std::filesystem::current_path(); });
        if (c.remove) {
            RemoveStep();
        } else {
            WriteStep("LYR", "words");
        }
        h.ui.Then([&] {
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            EXPECT_EQ(std::filesystem::current_path(), c.enters ? folder : before);
        });
        h.Run();
    }
}

TEST_F(LyricsDialog, NamesWithoutAUsableExtensionAreRefused) {
    const Bytes original = Concat({audio, Version1Tag("hello"), id3});
    // Each in a folder of its own; a '.' in the folder name must not count.
    const char* names[] = {"a/my.songs/song", "b/song", "c/song.extended"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Both commands need a backup name, so both are refused for the same names.
        for (bool remove : {false, true}) {
            const std::size_t boxesBefore = h.ui.MessageBoxes().size();
            const std::string path = Song(original, name);
            if (remove) {
                RemoveStep();
            } else {
                WriteStep("LYR", "replacement");
            }
            h.Run();
            EXPECT_EQ(ReadFileBytes(path), original);
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            // Counts what the command left beside the song; a backup or a half-written copy would
            // make it 2. vorlix.ini is not counted.
            std::size_t entries = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_regular_file() && entry.path().filename() != "vorlix.ini") ++entries;
            }
            EXPECT_EQ(entries, 1u) << "only the song itself";
            const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, kNameRefused);
        }
    }
}

TEST_F(LyricsDialog, BackupNames) {
    // "-old" goes in before the last dot of the file part. A dot in a folder name is no extension,
    // a lone dot at the end counts as an empty one, and of mpeg123 and mpeg1234 the first, with 7
    // characters, is accepted.
    const struct {
        const char* path;
        const char* backup;   // empty: refused
    } cases[] = {
        {"/songs/track.mp3", "/songs/track-old.mp3"},
        {"/songs/a.b.mp3", "/songs/a.b-old.mp3"},
        {"/my.songs/track.mpeg123", "/my.songs/track-old.mpeg123"},
        {"track.", "track-old."},
        {"/my.songs/track", ""},
        {"/songs/track.mpeg1234", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        std::string backup = c.backup;
        // The table is written with '/' and turned into the platform's separator, because
        // MakeBackupName has to recognise where the folder ends.
        for (char& ch : path) ch = ch == '/' ? kPathSeparator : ch;
        for (char& ch : backup) ch = ch == '/' ? kPathSeparator : ch;
        PathBuffer made;
        // The return value and the buffer must agree: a refusal returns false and leaves the name
        // empty.
        EXPECT_EQ(MakeBackupName(path.c_str(), made), !backup.empty()) << c.path;
        EXPECT_EQ(made.view(), backup) << c.path;
    }
    // A backup name that would not fit is refused rather than cut.
    const std::string longest = std::string(1, kPathSeparator) + std::string(254, 'n') + ".mp3";
    // The path itself just fits with 1 + 254 + 4 = 259 characters; with "-old" it would need 263.
    PathBuffer made;
    EXPECT_FALSE(MakeBackupName(longest.c_str(), made));
}

TEST_F(LyricsDialog, TextBeyondTheCapacityIsCutWithAMessage) {
    const std::string path = Song(Concat({audio, id3}));
    // IND has room for 9 bytes and ten are typed. The box says that the text was too long and only
    // its first 9 bytes were written, so unlike an unencodable text this one is stored in part.
    WriteStep("IND", "1234567890");
    h.Run();
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "長すぎるため、先頭の9バイトだけ書き込みました");
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"IND", "123456789"}})), id3}));
}

TEST_F(LyricsDialog, LongLyricsAreCutToTheFieldCapacity) {
    const std::string path = Song(audio);
    // A field's size is written with five digits, so 99999 bytes is the most it can hold; the last
    // 3 of these 100002 are dropped.
    WriteStep("LYR", std::string(100002, 'w'));
    h.Run();
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "長すぎるため、先頭の99999バイトだけ書き込みました");
    EXPECT_EQ(ReadFileBytes(path), Concat({audio, Version2Tag(BuiltIns({{"LYR", std::string(99999, 'w')}}))}));
}

TEST_F(LyricsDialog, ATagTooLargeForItsSizeIsRefusedBeforeAnythingChanges) {
    const Bytes original = Concat({audio, id3});
    const std::string path = Song(original);
    WriteStep("LYR", "fits");
    // The model keeps its fields from one opening to the next: fill it until
    // one more full field would not fit in a six-digit size.
    const std::string full(99999, 'x');
    Bytes written;
    std::size_t boxesBefore = 0;
    h.ui.Then([&] {
        for (int i = 0; i < 10; ++i) {
            const std::string id = "F0" + std::to_string(i);
            // The built-in fields take 70 bytes: IND 10, LYR with "fits" 12 and six empty ones 8
            // each. A full field adds 100007. Nine make 900133, and a tenth would make 1000140,
            // past six digits, so the loop stops there with 8 + 9 = 17 fields.
            if (h.session().lyrics3Tag.FieldAreaAfterStore(id.c_str(), 99999) > Lyrics3Tag::kMaxFieldArea) break;
            h.session().lyrics3Tag.StoreField(id.c_str(), full.data(), 99999);
        }
        ASSERT_EQ(h.session().lyrics3Tag.count, 17u);
        // Taken in the step because the first write happens during Run. The backup of that write
        // is removed, so that one found at the end could come only from the refused write.
        written = ReadFileBytes(path);
        std::filesystem::remove(h.File("song-old.mp3"));
        boxesBefore = h.ui.MessageBoxes().size();
    });
    // EAR is already held as an empty field, so filling it adds 99999 bytes: 900133 + 99999 =
    // 1000132, still too much.
    WriteStep("EAR", full);
    h.Run();
    // Guards the comparison below: a failed ASSERT in the step above ends that step alone and
    // would leave written empty.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(ReadFileBytes(path), written);
    EXPECT_FALSE(FileExists(h.File("song-old.mp3")));
    const auto boxes = h.BoxesCaptioned("vorlix", boxesBefore);
    ASSERT_EQ(boxes.size(), 1u);
    // The box says that the tag is too large and is not written. The size is checked before the
    // backup is made, so neither file changes.
    EXPECT_EQ(boxes[0].text, "タグが大きすぎるため、書き込みません");
}

}   // namespace
}   // namespace vorlix
