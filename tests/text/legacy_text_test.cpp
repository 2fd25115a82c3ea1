// The rule that tells legacy texts apart, measured on real names in each
// encoding, and the vote of a tag's texts.
#include "text/legacy_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "text/cp932_text.h"
#include "text/legacy_names.h"

namespace vorlix {
namespace {

using testing::kEuropeanNames;
using testing::kGbkNames;
using testing::kJapaneseNames;

// UTF-8 text as CP1252 bytes (Latin-1 where it agrees); every test name has a form.
std::string Cp1252(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextUtf8Character(utf8, at).value_or(U'?');
        // Below U+0100 the character number is the Latin-1 byte itself, so é (U+00E9) becomes E9
        // without a look at the table.
        if (c < 0x100) {
            out += static_cast<char>(c);
            continue;
        }
        // The characters CP1252 puts at 0x80-0x9F.
        static const std::map<char32_t, char> high = {
            {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'},
            {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'},
            {0x2039, '\x8B'}, {0x0152, '\x8C'}, {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'},
            {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
            {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'}, {0x0153, '\x9C'},
            {0x017E, '\x9E'}, {0x0178, '\x9F'},
        };
        const auto found = high.find(c);
        // EXPECT, not ASSERT: a fatal assertion returns without a value and cannot stand in a
        // function that returns a string. The '?' below lets the loop finish after the failure is
        // noted.
        EXPECT_NE(found, high.end()) << "no CP1252 form in " << utf8;
        out += found == high.end() ? '?' : found->second;
    }
    return out;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        // The cast matters where char is signed: E9 would be negative there and pass as below
        // 0x80. An empty text counts as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Between counts, texts equals right + undecided + wrong, and wrongOnes has one entry for each
// wrong text.
struct Tally {
    int texts = 0, right = 0, undecided = 0, wrong = 0;
    std::vector<std::string> wrongOnes;
};

void Count(Tally& tally, std::string_view name, bool right, LegacyReading reading) {
    ++tally.texts;
    // Callers ask for one encoding, so an unaccented name, read as Ascii, comes in with right
    // false. It is still counted right, provided the name itself holds no byte above 7F.
    if (right || (reading == LegacyReading::Ascii && IsAscii(name))) {
        ++tally.right;
    } else if (reading == LegacyReading::Undecided) {
        ++tally.undecided;
    } else {
        ++tally.wrong;
        // The Chinese checks at the end of the test search for this " as " plus reading name, so
        // the wording here and there must stay the same.
        tally.wrongOnes.push_back(std::string(name) + " as " + LegacyReadingName(reading));
    }
}

std::string Figures(const char* name, const Tally& t) {
    char line[160];
    std::snprintf(line, sizeof line, "%-28s texts %3d  right %3d  undecided %3d  wrong %3d", name, t.texts, t.right,
                  t.undecided, t.wrong);
    return line;
}

// Each text alone, the rule's figures per class. The thresholds are what
// the rule promises: no European or UTF-8 text is read as anything else,
// every Japanese text with evidence is read right, no Chinese text is taken
// for Japanese or UTF-8.
TEST(LegacyText, TellsRealNamesApartInEachEncoding) {
    Tally japanese, hardJapanese, european, utf8, gbk;
    for (const auto& name : kJapaneseNames) {
        const Cp932Encoding bytes = Utf8ToCp932(name.utf8);
        ASSERT_TRUE(bytes.Ok()) << name.utf8;
        const LegacyVerdict v = JudgeLegacyText(bytes.bytes);
        // The reading alone is not enough: the bytes must also convert back to the very name they
        // were made from.
        const bool right = v.reading == LegacyReading::Cp932 && LegacyToUtf8(bytes.bytes, v.reading) == name.utf8;
        Count(name.hard ? hardJapanese : japanese, name.utf8, right, v.reading);
    }
    for (const std::string_view name : kEuropeanNames) {
        const std::string bytes = Cp1252(name);
        const LegacyVerdict v = JudgeLegacyText(bytes);
        // Both Latin readings count, since the rule picks Cp1252 as soon as a byte 80-9F occurs:
        // Don’t holds 92, while Café has E9 alone and stays Latin1.
        const bool right = (v.reading == LegacyReading::Latin1 || v.reading == LegacyReading::Cp1252) &&
                           LegacyToUtf8(bytes, v.reading) == name;
        Count(european, name, right, v.reading);
    }
    const auto utf8Case = [&](std::string_view name) {
        // An ASCII name has the same bytes in UTF-8 and would be judged Ascii, which says nothing
        // about telling UTF-8 apart.
        if (IsAscii(name)) return;
        const LegacyVerdict v = JudgeLegacyText(name);
        Count(utf8, name, v.reading == LegacyReading::Utf8 && LegacyToUtf8(name, v.reading) == name, v.reading);
    };
    for (const std::string_view name : kEuropeanNames) utf8Case(name);
    for (const auto& name : kJapaneseNames) utf8Case(name.utf8);
    for (const auto& name : kGbkNames) {
        if (IsAscii(name.gbk)) continue;
        const LegacyVerdict v = JudgeLegacyText(name.gbk);
        Count(gbk, name.utf8, v.reading == LegacyReading::Undecided && false, v.reading);
        // Count has just filed this text under undecided. Moving it to right keeps the sum of the
        // tally equal to texts.
        if (v.reading == LegacyReading::Undecided) {
            --gbk.undecided;
            ++gbk.right;   // neither Latin nor Japanese: undecided is the right answer
        }
    }
    // Printed ahead of the expectations, so the figures can be read beside any that fail.
    std::printf("%s\n%s\n%s\n%s\n%s\n", Figures("Japanese (code page 932)", japanese).c_str(),
                Figures("Japanese, kanji beside Latin", hardJapanese).c_str(),
                Figures("European (Latin-1, CP1252)", european).c_str(), Figures("UTF-8 declared Latin-1", utf8).c_str(),
                Figures("Chinese (GBK)", gbk).c_str());
    const auto list = [](const Tally& t) {
        std::string all;
        for (const std::string& one : t.wrongOnes) all += one + "; ";
        return all;
    };
    EXPECT_EQ(japanese.right, japanese.texts) << list(japanese);
    // Hard names may stay undecided, but may not be read as another encoding.
    EXPECT_EQ(hardJapanese.wrong, 0) << list(hardJapanese);
    EXPECT_EQ(european.wrong, 0) << list(european);
    EXPECT_EQ(european.undecided, 0);
    EXPECT_EQ(utf8.right, utf8.texts) << list(utf8);
    // A Chinese name read as Latin is counted wrong in the figures but does not fail the test.
    for (const std::string& one : gbk.wrongOnes) {
        EXPECT_EQ(one.find(" as cp932"), std::string::npos) << one;
        EXPECT_EQ(one.find(" as utf8"), std::string::npos) << one;
    }
}

std::vector<LegacyReading> Readings(const std::vector<std::string>& texts, LegacyAssumption assumption) {
    // The views point into texts, which outlives the call. Readings come back in the order of the
    // texts.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<LegacyReading> readings;
    for (const LegacyVerdict& v : ReadLegacyTexts(views, assumption)) readings.push_back(v.reading);
    return readings;
}

// Ok() is not looked at: a character without a code would cut the text short there, so pass
// characters of code page 932.
std::string Sjis(std::string_view utf8) { return Utf8ToCp932(utf8).bytes; }

TEST(LegacyText, TheTextsOfATagVote) {
    using R = LegacyReading;
    // Each case is one tag, with a reading per text in the same order. Love愛 ends in 88 A4: valid
    // code page 932, but a lone kanji after a letter, so weak. Strong kana beside it turn it to
    // Cp932. With Motörhead also present (F6 72 is a user-defined code, so strongly Latin) both
    // sides have a strong text, and no vote is taken.
    const struct {
        const char* name;
        std::vector<std::string> texts;
        std::vector<R> readings;
    } cases[] = {
        // 愛 beside a letter is no evidence alone; the title's kana are.
        {"a weak Japanese text joins its tag", {Sjis("Love愛"), Sjis("宇多田ヒカル")}, {R::Cp932, R::Cp932}},
        {"alone it stays undecided", {Sjis("Love愛")}, {R::Undecided}},
        {"a European tag keeps its weak texts Latin", {Cp1252("Les Misérables"), Cp1252("Café")}, {R::Latin1, R::Latin1}},
        {"strong texts that disagree keep their own readings",
         {Sjis("浜崎あゆみ"), Cp1252("Motörhead"), Sjis("Love愛")}, {R::Cp932, R::Latin1, R::Undecided}},
        {"ASCII stays ASCII", {"Lemon", Sjis("米津玄師")}, {R::Ascii, R::Cp932}},
        {"UTF-8 beside code page 932", {"Café", Sjis("椎名林檎")}, {R::Utf8, R::Cp932}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as all cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Readings(c.texts, LegacyAssumption::Auto), c.readings);
    }
}

TEST(LegacyText, AnAssumptionReadsEveryTextSoWhereItCan) {
    using R = LegacyReading;
    const std::vector<std::string> texts{Sjis("タイトル"), Cp1252("Don’t"), "Caf\xC3\xA9", "plain", "Caf\xE9"};
    // No vote here, each text is tried alone. Don’t holds 92 74, a kanji code, and C3 A9 are two
    // half-width katakana, so both fit. The last text ends in E9, a lead byte without its trail,
    // and falls to Undecided.
    EXPECT_EQ(Readings(texts, LegacyAssumption::Cp932), (std::vector<R>{R::Cp932, R::Cp932, R::Cp932, R::Ascii, R::Undecided}));
    // Every byte has a Latin form, so nothing is refused. The bytes 83 of タイトル and 92 of Don’t
    // make those two Cp1252.
    EXPECT_EQ(Readings(texts, LegacyAssumption::Latin1), (std::vector<R>{R::Cp1252, R::Cp1252, R::Latin1, R::Ascii, R::Latin1}));
    // 83, 92 and a final E9 do not make whole UTF-8 sequences. The plain text stays Ascii under
    // each assumption, as ASCII is settled before the assumption is tried.
    EXPECT_EQ(Readings(texts, LegacyAssumption::Utf8), (std::vector<R>{R::Undecided, R::Undecided, R::Utf8, R::Ascii, R::Undecided}));
}

TEST(LegacyText, ConvertsByTheReading) {
    EXPECT_EQ(LegacyToUtf8(Sjis("タイトル"), LegacyReading::Cp932), "タイトル");
    EXPECT_EQ(LegacyToUtf8("\x93Hi\x94", LegacyReading::Cp1252), "“Hi”");
    EXPECT_EQ(LegacyToUtf8("\x81", LegacyReading::Latin1), "\u0081");   // CP1252 leaves it a C1 control
    EXPECT_EQ(LegacyToUtf8("\xE9", LegacyReading::Cp932), std::nullopt);   // a lead byte alone
    // The table itself has a character for F040, U+E000, but the reading refuses the private use
    // range U+E000-U+F8FF.
    EXPECT_EQ(LegacyToUtf8("\xF0\x40", LegacyReading::Cp932), std::nullopt);   // user-defined
    // A sequence cut short gives no text at all, not a replacement character.
    EXPECT_EQ(LegacyToUtf8("\xC3", LegacyReading::Utf8), std::nullopt);
}

}   // namespace
}   // namespace vorlix
