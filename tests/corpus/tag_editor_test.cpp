// The ID3v1 tag editor on real MP3 files, through the main dialog: the tag
// written is read back by exiftool, the file still decodes, and every byte in
// front of the tag (audio, an ID3v2 tag, a Lyrics3 tag) stays as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "corpus/corpus.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

class CorpusTagEditor : public CorpusTest {};

std::string ShippedGenreFile() {
    const Bytes bytes = ReadFileBytes(std::string(VORLIX_SOURCE_DIR) + "/res/genre.ini");
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(CorpusTagEditor, WrittenTagReadsBackAndLeavesTheBytesBeforeIt) {
    VORLIX_NEED_TOOL("exiftool");
    VORLIX_NEED_TOOL("ffmpeg");
    const std::string title = "Edited title filling 30 bytes!";
    const std::string album = "An album name longer than thirty bytes";
    ASSERT_EQ(title.size(), 30u);

    struct Case {
        const char* name;
        bool hasTag;           // ends in an ID3v1 tag
        std::size_t lyrics3;   // bytes of a Lyrics3 tag in front of the ID3v1 tag
    };
    const Case cases[] = {
        {kId3v1, true, 0},     {kLyrics200, true, Corpus::Lyrics200Tag().size()}, {kCbr, false, 0}, {kCover, false, 0},
        {kMpeg2Crc, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CorpusFile& original = File(c.name);
        MainDialogHarness h;
        h.WriteGenreFile(ShippedGenreFile());
        const std::string path = CopyInto(h.dir, original, c.name);
        h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
        h.ui.Then([&] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "MP3TAG");
            EXPECT_EQ(h.ui.Text(IDC_TAG_PATH), path);
            if (c.hasTag) {   // the tag lame wrote
                EXPECT_EQ(h.ui.Text(IDC_TAG_TITLE), "Corpus title");
                EXPECT_EQ(h.ui.Text(IDC_TAG_YEAR), "2026");
                EXPECT_EQ(h.ui.Text(IDC_TAG_TRACK), "3");
                EXPECT_EQ(h.ui.Text(IDC_TAG_GENRE_NUMBER), "12");
                EXPECT_EQ(h.ui.ListSelection(IDC_TAG_GENRE_LIST), 12);
            }
            const auto genres = h.ui.ListItems(IDC_TAG_GENRE_LIST);
            const auto jazz = std::find(genres.begin(), genres.end(), "Jazz");
            ASSERT_NE(jazz, genres.end());
            h.ui.SelectListItem(IDC_TAG_GENRE_LIST, static_cast<int>(jazz - genres.begin()));
            h.ui.SetText(IDC_TAG_TITLE, title);
            h.ui.SetText(IDC_TAG_ARTIST, "Edited artist");
            h.ui.SetText(IDC_TAG_ALBUM, album);
            h.ui.SetText(IDC_TAG_YEAR, "2027");
            h.ui.SetText(IDC_TAG_COMMENT, "Edited comment");
            h.ui.SetText(IDC_TAG_TRACK, "7");
            h.ui.Press(IDC_TAG_WRITE);
        });
        h.Run();

        const bool noTagBox = !h.ui.MessageBoxes().empty() && h.ui.MessageBoxes()[0].text == "ID3v1タグはありません";
        EXPECT_EQ(noTagBox, !c.hasTag);
        if (noTagBox) {
            EXPECT_EQ(h.ui.MessageBoxes()[0].caption, path);
        }

        const Bytes written = ReadFileBytes(path);
        const std::size_t kept = original.bytes.size() - (c.hasTag ? 128 : 0);
        ASSERT_EQ(written.size(), kept + 128) << "a tag is replaced in place or appended";
        EXPECT_TRUE(std::equal(original.bytes.begin(), original.bytes.begin() + static_cast<std::ptrdiff_t>(kept),
                               written.begin()))
            << "the bytes before the tag are untouched";

        auto tag = ExifToolId3v1(path);
        EXPECT_EQ(tag["Title"], title);
        EXPECT_EQ(tag["Artist"], "Edited artist");
        EXPECT_EQ(tag["Album"], album.substr(0, 30));
        EXPECT_EQ(tag["Year"], "2027");
        EXPECT_EQ(tag["Comment"], "Edited comment");
        EXPECT_EQ(tag["Track"], "7");
        EXPECT_EQ(tag["Genre"], "8") << "Jazz";

        // A Lyrics3 tag is no MPEG data: the decoder is given the file without it.
        Bytes decodable = written;
        decodable.erase(decodable.begin() + static_cast<std::ptrdiff_t>(original.audioEnd),
                        decodable.begin() + static_cast<std::ptrdiff_t>(original.audioEnd + c.lyrics3));
        EXPECT_EQ(DecodeErrorsOf(decodable), "");
        if (c.lyrics3 != 0 && ToolAvailable("php-getid3")) {
            auto lyrics = GetId3Lyrics3(path);
            EXPECT_EQ(lyrics["offset"], std::to_string(original.audioEnd));
            EXPECT_EQ(lyrics["LYR"], "Corpus lyrics, line one\r\nline two");
            EXPECT_EQ(lyrics["id3v1.title"], title);
        }
    }
}

// The tag lame wrote, taken in and written back without a change, gives the same file.
TEST_F(CorpusTagEditor, UnchangedTagIsWrittenBackByteForByte) {
    for (const char* name : {kId3v1, kLyrics200}) {
        SCOPED_TRACE(name);
        const CorpusFile& original = File(name);
        MainDialogHarness h;
        h.WriteGenreFile(ShippedGenreFile());
        const std::string path = CopyInto(h.dir, original, name);
        h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_TAG_EDIT); });
        h.ui.Then([&] { h.ui.Press(IDC_TAG_WRITE); });
        h.Run();
        EXPECT_TRUE(h.ui.MessageBoxes().empty());
        EXPECT_TRUE(ReadFileBytes(path) == original.bytes);
    }
}

}   // namespace
}   // namespace vorlix::testing
