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
    const std::string x259(259, 'x');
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
        {"Shift-JIS bytes kept", "C:\\\x83\x5c\x83\x93\x83\x4f.mp3\r\n", {"C:\\\x83\x5c\x83\x93\x83\x4f.mp3"}},
        {"259 characters", x259 + "\r\nb\r\n", {x259, "b"}},
        // The 260th character is dropped; the next read meets the line feed.
        {"260 characters", x259 + "Y\r\nb\r\n", {x259}},
        {"262 characters", x259 + "YZZ\r\nb\r\n", {x259, "ZZ", "b"}},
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

TEST_F(InputListTest, SortingGivesPlainByteOrder) {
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
        {"lead bytes after ASCII",
         {"\x82\xa0.mp3", "~.mp3", "\xff", "z.mp3", "\x81\x40"},
         {"z.mp3", "~.mp3", "\x81\x40", "\x82\xa0.mp3", "\xff"}},
        {"equal texts", {"b", "a", "b", "a"}, {"a", "a", "b", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEntries(c.before);
        SortInputList(inputList, 0, inputList.count - 1);
        EXPECT_EQ(Entries(), c.after);
    }
}

TEST_F(InputListTest, SortingFortyEntriesMatchesAByteOrderSort) {
    std::vector<std::string> texts;
    std::uint32_t seed = 7;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string text;
        for (int k = 0; k < 1 + static_cast<int>(seed % 4); ++k)
            text.push_back(static_cast<char>("aB\x82~"[(seed >> (8 + k)) % 4]));
        texts.push_back(text);
    }
    SetEntries(texts);
    SortInputList(inputList, 0, 39);
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    EXPECT_EQ(Entries(), expected);
}

TEST_F(InputListTest, SortingTouchesOnlyItsRange) {
    SetEntries({"d", "c", "b", "a"});
    SortInputList(inputList, 1, 2);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "b", "c", "a"}));
    SortInputList(inputList, 2, 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST(PieceExtension, HeldToSevenBytesWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        std::string field;
        std::string stored;
    } cases[] = {
        {"short", "mp3", "mp3"},
        {"seven", "abcdefg", "abcdefg"},
        {"eight", "abcdefgh", "abcdefg"},
        {"lead byte seventh", "abcdef\u3042", "abcdef"},
        {"three-byte character ends at seven", "abcd\u3042xyz", "abcd\u3042"},
        {"two-byte character ends at seven", "abcde\u00e9xy", "abcde\u00e9"},
        {"all three-byte", "\u3042\u3042\u3042\u3042", "\u3042\u3042"},
        {"half-width katakana are three bytes", "\uff71\uff72\uff73", "\uff71\uff72"},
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
