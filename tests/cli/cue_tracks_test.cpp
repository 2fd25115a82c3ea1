// The pieces of a CUE sheet as the command line makes them: their names
// beside the input, their starts, and the ID3v2.4 and ID3v1 tags each gets.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "cli/cue_tracks.h"
#include "format/id3v2_tag.h"
#include "id3/id3v1_tag.h"
#include "support/test_files.h"

namespace vorlix::cli {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Concat;

format::CueSheet Sheet(const std::string& text) {
    const format::CueReading reading = format::ParseCueSheet(BytesOf(text));
    EXPECT_FALSE(reading.error) << reading.error->Text();
    return reading.sheet;
}

std::string Track(int number, const std::string& titleLine, const char* start) {
    return "TRACK " + std::to_string(number) + " AUDIO\n" + titleLine + "\nINDEX 01 " + start + "\n";
}

std::vector<std::string> Paths(const std::string& input, const format::CueSheet& sheet) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) paths.push_back(CueTrackPath(input, sheet, i));
    return paths;
}

std::string Repeat(const std::string& text, std::size_t count) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

TEST(CueTrackNames, AreNumberAndTitleBesideTheInput) {
    const format::CueSheet sheet = Sheet(Track(1, "TITLE \"序曲\"", "00:00:00") + Track(2, "", "01:00:00") +
                                         Track(3, "TITLE a/b\\c:d*e?f\"g<h>i|j\tk\x7F", "02:00:00"));
    EXPECT_EQ(Paths("music/album.mp3", sheet),
              (std::vector<std::string>{"music/01 序曲.mp3", "music/02 Track 02.mp3",
                                        "music/03 a_b_c_d_e_f_g_h_i_j_k_.mp3"}));
    // A bare name and one at the root keep their folders.
    EXPECT_EQ(CueTrackPath("album.mp3", sheet, 0), "01 序曲.mp3");
    EXPECT_EQ(CueTrackPath("/album.mp3", sheet, 0), "/01 序曲.mp3");
}

TEST(CueTrackNames, TakeAsManyDigitsAsTheHighestNumberNeeds) {
    std::string text;
    for (int number = 1; number <= 100; ++number) text += Track(number, "TITLE x", (std::to_string(number) + ":00:00").c_str());
    const format::CueSheet sheet = Sheet(text);
    EXPECT_EQ(CueTrackPath("a.mp3", sheet, 0), "001 x.mp3");
    EXPECT_EQ(CueTrackPath("a.mp3", sheet, 99), "100 x.mp3");
    // Numbers as the sheet gives them.
    const format::CueSheet gaps = Sheet(Track(3, "", "00:00:00") + Track(7, "", "01:00:00"));
    EXPECT_EQ(Paths("a.mp3", gaps), (std::vector<std::string>{"03 Track 03.mp3", "07 Track 07.mp3"}));
}

TEST(CueTrackNames, AreCutBetweenCharactersToFitANameAndAPath) {
    const std::string hiragana = "あ";   // three bytes
    const format::CueSheet sheet = Sheet(Track(1, "TITLE \"" + Repeat(hiragana, 300) + "\"", "00:00:00"));
    const struct {
        const char* name;
        std::string input;
        std::string path;
    } cases[] = {
        // 255 bytes at most a name: "01 " (3) + 82 characters (246) + ".mp3" (4) = 253.
        {"a name", "album.mp3", "01 " + Repeat(hiragana, 82) + ".mp3"},
        // 259 bytes a path: 200 of folder and separator leave 59, 52 of them for the title.
        {"a path", std::string(199, 'd') + "/album.mp3", std::string(199, 'd') + "/01 " + Repeat(hiragana, 17) + ".mp3"},
        // Room for the number alone.
        {"the number alone", std::string(252, 'd') + "/a.mp3", std::string(252, 'd') + "/01.mp3"},
        {"not even the number", std::string(253, 'd') + "/a.mp3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CueTrackPath(c.input, sheet, 0);
        EXPECT_EQ(path, c.path);
        EXPECT_LE(path.size(), 259u);
    }
}

// The text frames of a 2.4 tag by ID, without their encoding byte (checked to be UTF-8's).
std::map<std::string, std::string> TextFrames(const Bytes& tag) {
    std::map<std::string, std::string> texts;
    if (tag.size() < 10) return texts;
    for (std::size_t at = 10; at + 10 <= tag.size();) {
        const std::string id(tag.begin() + static_cast<std::ptrdiff_t>(at), tag.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = std::size_t{tag[at + 4]} << 21 | std::size_t{tag[at + 5]} << 14 |
                                 std::size_t{tag[at + 6]} << 7 | tag[at + 7];
        if (id[0] == 'T') {
            EXPECT_EQ(tag[at + 10], 3) << id;
            texts[id] = std::string(tag.begin() + static_cast<std::ptrdiff_t>(at + 11),
                                    tag.begin() + static_cast<std::ptrdiff_t>(at + 10 + size));
        }
        at += 10 + size;
    }
    return texts;
}

Id3v1Tag Trailing(const PieceTags& tags) {
    EXPECT_EQ(tags.trailing.size(), format::kId3v1Size);
    Id3v1Block block{};
    std::copy_n(tags.trailing.begin(), std::min(tags.trailing.size(), block.size()), block.begin());
    const auto tag = Id3v1Tag::Parse(block);
    EXPECT_TRUE(tag);
    return tag.value_or(Id3v1Tag{});
}

GenreTable Genres() {
    GenreTable genres;
    std::snprintf(genres.names[17], sizeof genres.names[17], "Rock");
    std::snprintf(genres.names[146], sizeof genres.names[146], "JPop");
    return genres;
}

TEST(CuePieceTags, GiveTheSheetsTextsInFullAndInCodePage932) {
    const format::CueSheet sheet = Sheet(
        "PERFORMER \"山田\"\nTITLE \"アルバム\"\nREM DATE 1999/05/01\nREM GENRE rock\n" +
        Track(1, "TITLE \"序曲\"", "00:00:00") + Track(2, "PERFORMER \"Café\"", "01:00:00") + Track(12, "", "02:00:00"));
    const GenreTable genres = Genres();

    const PieceTags first = RenderPieceTags(CueTrackTexts(sheet, 0), {}, genres);
    EXPECT_EQ(TextFrames(first.leading), (std::map<std::string, std::string>{{"TIT2", "序曲"},
                                                                              {"TPE1", "山田"},
                                                                              {"TALB", "アルバム"},
                                                                              {"TDRC", "1999-05-01"},
                                                                              {"TRCK", "1/12"},
                                                                              {"TCON", "rock"}}));
    const Id3v1Tag v1 = Trailing(first);
    EXPECT_STREQ(v1.title, "\x8f\x98\x8b\xc8");
    EXPECT_STREQ(v1.artist, "\x8e\x52\x93\x63");
    EXPECT_STREQ(v1.album, "\x83\x41\x83\x8b\x83\x6f\x83\x80");
    EXPECT_STREQ(v1.year, "1999");
    EXPECT_STREQ(v1.comment, "");
    EXPECT_EQ(v1.track, 1);
    EXPECT_EQ(v1.genre[0], 17);

    // The track's own performer; no title frame without a TITLE.
    const PieceTags second = RenderPieceTags(CueTrackTexts(sheet, 1), {}, genres);
    EXPECT_EQ(TextFrames(second.leading).at("TPE1"), "Café");
    EXPECT_EQ(TextFrames(second.leading).count("TIT2"), 0u);
    EXPECT_STREQ(Trailing(second).artist, "Caf?");   // no é in code page 932
    EXPECT_STREQ(Trailing(second).title, "");
    EXPECT_EQ(Trailing(RenderPieceTags(CueTrackTexts(sheet, 2), {}, genres)).track, 12);
}

TEST(CuePieceTags, CutID3v1TextsBetweenCharactersAndKeepTheRestInID3v2) {
    PieceTexts texts;
    texts.title = "a" + Repeat("あ", 16);   // 33 bytes in code page 932
    texts.album = Repeat("あ", 16);         // 32
    texts.date = "平成11年";
    texts.track = 300;   // past the byte
    const PieceTags tags = RenderPieceTags(texts, {}, Genres());
    const Id3v1Tag v1 = Trailing(tags);
    EXPECT_EQ(std::string(v1.title), "a" + std::string(Repeat("\x82\xa0", 14)));
    EXPECT_EQ(std::string(v1.album), Repeat("\x82\xa0", 15));
    EXPECT_EQ(std::string(v1.year), "\x95\xbd\x90\xac");   // 平成
    EXPECT_EQ(v1.track, 0);
    EXPECT_EQ(v1.genre[0], 255);
    const auto frames = TextFrames(tags.leading);
    EXPECT_EQ(frames.at("TIT2"), texts.title);
    EXPECT_EQ(frames.at("TDRC"), "平成11年");
    EXPECT_EQ(frames.at("TRCK"), "300");
}

TEST(CuePieceTags, TakeAGenreByteForANameOfTheTableOnly) {
    const GenreTable genres = Genres();
    const struct {
        const char* genre;
        int byte;
    } cases[] = {{"Rock", 17}, {"ROCK", 17}, {"jpop", 146}, {"Roc", 255}, {"Rock and Roll", 255}, {"", 255},
                 {"17", 255}, {"ロック", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genre);
        EXPECT_EQ(GenreByte(c.genre, genres), c.byte);
    }
}

TEST(CuePieceTags, WriteDatesAsTimeStamps) {
    const struct {
        const char* date;
        const char* stamp;
    } cases[] = {{"1999", "1999"}, {"1999/05/01", "1999-05-01"}, {"1999.05", "1999-05"}, {"1999-05-01", "1999-05-01"},
                 {"1999/5/1", "1999"}, {"1999 (reissue)", "1999"}, {"19990", "19990"}, {"May 1999", "May 1999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        PieceTexts texts;
        texts.date = c.date;
        EXPECT_EQ(TextFrames(RenderPieceTags(texts, {}, GenreTable{}).leading).at("TDRC"), c.stamp);
    }
}

TEST(LoadCueTracks, GivesEachTrackItsPathStartAndTags) {
    testing::TempDir dir;
    const Bytes pictureBody = Concat({{0}, BytesOf("image/png"), {0, 3, 0}, Bytes(300, 0x5A)});
    const std::vector<format::Id3v2Frame> pictures{{"APIC", pictureBody}};
    // The input's own tag: version 2.4, a picture after a title.
    const Bytes sourceTag = format::RenderId3v24Tag(format::Id3v2Texts{"Old title", "", "", "", "", ""}, pictures);
    const std::string input = dir.File("album.mp3");
    testing::WriteFileBytes(input, Concat({sourceTag, Bytes(4000, 0x11)}));
    const std::string cue = dir.File("album.cue");
    testing::WriteFileBytes(cue, Concat({{0xEF, 0xBB, 0xBF},
                                         BytesOf("TITLE \"Album\"\r\nFILE \"album.mp3\" MP3\r\nTRACK 01 AUDIO\r\n"
                                                 "TITLE \"One\"\r\nINDEX 01 00:00:33\r\nTRACK 02 AUDIO\r\n"
                                                 "TITLE \"Two\"\r\nINDEX 00 00:59:00\r\nINDEX 01 01:00:10\r\n")}));

    const CueTracks loaded = LoadCueTracks(input, cue, Genres());
    ASSERT_FALSE(loaded.failure) << FailureText(*loaded.failure);
    const auto& tracks = loaded.tracks.tracks;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].path, dir.File("01 One.mp3"));
    EXPECT_EQ(tracks[1].path, dir.File("02 Two.mp3"));
    EXPECT_EQ(tracks[0].startCueFrames, 0u);
    EXPECT_EQ(tracks[1].startCueFrames, 60u * 75 + 10);
    for (const auto& track : tracks) {
        const auto read = format::ReadId3v2Pictures(track.leadingTags);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].body, pictureBody);
        EXPECT_EQ(TextFrames(track.leadingTags).at("TALB"), "Album");
        EXPECT_EQ(track.trailingTags.size(), format::kId3v1Size);
    }
    EXPECT_EQ(TextFrames(tracks[1].leadingTags).at("TIT2"), "Two");
}

TEST(LoadCueTracks, SaysWhichFileFailedAndWhy) {
    testing::TempDir dir;
    const std::string input = dir.File("album.mp3");
    testing::WriteFileBytes(input, Bytes(1000, 0x11));
    const std::string bad = dir.File("bad.cue");
    testing::WriteFileText(bad, "FILE \"album.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n");
    const std::string good = dir.File("good.cue");
    testing::WriteFileText(good, "TRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // An input whose name is that of a piece.
    const std::string own = dir.File("01 Own.mp3");
    testing::WriteFileBytes(own, Bytes(1000, 0x11));
    const std::string ownSheet = dir.File("own.cue");
    testing::WriteFileText(ownSheet, "TRACK 01 AUDIO\nTITLE Own\nINDEX 01 00:00:00\n");

    const struct {
        const char* name;
        std::string input;
        std::string cue;
        std::string file;
        FailureStep step;
        std::string error;
    } cases[] = {
        {"a malformed sheet", input, bad, bad, FailureStep::Refused, "line 4: TRACK 2 has no INDEX 01"},
        {"a missing sheet", input, dir.File("none.cue"), dir.File("none.cue"), FailureStep::Open, "No such file or directory"},
        {"a folder for a sheet", input, dir.path().string(), dir.path().string(), FailureStep::Open, ""},
        {"a missing input", dir.File("none.mp3"), good, dir.File("none.mp3"), FailureStep::Open, "No such file or directory"},
        {"an input of a piece's name", own, ownSheet, own, FailureStep::Refused,
         "is the name of TRACK 1's piece; rename it or the track's TITLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CueTracks loaded = LoadCueTracks(c.input, c.cue, GenreTable{});
        ASSERT_TRUE(loaded.failure);
        EXPECT_EQ(loaded.failure->step, c.step);
        EXPECT_NE(FailureReason(*loaded.failure), "");
        if (!c.error.empty()) {
            EXPECT_EQ(FailureReason(*loaded.failure), c.error);
        }
        EXPECT_EQ(loaded.failure->file, c.file);
        EXPECT_TRUE(loaded.tracks.tracks.empty());
    }
}

TEST(LoadCueTracks, GivesAFailedReadOfTheSheetAsItsCause) {
    testing::TempDir dir;
    const std::string input = dir.File("album.mp3");
    testing::WriteFileBytes(input, Bytes(1000, 0x11));
    const std::string cue = dir.File("album.cue");
    testing::WriteFileText(cue, "TRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    for (const std::uint64_t read : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "read " << read);
        // The sheet is read first, then the input's head.
        FileFaults faults(FaultPoint{FaultCall::Read, read, FaultEffect::Fail, 0});
        const CueTracks loaded = LoadCueTracks(input, cue, GenreTable{}, FileAccess{&faults});
        ASSERT_TRUE(loaded.failure);
        EXPECT_EQ(loaded.failure->file, read == 1 ? cue : input);
        EXPECT_EQ(loaded.failure->step, FailureStep::Read);
        EXPECT_EQ(loaded.failure->cause, FileError{EIO});
        EXPECT_EQ(FailureReason(*loaded.failure), "Input/output error");
        EXPECT_TRUE(loaded.tracks.tracks.empty());
    }
}

}   // namespace
}   // namespace vorlix::cli
