// The inspection buttons on real MP3 files: the frame header display (the
// first frame's header and offset, found here by walking the frames from the
// end of the ID3v2 tag and read field by field by exiftool), the head dump,
// and the comparison of the first file with the output file, also after a
// split and a join of the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "corpus/corpus.h"
#include "corpus/pieces.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

class CorpusInspection : public CorpusTest {};

// Layer III bit rates in kb/s by index.
constexpr std::array<int, 15> kMpeg1Rates{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kMpeg2Rates{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Runs one button of the main dialog on a copy of a corpus file and gives the text of box 1013.
std::string HeadTextAfter(const CorpusFile& file, int button) {
    MainDialogHarness h;
    const std::string path = CopyInto(h.dir, file, file.name);
    std::string text;
    h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
    h.ui.Then([&] { h.ui.Press(button); });
    h.ui.Then([&] { text = h.ui.Text(IDC_MAIN_HEAD_TEXT); });
    h.Run();
    return text;
}

int Number(const std::map<std::string, std::string>& fields, const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? -1 : std::atoi(it->second.c_str());
}

TEST_F(CorpusInspection, HeaderDisplayShowsTheFirstFrameAndItsOffset) {
    VORLIX_NEED_TOOL("exiftool");
    for (const char* name : {kCbr, kVbr, kMpeg2Crc, kCover, kId3v1, kLyrics200}) {
        SCOPED_TRACE(name);
        const CorpusFile& file = File(name);
        const std::uint8_t* h = &file.bytes[file.audioStart];
        const auto mpeg = ExifToolMpeg(file.path);
        ASSERT_TRUE(mpeg.count("MPEGAudioVersion") && mpeg.count("AudioLayer")) << "exiftool found no frame";

        // exiftool gives the bit rate in bits per second (absent for VBR); the display shows its index.
        int bitRateIndex = h[2] >> 4;
        if (mpeg.count("AudioBitrate")) {
            const auto& rates = Number(mpeg, "MPEGAudioVersion") == 3 ? kMpeg1Rates : kMpeg2Rates;
            const int kbps = Number(mpeg, "AudioBitrate") / 1000;
            bitRateIndex = static_cast<int>(std::find(rates.begin(), rates.end(), kbps) - rates.begin());
        }
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "header: %02x %02x %02X %02x (%d)\r\nversion:%d, layer:%d,error:%d, br_index:%d, fr_index:%d, "
                      "padding:%d, ext:%d, mode:%d, mode_ext:%d, copyright:%d original:%d emphasis:%d",
                      h[0], h[1], h[2], h[3], static_cast<int>(file.audioStart),
                      Number(mpeg, "MPEGAudioVersion") == 3 ? 1 : 0, 4 - Number(mpeg, "AudioLayer"), file.crc ? 1 : 0,
                      bitRateIndex, Number(mpeg, "SampleRate"), (h[2] >> 1) & 1, h[2] & 1, Number(mpeg, "ChannelMode"),
                      Number(mpeg, "MSStereo") * 2 + Number(mpeg, "IntensityStereo"), Number(mpeg, "CopyrightFlag"),
                      Number(mpeg, "OriginalMedia"), Number(mpeg, "Emphasis"));
        EXPECT_EQ(HeadTextAfter(file, IDC_MAIN_HEADER), expected);
    }
}

// The file whose ID3v2 tag carries a picture: its first sync-passing pair lies
// inside the picture, its first frame (ff fb 90 64) tens of kilobytes later.
TEST_F(CorpusInspection, HeaderDisplayLooksPastTheCoverPicture) {
    const CorpusFile& file = File(kCover);
    const std::string text = HeadTextAfter(file, IDC_MAIN_HEADER);
    const std::string position = "(" + std::to_string(file.audioStart) + ")";
    EXPECT_EQ(text.rfind("header: ff fb 90 64 " + position + "\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("(" + std::to_string(SyncPairOffsets(file.bytes, 0, file.bytes.size()).front()) + ")"),
              std::string::npos);
}

TEST_F(CorpusInspection, DumpShowsTheFirst256BytesInSixteenLines) {
    const CorpusFile& file = File(kCover);   // begins with the ID3v2 header
    std::string expected;
    char hex[4];
    for (std::size_t i = 0; i < 256; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", file.bytes[i]);
        expected += hex;
        if (i % 16 == 15) expected += "\r\n";
    }
    const std::string text = HeadTextAfter(file, IDC_MAIN_DUMP);
    EXPECT_EQ(text.rfind(" 49 44 33 ", 0), 0u);
    EXPECT_EQ(text, expected);
}

// Compares list entry 0 with the output path; gives the text of the box shown.
std::string CompareBox(const std::string& first, const std::string& output) {
    MainDialogHarness h;
    h.ui.Then([&] { h.ui.Drop({first}, 20, 40); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, output);
        h.ui.Press(IDC_MAIN_COMPARE);
    });
    h.Run();
    return h.ui.MessageBoxes().empty() ? "(no box)" : h.ui.MessageBoxes().back().text;
}

TEST_F(CorpusInspection, ComparisonCountsTheLeadingBytesTwoFilesShare) {
    TempDir dir;
    const CorpusFile& cbr = File(kCbr);
    const CorpusFile& vbr = File(kVbr);
    const CorpusFile& tagged = File(kId3v1);
    const std::size_t cbrVbr = static_cast<std::size_t>(
        std::mismatch(cbr.bytes.begin(), cbr.bytes.end(), vbr.bytes.begin(), vbr.bytes.end()).first -
        cbr.bytes.begin());
    ASSERT_GT(cbrVbr, 3u) << "both begin with the same first header";
    ASSERT_LT(cbrVbr, cbr.bytes.size());
    ASSERT_TRUE(std::equal(cbr.bytes.begin(), cbr.bytes.end(), tagged.bytes.begin())) << "the same audio, then a tag";

    struct Case {
        const CorpusFile& first;
        const CorpusFile& output;
        std::string expected;
    };
    const Case cases[] = {
        {cbr, cbr, "O,..." + std::to_string(cbr.bytes.size()) + "\u3000すべて同じ"},
        {cbr, vbr, "X,..." + std::to_string(cbrVbr) + "\u3000バイトまで同じ"},
        {tagged, cbr, "X,..." + std::to_string(cbr.bytes.size()) + "\u3000バイトまで同じ"},
        {cbr, tagged, "X,..." + std::to_string(cbr.bytes.size()) + "\u3000バイトまで同じ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.name + " with " + c.output.name);
        const std::string first = CopyInto(dir, c.first, "first.mp3");
        const std::string output = CopyInto(dir, c.output, "output.mp3");
        EXPECT_EQ(CompareBox(first, output), c.expected);
    }
}

// Split with the sync check on, join the pieces, compare the joined file with the input.
TEST_F(CorpusInspection, SplitPiecesJoinedByTheJoinButtonCompareEqualToTheInput) {
    for (const char* name : {kVbr, kCover}) {
        SCOPED_TRACE(name);
        const CorpusFile& input = File(name);
        MainDialogHarness h;
        const std::string path = CopyInto(h.dir, input, name);
        const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
        const std::string joined = h.File("joined.mp3");
        h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
        h.ui.Then([&] {
            h.ui.SetText(IDC_MAIN_CUT_SIZE, "7000");
            h.ui.Check(IDC_MAIN_SYNC_CHECK, true);
            h.ui.Press(IDC_MAIN_SPLIT);
        });
        std::size_t pieceCount = 0;
        h.ui.Then([&] {
            std::vector<std::string> pieces;
            for (const Piece& p : PiecesOf(h.dir.path().string(), stem, "mp3")) pieces.push_back(p.path);
            pieceCount = pieces.size();
            h.ui.Press(IDC_MAIN_CLEAR);
            h.ui.Drop(pieces, 20, 40);
        });
        h.ui.Then([&] {
            h.ui.SetText(IDC_MAIN_OUTPUT, joined);
            h.ui.Press(IDC_MAIN_JOIN);
        });
        h.ui.Then([&] {
            EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "vorlix-fine ...");
            h.ui.Press(IDC_MAIN_CLEAR);
            h.ui.Drop({path}, 20, 40);
        });
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_COMPARE); });
        h.Run();

        EXPECT_GT(pieceCount, 5u);
        EXPECT_TRUE(ReadFileBytes(joined) == input.bytes);
        ASSERT_FALSE(h.ui.MessageBoxes().empty());
        EXPECT_EQ(h.ui.MessageBoxes().back().text, "O,..." + std::to_string(input.bytes.size()) + "\u3000すべて同じ");
    }
}

}   // namespace
}   // namespace vorlix::testing
