// The CUE sheet parser: its encodings, its values, and every sheet it refuses.
#include <gtest/gtest.h>

#include <string>

#include "format/cue_sheet.h"
#include "format_bytes.h"

namespace vorlix::format {
namespace {

using testing::Bytes;
using testing::BytesOf;

CueReading Parse(const std::string& text) { return ParseCueSheet(BytesOf(text)); }

// The same sheet, "序曲" by "山田" on "アルバム", in each encoding a sheet comes in.
TEST(CueSheetEncoding, ReadsUtf8WithAndWithoutAMarkAndCodePage932Alike) {
    const std::string utf8 = "TITLE \"アルバム\"\r\nPERFORMER 山田\r\nFILE \"a.mp3\" MP3\r\n"
                             "  TRACK 01 AUDIO\r\n    TITLE \"序曲\"\r\n    INDEX 01 00:00:00\r\n";
    // 表 (95 5C) and ソ (83 5C) end in the byte of '\': read by characters, they stay whole.
    const std::string cp932 =
        "TITLE \"\x83\x41\x83\x8b\x83\x6f\x83\x80\"\nPERFORMER \x8e\x52\x93\x63\n"
        "FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"\x8f\x98\x8b\xc8\x95\x5c\x83\x5c\"\nINDEX 01 00:00:00\n";
    const struct {
        const char* name;
        std::string bytes;
        CueEncoding encoding;
        std::string trackTitle;
    } cases[] = {
        {"UTF-8 with a byte order mark, CR LF", "\xEF\xBB\xBF" + utf8, CueEncoding::Utf8WithBom, "序曲"},
        {"UTF-8 without a mark, CR LF", utf8, CueEncoding::Utf8, "序曲"},
        {"code page 932, LF", cp932, CueEncoding::Cp932, "序曲表ソ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CueReading reading = Parse(c.bytes);
        ASSERT_FALSE(reading.error) << reading.error->Text();
        EXPECT_EQ(reading.sheet.encoding, c.encoding);
        EXPECT_TRUE(reading.sheet.exactText);
        EXPECT_EQ(reading.sheet.title, "アルバム");
        EXPECT_EQ(reading.sheet.performer, "山田");
        ASSERT_EQ(reading.sheet.tracks.size(), 1u);
        EXPECT_EQ(reading.sheet.tracks[0].title, c.trackTitle);
    }
}

TEST(CueSheetEncoding, KeepsASheetWithAMarkUtf8AndShowsItsStrayBytesAsReplacements) {
    // The byte order mark says UTF-8: one stray byte does not make the sheet code page 932.
    const CueReading reading = Parse("\xEF\xBB\xBFTITLE \"序\x8f曲\"\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n");
    ASSERT_FALSE(reading.error);
    EXPECT_EQ(reading.sheet.encoding, CueEncoding::Utf8WithBom);
    EXPECT_FALSE(reading.sheet.exactText);
    EXPECT_EQ(reading.sheet.title, "序\uFFFD曲");
}

TEST(CueSheetEncoding, ReadsBytesThatAreNoUtf8AsCodePage932) {
    // 8F 98 is 序 in code page 932, and no UTF-8 at all.
    const CueReading reading = Parse("TITLE \x8f\x98\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n");
    ASSERT_FALSE(reading.error);
    EXPECT_EQ(reading.sheet.encoding, CueEncoding::Cp932);
    EXPECT_EQ(reading.sheet.title, "序");
}

TEST(CueSheetValues, GivesTheAlbumTheFileAndEachTrackFromItsIndex01) {
    const CueReading reading = Parse(
        "REM GENRE \"J-Pop\"\r\n"
        "REM DATE 1999\r\n"
        "REM COMMENT \"ignored\"\r\n"
        "CATALOG 0000000000000\r\n"
        "performer \"Artist\"\r\n"
        "Title \"Album\"\r\n"
        "FILE \"the album.mp3\" MP3\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    TITLE \"One\"\r\n"
        "    INDEX 01 00:00:32\r\n"
        "  TRACK 02 AUDIO\r\n"
        "    TITLE \"Two\"\r\n"
        "    PERFORMER \"Guest\"\r\n"
        "    FLAGS DCP\r\n"
        "    INDEX 00 03:08:00\r\n"
        "    index 01 03:10:20\r\n"
        "    INDEX 02 03:11:00\r\n"
        "  TRACK 3 AUDIO\r\n"
        "    INDEX 01 120:00:74\r\n");
    ASSERT_FALSE(reading.error) << reading.error->Text();
    const CueSheet& sheet = reading.sheet;
    EXPECT_EQ(sheet.title, "Album");
    EXPECT_EQ(sheet.performer, "Artist");
    EXPECT_EQ(sheet.date, "1999");
    EXPECT_EQ(sheet.genre, "J-Pop");
    EXPECT_EQ(sheet.file, "the album.mp3");
    EXPECT_EQ(sheet.fileType, "MP3");
    ASSERT_EQ(sheet.tracks.size(), 3u);

    EXPECT_EQ(sheet.tracks[0].number, 1u);
    EXPECT_EQ(sheet.tracks[0].title, "One");
    EXPECT_EQ(sheet.tracks[0].performer, "");
    EXPECT_EQ(sheet.tracks[0].index01, 32u);
    // Audio before the first INDEX 01 goes with track 1.
    EXPECT_EQ(sheet.tracks[0].start, 0u);
    EXPECT_EQ(sheet.tracks[0].line, 8u);

    // INDEX 00 and 02 do not move the start.
    EXPECT_EQ(sheet.tracks[1].title, "Two");
    EXPECT_EQ(sheet.tracks[1].performer, "Guest");
    EXPECT_EQ(sheet.tracks[1].index01, (3u * 60 + 10) * 75 + 20);
    EXPECT_EQ(sheet.tracks[1].start, sheet.tracks[1].index01);

    EXPECT_EQ(sheet.tracks[2].number, 3u);
    EXPECT_EQ(sheet.tracks[2].title, "");
    EXPECT_EQ(sheet.tracks[2].start, (120u * 60) * 75 + 74);
    EXPECT_EQ(sheet.tracks[2].line, 18u);
}

TEST(CueSheetValues, TakesQuotedAndPlainValues) {
    const struct {
        const char* line;
        std::string title;
    } cases[] = {
        {"TITLE \"a  b\"", "a  b"},
        {"TITLE a  b  ", "a  b"},
        {"TITLE\t\"tab\"", "tab"},
        {"TITLE \"\"", ""},
        {"TITLE \"unclosed, to the end  ", "unclosed, to the end"},
        {"TITLE \"quoted\" and more", "quoted"},
        {"TITLE 'single'", "'single'"},
        {"   TITLE   spaced", "spaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CueReading reading = Parse(std::string(c.line) + "\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n");
        ASSERT_FALSE(reading.error);
        EXPECT_EQ(reading.sheet.title, c.title);
    }

    const struct {
        const char* line;
        const char* file;
        const char* type;
    } files[] = {
        {"FILE \"my song.mp3\" MP3", "my song.mp3", "MP3"},
        {"FILE my song.mp3 WAVE", "my song.mp3", "WAVE"},
        {"FILE song.mp3", "song.mp3", ""},
        {"file \"a \\ b.wav\"   wave", "a \\ b.wav", "wave"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.line);
        const CueReading reading = Parse(std::string(c.line) + "\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n");
        ASSERT_FALSE(reading.error);
        EXPECT_EQ(reading.sheet.file, c.file);
        EXPECT_EQ(reading.sheet.fileType, c.type);
    }
}

TEST(CueSheetValues, EndsLinesAtLfCrLfAndCrAlike) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        const std::string e = end;
        const CueReading reading = Parse("TITLE A" + e + "TRACK 1 AUDIO" + e + "TITLE B" + e + "INDEX 01 00:00:00" + e +
                                         "TRACK 2 AUDIO" + e + "INDEX 01 00:01:00");
        ASSERT_FALSE(reading.error) << reading.error->Text();
        EXPECT_EQ(reading.sheet.title, "A");
        ASSERT_EQ(reading.sheet.tracks.size(), 2u);
        EXPECT_EQ(reading.sheet.tracks[0].title, "B");
        EXPECT_EQ(reading.sheet.tracks[1].start, 75u);
        EXPECT_EQ(reading.sheet.tracks[1].line, 5u);
    }
}

TEST(CueSheetErrors, RefuseTheFirstFaultWithItsLine) {
    const std::string head = "FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";   // lines 1-3
    const struct {
        const char* name;
        std::string sheet;
        std::uint32_t line;
        const char* message;
    } cases[] = {
        {"no track", "TITLE \"x\"\nFILE \"a.mp3\" MP3\n", 0, "the sheet has no TRACK"},
        {"an empty sheet", "", 0, "the sheet has no TRACK"},
        {"a track without INDEX 01 before another", head + "TRACK 02 AUDIO\nINDEX 00 00:01:00\nTRACK 03 AUDIO\n", 4,
         "TRACK 2 has no INDEX 01"},
        {"the last track without INDEX 01", head + "TRACK 02 AUDIO\nTITLE \"x\"\n", 4, "TRACK 2 has no INDEX 01"},
        {"a second FILE line", head + "FILE \"b.mp3\" MP3\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", 4,
         "a second FILE line (the first is on line 1)"},
        {"a start equal to the one before", head + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n", 5,
         "INDEX 01 00:00:00 of TRACK 2 is not after 00:00:00, that of TRACK 1"},
        {"a start before the one before",
         head + "TRACK 02 AUDIO\nINDEX 01 02:00:00\nTRACK 03 AUDIO\nINDEX 01 01:59:74\n", 7,
         "INDEX 01 01:59:74 of TRACK 3 is not after 02:00:00, that of TRACK 2"},
        {"track 1's own INDEX 01 counts for the order, not its start of 0",
         "TRACK 01 AUDIO\nINDEX 01 00:02:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", 4,
         "INDEX 01 00:01:00 of TRACK 2 is not after 00:02:00, that of TRACK 1"},
        {"60 seconds", head + "TRACK 02 AUDIO\nINDEX 01 00:60:00\n", 5,
         "\"00:60:00\" is not a time mm:ss:ff (seconds below 60, frames below 75)"},
        {"75 frames", head + "TRACK 02 AUDIO\nINDEX 01 00:01:75\n", 5, "\"00:01:75\" is not a time mm:ss:ff"},
        {"two parts", head + "TRACK 02 AUDIO\nINDEX 01 01:02\n", 5, "\"01:02\" is not a time"},
        {"four parts", head + "TRACK 02 AUDIO\nINDEX 01 00:01:02:03\n", 5, "\"00:01:02:03\" is not a time"},
        {"letters", head + "TRACK 02 AUDIO\nINDEX 01 0a:01:02\n", 5, "\"0a:01:02\" is not a time"},
        {"three-digit seconds", head + "TRACK 02 AUDIO\nINDEX 01 00:001:02\n", 5, "\"00:001:02\" is not a time"},
        {"no time", head + "TRACK 02 AUDIO\nINDEX 01\n", 5, "\"\" is not a time"},
        {"a malformed INDEX 00 as well", head + "TRACK 02 AUDIO\nINDEX 00 00:00:99\nINDEX 01 00:01:00\n", 5,
         "\"00:00:99\" is not a time"},
        {"an INDEX without its number", head + "TRACK 02 AUDIO\nINDEX 00:01:00\n", 5,
         "INDEX without an index number 00-99"},
        {"an INDEX before any TRACK", "INDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 1,
         "INDEX before the first TRACK"},
        {"a second INDEX 01", head + "INDEX 01 00:01:00\n", 4, "a second INDEX 01 in TRACK 1"},
        {"a TRACK without a number", head + "TRACK AUDIO\nINDEX 01 00:01:00\n", 4, "TRACK without a track number"},
        {"a repeated track number", head + "TRACK 01 AUDIO\nINDEX 01 00:01:00\n", 4,
         "TRACK 1 after TRACK 1: track numbers must increase"},
        {"the first fault of several", head + "TRACK 02 AUDIO\nINDEX 01 00:99:00\nTRACK 02 AUDIO\n", 5,
         "\"00:99:00\" is not a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CueReading reading = Parse(c.sheet);
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->line, c.line);
        EXPECT_EQ(reading.error->message.rfind(c.message, 0), 0u) << reading.error->message;
    }
}

TEST(CueSheetErrors, NameTheirLineInTheirText) {
    EXPECT_EQ((CueError{7, "TRACK 3 has no INDEX 01"}.Text()), "line 7: TRACK 3 has no INDEX 01");
    EXPECT_EQ((CueError{0, "the sheet has no TRACK"}.Text()), "the sheet has no TRACK");
}

}   // namespace
}   // namespace vorlix::format
