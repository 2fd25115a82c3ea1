// The input list: reading and writing the list file, sorting, the piece
// extension and the cut of long texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job/input_list.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileText;

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// The records the list functions work on, fresh for each case.
InputList inputList;
JobSettings jobSettings;

void ResetProcessRecords() {
    inputList = InputList{};
    jobSettings = JobSettings{};
}

std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (int i = 0; i < inputList.count; ++i) entries.emplace_back(inputList.entries[i].view());
    return entries;
}

std::string Lines(int count, const char* ending) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "f" + std::to_string(i) + ".mp3" + ending;
    return text;
}

void SetEntries(const std::vector<std::string>& texts) {
    inputList.count = static_cast<int>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) inputList.entries[i].Assign(texts[i]);
}

class InputListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessRecords();
        listPath.Assign(dir.File("vorlix.ini"));
    }
    TempDir dir;
    PathBuffer listPath;
};

TEST_F(InputListTest, LoadingSetsTheDefaults) {
    jobSettings.startPosition = 17;
    LoadInputList(listPath, inputList, jobSettings);   // no list file
    EXPECT_EQ(inputList.count, 0);
    EXPECT_EQ(jobSettings.outputPath.view(), "vorlix.mp3");
    EXPECT_STREQ(jobSettings.pieceExtension, "mp3");
    EXPECT_EQ(jobSettings.cutSize, 1000000);
    EXPECT_EQ(jobSettings.startPosition, 17);   // not a default that loading sets
}

TEST_F(InputListTest, ListFileForms) {
    // A line holds at most a path buffer's length; the names below are shorter.
    const std::string x259(PathBuffer::kMaxLength, 'x');
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> entries;
    } cases[] = {
        {"empty file", "", {}},
        {"second line empty", "a.mp3\r\n\r\nc.mp3\r\n", {"a.mp3"}},
        {"first line empty", "\r\na.mp3\r\n", {}},
        {"no last line end", "a.mp3\r\nb.mp3", {"a.mp3", "b.mp3"}},
        {"bare line feeds", "a.mp3\nb.mp3\n", {"a.mp3", "b.mp3"}},
        {"a lone CR stays in the entry", "a\r.mp3\r\n", {"a\r.mp3"}},
        {"code page 932 read as UTF-8", "C:\\\x83\x5c\x83\x93\x83\x4f.mp3\r\n", {"C:\\ソング.mp3"}},
        {"a code of no character", "\x85\x40.mp3\r\n", {"\uFFFD.mp3"}},
        {"UTF-8 after a byte order mark", kUtf8Bom + "Café.mp3\r\nソ.mp3\r\n", {"Café.mp3", "ソ.mp3"}},
        {"a byte order mark alone", kUtf8Bom + "\r\na.mp3\r\n", {}},
        {"a mark after the first line is text", "a.mp3\r\n" + kUtf8Bom + ".mp3\r\n", {"a.mp3", "\uFFFD\uFF7F.mp3"}},
        {"a full line", x259 + "\r\nb\r\n", {x259, "b"}},
        // The character after a full line is dropped; the next read meets the line feed.
        {"one character more", x259 + "Y\r\nb\r\n", {x259}},
        {"three characters more", x259 + "YZZ\r\nb\r\n", {x259, "ZZ", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessRecords();
        WriteFileText(listPath.c_str(), c.file);
        LoadInputList(listPath, inputList, jobSettings);
        EXPECT_EQ(Entries(), c.entries);
    }
}

TEST_F(InputListTest, FortyFiveLinesGiveFortyEntriesAndWriteBackForty) {
    WriteFileText(listPath.c_str(), Lines(45, "\r\n"));
    LoadInputList(listPath, inputList, jobSettings);
    EXPECT_EQ(inputList.count, 40);
    EXPECT_EQ(inputList.entries[39].view(), "f39.mp3");
    SaveInputList(listPath, inputList, inputList.count);
    const auto bytes = ReadFileBytes(listPath.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Lines(40, "\r\n"));
}

TEST_F(InputListTest, BareLineFeedsAreWrittenBackWithCrLf) {
    WriteFileText(listPath.c_str(), Lines(3, "\n"));
    LoadInputList(listPath, inputList, jobSettings);
    SaveInputList(listPath, inputList, inputList.count);
    const auto bytes = ReadFileBytes(listPath.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Lines(3, "\r\n"));
}

TEST_F(InputListTest, SavingStopsAtTheCountOrAnEmptyEntry) {
    SetEntries({"a", "b", "", "d"});
    SaveInputList(listPath, inputList, 4);
    auto bytes = ReadFileBytes(listPath.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\r\nb\r\n");
    SaveInputList(listPath, inputList, 1);
    bytes = ReadFileBytes(listPath.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\r\n");
    SaveInputList(listPath, inputList, 0);
    EXPECT_TRUE(testing::FileExists(listPath.c_str()));
    EXPECT_TRUE(ReadFileBytes(listPath.c_str()).empty());
}

TEST_F(InputListTest, AListFileThatCannotBeWrittenIsLeftAlone) {
    PathBuffer folderPath;
    folderPath.Assign(dir.path().string());   // a folder cannot be opened as a file
    SetEntries({"a"});
    SaveInputList(folderPath, inputList, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

// Names users have that code page 932 cannot spell: Western letters, Korean
// titles, symbols, and U+301C WAVE DASH, which has a best-fit form only.
const std::vector<std::string> kNamesWithoutAForm = {
    "Café.mp3", "Björk 〜", "Ñ0.mp3", "노래.mp3", "사랑 ♪.mp3", "♥ mix 〜 live.mp3",
};

TEST_F(InputListTest, NamesWithoutACodePage932FormMakeAUtf8ListFile) {
    for (const std::string& name : kNamesWithoutAForm) {
        SCOPED_TRACE(name);
        ResetProcessRecords();
        SetEntries({"C:\\ソング\\a.mp3", "C:\\" + name + "\\b.mp3", name});
        SaveInputList(listPath, inputList, inputList.count);
        const auto bytes = ReadFileBytes(listPath.c_str());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  kUtf8Bom + "C:\\ソング\\a.mp3\r\nC:\\" + name + "\\b.mp3\r\n" + name + "\r\n");
        const std::vector<std::string> saved = Entries();
        ResetProcessRecords();
        LoadInputList(listPath, inputList, jobSettings);
        EXPECT_EQ(Entries(), saved);
    }
}

// The list file of names that code page 932 spells is what the window program
// has always written: the names' code page 932 bytes, no mark.
TEST_F(InputListTest, NamesOfCodePage932MakeTheListFileOfBefore) {
    SetEntries({"C:\\ソング\\表.mp3", "～ ｶﾅ ♪.mp3", "a.mp3"});
    SaveInputList(listPath, inputList, inputList.count);
    const auto bytes = ReadFileBytes(listPath.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "C:\\\x83\x5C\x83\x93\x83\x4F\\\x95\x5C.mp3\r\n\x81\x60 \xB6\xC5 \x81\xF4.mp3\r\na.mp3\r\n");
    const std::vector<std::string> saved = Entries();
    ResetProcessRecords();
    LoadInputList(listPath, inputList, jobSettings);
    EXPECT_EQ(Entries(), saved);
}

// A whole name of the longest a path buffer holds is one line, in either form.
TEST_F(InputListTest, AFullBufferNameIsOneLine) {
    for (const char* unit : {"x", "é"}) {
        SCOPED_TRACE(unit);
        std::string name;
        while (name.size() + std::string(unit).size() <= PathBuffer::kMaxLength) name += unit;
        ResetProcessRecords();
        SetEntries({name, "b"});
        SaveInputList(listPath, inputList, inputList.count);
        ResetProcessRecords();
        LoadInputList(listPath, inputList, jobSettings);
        EXPECT_EQ(Entries(), (std::vector<std::string>{name, "b"}));
    }
}

TEST_F(InputListTest, SortingGivesTheByteOrderOfTheCodePage932Forms) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {"none", {}, {}},
        {"one", {"b"}, {"b"}},
        {"three", {"2.mp3", "1.mp3", "3.mp3"}, {"1.mp3", "2.mp3", "3.mp3"}},
        {"upper case first", {"b", "a", "B", "A"}, {"A", "B", "a", "b"}},
        {"prefix first", {"ab", "a", "abc"}, {"a", "ab", "abc"}},
        // あ is 82 A0, U+3000 81 40, U+F8F3 the single byte FF, ｱ B1.
        {"lead bytes after ASCII",
         {"あ.mp3", "~.mp3", "\uF8F3", "z.mp3", "\u3000", "ｱ"},
         {"z.mp3", "~.mp3", "\u3000", "あ.mp3", "ｱ", "\uF8F3"}},
        {"equal texts", {"b", "a", "b", "a"}, {"a", "a", "b", "b"}},
        // Names without a form after all others, in the order of their UTF-16
        // texts: 𝄞 (D834 DD1E) before ﬀ (FB00), though its code point is greater.
        {"without a form last",
         {"노래.mp3", "b.mp3", "Café.mp3", "ソング.mp3", "♥ mix 〜 live.mp3", "A.mp3", "Björk 〜", "사랑 ♪.mp3",
          "Ñ0.mp3", "ﬀ", "𝄞"},
         {"A.mp3", "b.mp3", "ソング.mp3", "Björk 〜", "Café.mp3", "Ñ0.mp3", "♥ mix 〜 live.mp3", "노래.mp3",
          "사랑 ♪.mp3", "𝄞", "ﬀ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEntries(c.before);
        SortInputList(inputList, 0, inputList.count - 1);
        EXPECT_EQ(Entries(), c.after);
    }
}

TEST_F(InputListTest, SortingFortyEntriesMatchesAByteOrderSortOfTheForms) {
    // Each character with its code page 932 bytes: ソ (83 5C) and ～ (81 60)
    // order differently in UTF-8 (E3 82 BD, EF BD 9E).
    const std::pair<const char*, const char*> alphabet[] = {{"a", "a"}, {"B", "B"}, {"ソ", "\x83\x5C"}, {"～", "\x81\x60"}};
    std::vector<std::pair<std::string, std::string>> forms;   // code page 932 bytes, name
    std::uint32_t seed = 7;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::pair<std::string, std::string> form;
        for (int k = 0; k < 1 + static_cast<int>(seed % 4); ++k) {
            const auto& [name, bytes] = alphabet[(seed >> (8 + k)) % 4];
            form.first += bytes;
            form.second += name;
        }
        forms.push_back(form);
    }
    std::vector<std::string> texts;
    for (const auto& form : forms) texts.push_back(form.second);
    SetEntries(texts);
    SortInputList(inputList, 0, 39);
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    std::vector<std::string> expected;
    for (const auto& form : forms) expected.push_back(form.second);
    EXPECT_EQ(Entries(), expected);
}

TEST_F(InputListTest, SortingTouchesOnlyItsRange) {
    SetEntries({"d", "c", "b", "a"});
    SortInputList(inputList, 1, 2);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "b", "c", "a"}));
    SortInputList(inputList, 2, 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "b", "c", "a"}));
}

// Seven bytes of the code page 932 form, as the field held them when texts
// were code page 932 inside; a text without that form counts its UTF-8 bytes.
TEST(PieceExtension, HeldToSevenBytesOfItsCodePage932Form) {
    struct Case {
        const char* name;
        std::string field;
        std::string stored;
    } cases[] = {
        {"short", "mp3", "mp3"},
        {"seven", "abcdefg", "abcdefg"},
        {"eight", "abcdefgh", "abcdefg"},
        {"a double-byte character past the seventh byte", "abcdef\u3042", "abcdef"},
        {"a double-byte character ends at the sixth byte", "abcd\u3042xyz", "abcd\u3042x"},
        {"double-byte characters: three of them", "\u3042\u3042\u3042\u3042", "\u3042\u3042\u3042"},
        {"half-width katakana are one byte", "\uff71\uff72\uff73", "\uff71\uff72\uff73"},
        {"without a code page 932 form: UTF-8 bytes", "abcde\u00e9xy", "abcde\u00e9"},
        {"without a form, a character past the seventh byte", "abcdef\u00e9", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings settings;
        std::fill(std::begin(settings.pieceExtension), std::end(settings.pieceExtension), 'q');
        SetPieceExtension(settings, c.field);
        EXPECT_EQ(std::string(settings.pieceExtension), c.stored);
    }
}

}   // namespace
}   // namespace vorlix
