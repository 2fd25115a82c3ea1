// The names and files that users really have: Shift-JIS names whose second
// byte is the byte of '\', names without an exact form in the code page,
// over-long names, and pieces that would land on a listed input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/path_names.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FileExists;
using testing::MainDialogHarness;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Code page 932 characters whose second byte is 0x5C, the byte of '\'.
const char* const kTrail5C[] = {"\x83\x5C" /* ソ */, "\x95\x5C" /* 表 */, "\x94\x5C" /* 能 */, "\x8F\x5C" /* 十 */,
                                "\x97\x5C" /* 予 */};
const std::string kSong = "\x83\x5C\x83\x93\x83\x4F";   // ソング
const std::string kNou = "\x94\x5C";                    // 能
const std::string kSo = "\x83\x5C";                     // ソ
const std::string kYotei = "\x97\x5C\x92\xE8";          // 予定
const std::string kHyou = "\x95\x5C";                   // 表
const std::string kJuu = "\x8F\x5C";                    // 十

constexpr char kNoAnsiForm[] = "この名前にはこのシステムの文字コードで表せない文字があるため、扱えません";
constexpr char kTooLong[] = "名前が長すぎるため（259バイトまで）、扱えません";
constexpr char kSkipped[] = "入力リストにあるファイルには書き込みませんでした";

TEST(CodePage, SeparatorAndDotSearchesKeepWholeUtf8Characters) {
    // Names are UTF-8 in both builds: no byte of a multi-byte character is
    // ASCII, so the last separator and dot are those of the name, whatever
    // its characters (ソ is E3 82 BD, 〜 U+301C is E3 80 9C).
    const struct {
        std::string text;
        char sought;
        std::size_t at;
    } cases[] = {
        {"C:\\Björk 〜\\x.mp3", '\\', 13},
        {"C:\\Björk 〜\\x.mp3", '.', 15},
        {"C:\\dir\\Café.mp3", '.', 12},
        {"C:\\dir\\Ñ0.mp3", '\\', 6},
        {"노래.mp3", '.', 6},
        {"사랑 ♪.mp3", '.', 10},
        {"♥ mix 〜 live.mp3", '.', 16},
        {"ソ表能", '\\', std::string::npos},
        {"\xE3\x81\x81/x", '/', 3},
        // A stray byte is a character of its own: it never hides what follows.
        {"\x81.mp3", '.', 1},
        {"ab\xE3", '\\', std::string::npos},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(FindLastCharacter(k.text, k.sought), k.at) << k.text << " for " << k.sought;
    }
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::size_t length;
    } cuts[] = {
        {"Café", 4, 3},            // é is two bytes
        {"노래", 5, 3},            // each Hangul syllable three
        {"a\xF0\x9F\x8E\xB5", 4, 1},   // a character beyond the BMP four
        {"ab\xE3.", 3, 3},         // a lead byte without its continuation
    };
    for (const auto& c : cuts) EXPECT_EQ(WholeCharacterLength(c.text, c.maxBytes), c.length) << c.text;
    // Tag texts in code page 932 are cut on their own characters.
    EXPECT_EQ(WholeCp932Length("ab\x83\x5C", 3), 2u);
    EXPECT_EQ(WholeCp932Length("ab\x83.", 3), 3u);
}

TEST(PathNames, NamesWithTrailByte5C) {
    const std::string folder = std::string("top") + kPathSeparator + kSong;
    const std::string path = folder + kPathSeparator + kYotei + ".mp3";
    PathBuffer part;
    FilePartOf(path.c_str(), part);
    EXPECT_EQ(part.view(), kYotei + ".mp3");
    DirectoryPartOf(part, path.c_str());
    EXPECT_EQ(part.view(), folder);
    StripExtension(part, path.c_str());
    EXPECT_EQ(part.view(), folder + kPathSeparator + kYotei);
    char extension[8];
    SplitExtension(part, extension, (kHyou + ".m" + kHyou).c_str());
    EXPECT_EQ(part.view(), kHyou);
    EXPECT_EQ(std::string(extension), "m" + kHyou);
}

// Every operation that splits a path, on names whose characters end in 0x5C.
class RealNames : public ::testing::Test {
protected:
    std::string Make(const std::string& relative, const Bytes& bytes) {
        const std::string path = h.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
        return path;
    }
    // A list file marked as UTF-8 takes its lines as they are: the names go
    // into the list in the spelling of the Windows code page unchanged.
    void List(const std::vector<std::string>& paths) {
        std::string text = "\xEF\xBB\xBF";
        for (const auto& p : paths) text += p + "\r\n";
        h.WriteListFile(text);
    }

    MainDialogHarness h;
};

TEST_F(RealNames, RenameInAFolderOfSuchNamesToSuchAName) {
    const Bytes a = PatternBytes(100, 1), b = PatternBytes(200, 2);
    const std::string sep(1, kPathSeparator);
    List({Make(kSong + sep + "a.mp3", a), Make(kSong + sep + "b.mp3", b)});
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, h.File(kNou + ".mp3"));
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File(kSong + sep + kNou + "-0000.mp3")), a);
    EXPECT_EQ(ReadFileBytes(h.File(kSong + sep + kNou + "-0001.mp3")), b);
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, kNou + "-0001.mp3");
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, h.File(kSong));
}

TEST_F(RealNames, LyricsWriteKeepsTheBackupNextToSuchAName) {
    const Bytes audio = PatternBytes(1000, 3);
    const std::string sep(1, kPathSeparator);
    const std::string path = Make(kSo + sep + kYotei + ".mp3", audio);
    List({path});
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
    h.ui.Then([&] {
        ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
        EXPECT_EQ(h.ui.TextLimit("LYRICS", IDC_LYR_DATA), 999998u) << "as much as the write reads back";
        h.ui.SetText(IDC_LYR_ID, "LYR");
        h.ui.SetText(IDC_LYR_DATA, "words");
        h.ui.Press(IDC_LYR_WRITE);
    });
    h.Run();
    EXPECT_TRUE(h.BoxesCaptioned("vorlix").empty());
    EXPECT_EQ(ReadFileBytes(h.File(kSo + sep + kYotei + "-old.mp3")), audio);
    const Bytes written = ReadFileBytes(path);
    ASSERT_GT(written.size(), audio.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 1000), audio);
}

TEST_F(RealNames, PiecesOfSuchNames) {
    const Bytes data = PatternBytes(2500, 4);
    const std::string hyou = Make(kHyou + ".mp3", data);
    const Bytes juuData = PatternBytes(1800, 5);
    const std::string juu = Make(kJuu + ".mp3", juuData);
    List({hyou});
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
        h.ui.SetText(IDC_MAIN_EXTENSION, "m" + kHyou);
        h.ui.Press(IDC_MAIN_SPLIT);
    });
    h.Run();
    const std::string ext = ".m" + kHyou;
    EXPECT_EQ(ReadFileBytes(h.File(kHyou + "-0001" + ext)), Bytes(data.begin(), data.begin() + 1000));
    EXPECT_EQ(ReadFileBytes(h.File(kHyou + "-0003" + ext)), Bytes(data.begin() + 2000, data.end()));

    List({juu});
    h.CutByTimeSteps("00:18", "00:03", "00:06");
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File(kJuu + "-0003.mp3")), Bytes(juuData.begin() + 300, juuData.begin() + 600));
}

// A listed file is never a piece's target: writing it would empty an input
// that may not have been read yet.
TEST_F(RealNames, PiecesNeverOverwriteAListedInput) {
    const Bytes a = PatternBytes(3000, 6);
    const Bytes listedPiece = PatternBytes(500, 7);
    List({Make("a.mp3", a), Make("a-0002.mp3", listedPiece)});
    const std::string oldPiece = Make("a-0003.mp3", PatternBytes(10, 8));   // not listed: overwritten
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
        h.ui.Press(IDC_MAIN_SPLIT);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "cut-fine ...");
    });
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("a-0002.mp3")), listedPiece);
    EXPECT_EQ(ReadFileBytes(h.File("a-0001.mp3")), Bytes(a.begin(), a.begin() + 1000));
    EXPECT_EQ(ReadFileBytes(oldPiece), Bytes(a.begin() + 2000, a.end()));
    // a-0002's own pieces go on with the numbers after a's (its last, empty, read used up 0004).
    EXPECT_EQ(ReadFileBytes(h.File("a-0002-0005.mp3")), listedPiece);
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(kSkipped) + "\r\n" + h.File("a-0002.mp3"));

    // Extraction and cut by time keep a listed piece too, and say so.
    List({h.File("a.mp3"), h.File("a-0001.mp3"), h.File("a-0010.mp3")});
    Make("a-0010.mp3", listedPiece);
    const Bytes first = ReadFileBytes(h.File("a-0001.mp3"));
    const std::size_t boxesBefore = h.ui.MessageBoxes().size();
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_EXTRACT); });
    h.CutByTimeSteps("00:30", "00:10", "00:20");
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("a-0001.mp3")), first);
    EXPECT_EQ(ReadFileBytes(h.File("a-0010.mp3")), listedPiece);
    const auto later = h.BoxesCaptioned("vorlix", boxesBefore);
    ASSERT_EQ(later.size(), 3u) << "one box for each operation, then the cut box";
    EXPECT_EQ(later[0].text, std::string(kSkipped) + "\r\n" + h.File("a-0001.mp3"));
    EXPECT_EQ(later[1].text, std::string(kSkipped) + "\r\n" + h.File("a-0010.mp3"));
    EXPECT_EQ(later[2].text, "cut");
}

// A name without an exact form in the code page never enters the list or a
// setting, wherever it comes from; a box names it.
TEST_F(RealNames, NamesWithoutAnAnsiFormAreRefused) {
    const std::string cafe = h.File("Caf\xC3\xA9.mp3");   // the backend marks it as having no ANSI form
    const std::string lookAlike = Make("Cafe.mp3", PatternBytes(300, 9));
    List({lookAlike});
    h.ui.MarkWithoutAnsiForm(cafe);
    h.ui.AnswerFileDialog(cafe);
    h.ui.AnswerFileDialog(cafe);
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_OUTPUT_FILE); });
    h.ui.Then([&] { h.ui.Drop({cafe}, 20, 20); });
    h.ui.Then([&] { h.ui.Drop({cafe}, 20, 300); });
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), lookAlike);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), "vorlix.mp3");
        const std::string status = h.ui.Text(IDC_MAIN_STATUS);
        h.ui.SetText(IDC_MAIN_OUTPUT, cafe);
        h.ui.Press(IDC_MAIN_JOIN);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), status) << "the join never started";
        h.ui.SetText(IDC_MAIN_OUTPUT, "out.mp3");
        h.ui.SetText(IDC_MAIN_EXTENSION, cafe);
        h.ui.Press(IDC_MAIN_SPLIT);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), status) << "nor did the split";
    });
    h.Run();
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 6u);
    for (const auto& box : boxes) EXPECT_EQ(box.text, std::string(kNoAnsiForm) + "\r\n" + cafe);
    EXPECT_EQ(ReadFileBytes(lookAlike), PatternBytes(300, 9));
    EXPECT_FALSE(FileExists(cafe));
    EXPECT_FALSE(FileExists(h.File("vorlix.mp3")));
    EXPECT_FALSE(FileExists(h.File("Cafe-0001.mp3")));
}

TEST_F(RealNames, ACommandLineWithoutAnAnsiFormIsOnlyShown) {
    h.ui.AnswerFileDialog(h.File("x.mp3"));
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run("Caf\xC3\xA9.mp3", false);
    ASSERT_FALSE(h.ui.MessageBoxes().empty());
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, std::string(kNoAnsiForm) + "\r\nCaf\xC3\xA9.mp3");
    ASSERT_EQ(h.ui.FileDialogs().size(), 1u);
    EXPECT_EQ(h.ui.FileDialogs()[0].initialFile.find("Caf"), std::string::npos)
        << "the name never becomes the dialog's start text";
}

TEST_F(RealNames, OverlongNamesAreRefusedNotCut) {
    const std::string longName = h.File(std::string(300, 'n') + ".mp3");
    const std::string cut = longName.substr(0, PathBuffer::kMaxLength);
    List({Make("a.mp3", PatternBytes(100, 1))});
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, longName);
        h.ui.Press(IDC_MAIN_JOIN);
        h.ui.Drop({longName}, 20, 20);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), h.File("a.mp3"));
    });
    h.Run();
    const auto boxes = h.BoxesCaptioned("vorlix");
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) EXPECT_EQ(box.text.rfind(std::string(kTooLong) + "\r\n", 0), 0u) << box.text;
    EXPECT_FALSE(FileExists(h.File("vorlix.mp3")));
    std::error_code error;
    EXPECT_FALSE(std::filesystem::exists(cut, error)) << "no file under the cut name";
}

}   // namespace
}   // namespace vorlix

namespace vorlix {
namespace {

// Names users have that code page 932 cannot spell; every operation works on
// them, and the list file keeps them, as UTF-8 with a byte order mark.
class NamesWithoutACodePage932Form : public ::testing::Test {
protected:
    std::string Make(const std::string& relative, const Bytes& bytes) {
        const std::string path = h.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
        return path;
    }
    // The list as the program keeps it: chosen in the file dialog, then "end".
    void ListByTheFileDialog(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            h.ui.AnswerFileDialog(path);
            h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
        }
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_END); });
        h.Run();
    }
    std::string ListFile(const std::vector<std::string>& paths) const {
        std::string text = "\xEF\xBB\xBF";
        for (const std::string& path : paths) text += path + "\r\n";
        return text;
    }

    MainDialogHarness h;
};

TEST_F(NamesWithoutACodePage932Form, SplitAndKeptInTheListOverARestart) {
    const std::string sep(1, kPathSeparator);
    const Bytes data = PatternBytes(2500, 4);
    const std::vector<std::string> names = {"Café.mp3", "Björk 〜" + sep + "a.mp3", "Ñ0.mp3",
                                            "노래.mp3", "사랑 ♪.mp3", "♥ mix 〜 live.mp3"};
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Make(name, data));
    ListByTheFileDialog(paths);
    EXPECT_EQ(h.ListFileText(), ListFile(paths));
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), paths[0] + "\r\n" + paths[1] + "\r\n" + paths[2] + "\r\n" + paths[3] +
                                                "\r\n" + paths[4] + "\r\n" + paths[5]);
    });
    h.Run();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_CLEAR); });
        ListByTheFileDialog({path});
        h.ui.Then([&] {
            h.ui.SetText(IDC_MAIN_CUT_SIZE, "1000");
            h.ui.Press(IDC_MAIN_SPLIT);
        });
        h.Run();
        const std::string stem = path.substr(0, path.size() - 4);
        EXPECT_EQ(ReadFileBytes(stem + "-0001.mp3"), Bytes(data.begin(), data.begin() + 1000));
        EXPECT_EQ(ReadFileBytes(stem + "-0003.mp3"), Bytes(data.begin() + 2000, data.end()));
    }
}

TEST_F(NamesWithoutACodePage932Form, JoinRenameLyricsAndTag) {
    const std::string sep(1, kPathSeparator);
    const Bytes a = PatternBytes(300, 1), b = PatternBytes(400, 2);
    const std::string cafe = Make("Café.mp3", a);
    const std::string cafeLookAlike = Make("Cafe.mp3", b);
    const std::string song = Make("사랑 ♪.mp3", a);
    const std::string first = Make("Björk 〜" + sep + "x.mp3", a);
    const std::string second = Make("Björk 〜" + sep + "y.mp3", b);

    ListByTheFileDialog({cafe, cafeLookAlike});
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, h.File("♥ mix 〜 live.mp3"));
        h.ui.Press(IDC_MAIN_JOIN);
    });
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("♥ mix 〜 live.mp3")), Concat({a, b}));

    h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_TAG_TITLE, "ソング");
        h.ui.Press(IDC_TAG_WRITE);
    });
    h.Run();
    const Bytes tagged = ReadFileBytes(cafe);
    ASSERT_EQ(tagged.size(), a.size() + 128);
    EXPECT_EQ(std::string(tagged.begin() + 300 + 3, tagged.begin() + 300 + 9), "\x83\x5C\x83\x93\x83\x4F");
    EXPECT_EQ(ReadFileBytes(cafeLookAlike), b);

    h.ui.Then([&] { h.ui.Press(IDC_MAIN_CLEAR); });
    ListByTheFileDialog({first, second});
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "Ü.mp3");
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.File("Björk 〜" + sep + "Ü-0000.mp3")), a);
    EXPECT_EQ(ReadFileBytes(h.File("Björk 〜" + sep + "Ü-0001.mp3")), b);

    h.ui.Then([&] { h.ui.Press(IDC_MAIN_CLEAR); });
    ListByTheFileDialog({song});
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_LYR_ID, "LYR");
        h.ui.SetText(IDC_LYR_DATA, "words");
        h.ui.Press(IDC_LYR_WRITE);
    });
    h.Run();
    EXPECT_TRUE(h.BoxesCaptioned("vorlix").empty());
    EXPECT_EQ(ReadFileBytes(h.File("사랑 ♪-old.mp3")), a);
    EXPECT_GT(ReadFileBytes(song).size(), a.size());
}

}   // namespace
}   // namespace vorlix
