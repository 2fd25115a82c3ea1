/*
 * Checks how a genre list in a text file becomes a table of numbered names, and how a name is
 * looked up in that table. Most tests go the same way: LoadFrom writes the given bytes to a file
 * and loads them into a new table, so no case sees the entries of another, and the test then reads
 * entries, counts the named ones or searches by text. Expected names are code page 932 bytes,
 * whatever the encoding of the list. The last test loads the shipped list instead and ties its
 * names to their numbers.
 */
#include "id3/genre_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::TempDir;
using testing::WriteFileText;

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// Loads the given file content into a fresh table.
GenreTable LoadFrom(std::string_view content) {
    // The file is needed only while Load runs; the table is returned by value and is used after
    // the folder object has gone out of scope.
    TempDir dir;
    const std::string path = dir.File("genre.ini");
    WriteFileText(path, content);
    GenreTable table;
    table.Load(path.c_str());
    return table;
}

// An entry counts as named when its first byte is not zero. Unlike a look at one entry, the count
// also shows a name that landed under a wrong number.
int NamedEntries(const GenreTable& table) {
    int named = 0;
    for (int i = 0; i < GenreTable::kEntries; ++i) named += table.Entry(i)[0] != '\0';
    return named;
}

TEST(GenreTableLoad, LinesThatNameAnEntry) {
    const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // 24 ASCII bytes, then a double-byte character (code page 932) across bytes 24 and 25.
    const std::string straddling = std::string(24, 'n') + "\x83\x41" + "zz";
    // 13 ア (83 41): 26 bytes, of which 25 are kept.
    std::string aa13;
    // Thirteen pairs cut to 25 bytes leave twelve whole characters and a lone 83. In UTF-8 the
    // same name has 39 bytes, and cutting that to 25 would leave only eight whole characters, so
    // the expected value also fixes the order: convert first, then cut.
    std::string aaCut;
    for (int i = 0; i < 13; ++i) aa13 += "ア", aaCut += "\x83\x41";
    aaCut.resize(25);
    // Where a line must have no effect on an entry, an earlier line names that entry first: after
    // "12 Rock", the name that cannot be converted has to leave Rock there and not an empty text.
    const struct {
        const char* name;
        std::string content;
        int number;
        std::string expected;
    } cases[] = {
        {"digits, space, name", "12 Rock\n", 12, "Rock"},
        {"leading zeros", "007 Seven\n", 7, "Seven"},
        {"two spaces: the name begins with one", "12  Rock\n", 12, " Rock"},
        {"inner and trailing spaces stay", "3 Drum & Bass  \n", 3, "Drum & Bass  "},
        {"a number and a space alone empties the entry again", "12 Rock\n12 \n", 12, ""},
        {"characters after the digits are ignored", "12abc Rock\n", 12, "Rock"},
        {"the later of two lines wins", "5 First\n5 Second\n", 5, "Second"},
        {"entry 255 is loaded", "255 Last\n", 255, "Last"},
        {"entry 0", "0 Blues\n", 0, "Blues"},
        {"a last line without a line feed", "1 A\n12 Rock", 12, "Rock"},
        {"carriage return before the line feed dropped", "12 Rock\r\n", 12, "Rock"},
        {"a 30-byte name is cut to 25 bytes", "9 " + name30 + "\n", 9, name30.substr(0, 25)},
        {"a straddling double-byte character loses its second byte", "9 " + straddling + "\n", 9,
         straddling.substr(0, 25)},
        {"comments and blank lines around", "# genres\n\n; x\n12 Rock\n\n", 12, "Rock"},
        {"code page 932 as it is", "12 \x83\x8D\x83\x62\x83\x4E\n", 12, "\x83\x8D\x83\x62\x83\x4E"},
        {"UTF-8 after a byte order mark", kUtf8Bom + "12 ロック\n", 12, "\x83\x8D\x83\x62\x83\x4E"},
        {"a UTF-8 name is cut by its code page 932 bytes", kUtf8Bom + "9 " + aa13 + "\n", 9, aaCut},
        {"a UTF-8 name without a code page 932 form names nothing", kUtf8Bom + "12 Rock\n12 Café\n", 12, "Rock"},
        {"a mark after the start is text", "1 A\n" + kUtf8Bom + "12 Rock\n", 12, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GenreTable table = LoadFrom(c.content);
        EXPECT_EQ(std::string(table.Entry(c.number)), c.expected);
        EXPECT_LE(std::strlen(table.Entry(c.number)), 25u);
    }
}

TEST(GenreTableLoad, LinesThatChangeNothing) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"number 256", "256 Big\n"},
        {"a number far beyond 255", "99999999999999999999 Huge\n"},
        {"leading space", " 12 Rock\n"},
        {"leading letter", "x12 Rock\n"},
        {"leading sign", "-1 Minus\n"},
        {"no space", "12Rock\n"},
        {"no space, digits only", "12\n"},
        {"a comment line holding a definition", "# 12 Rock\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole table is counted, not just the number in the line: 256 wrapped to a byte, for
        // example, would turn up as entry 0.
        EXPECT_EQ(NamedEntries(LoadFrom(c.content)), 0);
    }
}

TEST(GenreTableLoad, MissingFileLeavesEveryEntryEmpty) {
    TempDir dir;
    GenreTable table;
    table.Load(dir.File("no-such.ini").c_str());
    EXPECT_EQ(NamedEntries(table), 0);
}

TEST(GenreTableLoad, LongLinesAreTakenInPiecesOf259Characters) {
    // The first 259 characters form one line; the rest is read as a line of its own.
    const std::string content = "1 " + std::string(257, 'a') + "7 Seven\n" + "2 " + std::string(300, 'b') + "\n";
    // The line for entry 1 has 2 + 257 = 259 characters before the 7, so the piece ends there and
    // the 7 begins the next line.
    const GenreTable table = LoadFrom(content);
    EXPECT_EQ(std::string(table.Entry(1)), std::string(25, 'a'));
    EXPECT_EQ(std::string(table.Entry(7)), "Seven");
    EXPECT_EQ(std::string(table.Entry(2)), std::string(25, 'b'));
    // After "2 " and 257 letters, 43 letters are left over. That piece does not begin with a digit
    // and names nothing, so the count is three and not four.
    EXPECT_EQ(NamedEntries(table), 3);
}

TEST(GenreTableLoad, CarriageReturnLineFeedGivesTheSameTableAsLineFeed) {
    const std::string lines[] = {"0 Blues", "12 Rock", "13  Pop ", "007 Seven", "255 Last", "# note", "", "40 X"};
    std::string lf;
    std::string crlf;
    for (const auto& line : lines) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    const GenreTable a = LoadFrom(lf);
    const GenreTable b = LoadFrom(crlf);
    // Compares the whole storage, including the bytes behind each name's terminating zero, so a
    // carriage return left there would show up too.
    EXPECT_EQ(std::memcmp(a.names, b.names, sizeof a.names), 0);
    // Six of the eight lines name an entry. The count keeps two empty tables from passing as
    // equal.
    EXPECT_EQ(NamedEntries(a), 6);
}

TEST(GenreTableFind, FirstEntryThatBeginsWithTheText) {
    const GenreTable table =
        LoadFrom("17 Rock\n40 Rock\n52 Electronic\n159 Electro\n200 Samba\n253 Near\n254 Last\n255 Hidden\n");
    // 254 stands for two results: the name was found in entry 254, or nothing matched. The number
    // alone does not tell them apart.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"Rock", 17},      // held in 17 and 40
        {"Ro", 17},        // a beginning is enough
        {"Rocks", 254},    // a shorter name does not match
        {"Jazz", 254},     // nothing matches
        {"", 0},           // empty text: entry 0 at once
        {"Electro", 52},   // an earlier name that begins with it wins
        {"Samba", 200},
        {"Near", 253},
        {"Last", 254},     // found in 254
        {"Hidden", 254},   // entry 255 is never found
        {"A text far longer than any genre name can ever be", 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(table.FindByName(c.text), c.expected);
    }
}

TEST(GenreTableShipped, NamesZeroTo191AndEachIsFoundAtItsNumber) {
    GenreTable table;
    table.Load((std::string(VORLIX_SOURCE_DIR) + "/res/genre.ini").c_str());
    EXPECT_STREQ(table.Entry(0), "Blues");
    EXPECT_STREQ(table.Entry(17), "Rock");
    EXPECT_STREQ(table.Entry(191), "Psybient");
    for (int i = 0; i < GenreTable::kEntries; ++i) {
        SCOPED_TRACE(i);
        // Holds both ways: 0 to 191 must be named and 192 to 255 empty, so a genre added to the
        // shipped list needs this bound raised.
        EXPECT_EQ(table.Entry(i)[0] != '\0', i <= 191);
        // "Electro" (159) is the beginning of the earlier "Electronic" (52).
        if (i <= 191) {
            // A new name comes back to its own number only if no earlier name begins with it;
            // otherwise it needs an exception like the one for 159.
            EXPECT_EQ(table.FindByName(table.Entry(i)), i == 159 ? 52 : i);
        }
    }
}

}   // namespace
}   // namespace vorlix
