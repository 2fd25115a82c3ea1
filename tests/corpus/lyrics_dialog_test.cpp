// The lyrics dialog on real MP3 files, through the main dialog: a field is
// written, the dialog reopened on the new tag and another field written, then
// the tags removed. After each step php-getid3 reads the tag back, the backup
// holds the file as it was, and the bytes outside the Lyrics3 tag (the audio,
// an ID3v2 tag in front of it, the ID3v1 tag after it) are those of the
// original file. The decoder is given the file without its Lyrics3 tag:
// ffmpeg knows no Lyrics3 and reports those bytes as a missing frame header
// even on a file that no program has touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "corpus/corpus.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

class CorpusLyricsDialog : public CorpusTest {};

constexpr char kNoLyrics[] = "lyrics3 歌詞はありません";

// Where php-getid3 finds the Lyrics3 tag of a file; empty when it finds none.
struct Lyrics3Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Lyrics3Span SpanOf(std::map<std::string, std::string>& read) {
    if (read["version"].empty()) return {};
    return {static_cast<std::size_t>(std::stoull(read["offset"])), static_cast<std::size_t>(std::stoull(read["end"]))};
}

Bytes Without(const Bytes& bytes, std::size_t begin, std::size_t end) {
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(begin));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    return out;
}

TEST_F(CorpusLyricsDialog, WriteReopenWriteAgainAndRemove) {
    VORLIX_NEED_TOOL("php-getid3");
    VORLIX_NEED_TOOL("ffmpeg");
    const std::string lyrics = "First line of the new lyrics\r\nsecond line\r\n\r\nafter an empty line";
    const std::string artist = "Artist written by the dialog";

    struct Case {
        const char* name;
        std::size_t oldLyrics3;    // bytes of the Lyrics3 tag the file has
        const char* shownLyrics;   // LYR as the dialog first shows it
        bool id3v1;
    };
    const Case cases[] = {
        {kId3v1, 0, "", true},
        {kLyrics200, Corpus::Lyrics200Tag().size(), "Corpus lyrics, line one\r\nline two", true},
        {kLyrics1, Corpus::Lyrics1Tag().size(), "Corpus lyrics version one", true},
        {kCbr, 0, "", false},
        {kCover, 0, "", false},   // an ID3v2 tag in front of the audio
        {kMpeg2Crc, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CorpusFile& original = File(c.name);
        // The original without its Lyrics3 tag: what every written file must hold outside its new tag.
        const Bytes outside = Without(original.bytes, original.audioEnd, original.audioEnd + c.oldLyrics3);
        const std::size_t id3v1Bytes = c.id3v1 ? 128 : 0;
        ASSERT_EQ(outside.size(), original.audioEnd + id3v1Bytes);

        MainDialogHarness h;
        const std::string path = CopyInto(h.dir, original, c.name);
        const std::string name = c.name;
        const std::string backup = h.File(name.substr(0, name.rfind('.')) + "-old.mp3");

        // The file as a write left it: one Lyrics3 tag right after the audio, read back field by field.
        auto checkWritten = [&](const Bytes& before, const std::string& expectedArtist) {
            EXPECT_TRUE(ReadFileBytes(backup) == before) << "the backup holds the file as it was";
            const Bytes written = ReadFileBytes(path);
            auto read = GetId3Lyrics3(path);
            EXPECT_EQ(read["version"], "2");
            EXPECT_EQ(read["warnings"], "");
            const Lyrics3Span span = SpanOf(read);
            EXPECT_EQ(span.begin, original.audioEnd);
            ASSERT_EQ(span.end, written.size() - id3v1Bytes) << "the ID3v1 tag, if any, follows the new tag";
            EXPECT_TRUE(Without(written, span.begin, span.end) == outside) << "audio and other tags untouched";
            EXPECT_EQ(read["LYR"], lyrics);
            EXPECT_EQ(read["EAR"], expectedArtist);
            if (c.name == std::string(kLyrics200)) {   // fields of the old tag are written again
                EXPECT_EQ(read["INF"], "made for the corpus");
            }
            EXPECT_EQ(read["id3v1.title"], c.id3v1 ? "Corpus title" : "");
            EXPECT_EQ(DecodeErrorsOf(Without(written, span.begin, span.end)), "");
        };

        Bytes beforeStep;
        h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
        h.ui.Then([&] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            EXPECT_EQ(h.ui.Text(IDC_LYR_PATH), path);
            EXPECT_EQ(h.ui.Text(IDC_LYR_ID), "LYR");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), c.shownLyrics);
            beforeStep = ReadFileBytes(path);
            h.ui.SetText(IDC_LYR_DATA, lyrics);
            h.ui.Press(IDC_LYR_WRITE);
        });
        h.ui.Then([&] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP") << "a write ends the dialog";
            checkWritten(beforeStep, c.name == std::string(kLyrics200) ? "Corpus artist" : "");
            h.ui.Press(IDC_MAIN_LYRICS);
        });
        // Reopened: the dialog reads the tag it wrote; the artist field is replaced.
        h.ui.Then([&] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), lyrics);
            h.ui.Press(IDC_LYR_NEXT);
            EXPECT_EQ(h.ui.Text(IDC_LYR_ID), "EAR");
            beforeStep = ReadFileBytes(path);
            h.ui.SetText(IDC_LYR_DATA, artist);
            h.ui.Press(IDC_LYR_WRITE);
        });
        h.ui.Then([&] {
            checkWritten(beforeStep, artist);
            h.ui.Press(IDC_MAIN_LYRICS);
        });
        h.ui.Then([&] {
            ASSERT_EQ(h.ui.CurrentTemplate(), "LYRICS");
            EXPECT_EQ(h.ui.Text(IDC_LYR_DATA), lyrics);
            beforeStep = ReadFileBytes(path);
            h.ui.Press(IDC_LYR_REMOVE);
        });
        h.Run();

        // Removed: only the audio part is left (an ID3v2 tag in front of it
        // counts as audio here), and the whole file decodes.
        EXPECT_TRUE(ReadFileBytes(backup) == beforeStep);
        const Bytes removed = ReadFileBytes(path);
        ASSERT_EQ(removed.size(), original.audioEnd);
        EXPECT_TRUE(std::equal(removed.begin(), removed.end(), original.bytes.begin()));
        auto read = GetId3Lyrics3(path);
        EXPECT_EQ(read["version"], "") << "no Lyrics3 tag left";
        EXPECT_EQ(read["id3v1.title"], "") << "nor an ID3v1 tag";
        EXPECT_EQ(DecodeErrors(path), "");

        // Only a file that had no Lyrics3 tag is reported, once, when first opened.
        std::vector<std::string> boxes;
        for (const auto& box : h.ui.MessageBoxes()) boxes.push_back(box.text + " / " + box.caption);
        if (c.oldLyrics3 == 0) {
            EXPECT_EQ(boxes, std::vector<std::string>{std::string(kNoLyrics) + " / " + path});
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

}   // namespace
}   // namespace vorlix::testing
