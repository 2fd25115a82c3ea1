// Splitting and single-piece extraction of real MP3 files, through the main
// dialog. The pieces always join back to the input; with the sync check on,
// each piece ends where the byte-wise scan finds the next FF xx (xx above E0),
// and the next piece of the file begins with that pair. Audio holds such
// pairs every few hundred bytes; a cover picture in an ID3v2 tag holds almost
// none, so there a piece can use up its extension and the next one begins
// inside the picture without a sync.
#include <gtest/gtest.h>

#include <set>

#include "corpus/corpus.h"
#include "corpus/pieces.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

constexpr std::size_t kCutSize = 9000;

// Files of every kind, listed together: piece numbers run on from file to file.
const char* const kSplitFiles[] = {kCbr, kVbr, kMpeg2Crc, kCover, kLyrics200};

std::string StemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }

class CorpusSplit : public CorpusTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CorpusSplit, PiecesJoinBackAndFollowTheSyncRule) {
    const bool syncCheck = GetParam();
    MainDialogHarness h;
    std::vector<std::string> listed;
    for (const char* name : kSplitFiles) listed.push_back(CopyInto(h.dir, File(name), name));

    h.ui.Then([&] { h.ui.Drop(listed, 20, 40); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_CUT_SIZE, std::to_string(kCutSize));
        h.ui.Check(IDC_MAIN_SYNC_CHECK, syncCheck);
        h.ui.Press(IDC_MAIN_SPLIT);
    });
    h.ui.Then([&] { EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "cut-fine ..."); });
    h.Run();

    int nextNumber = 1;
    for (const char* name : kSplitFiles) {
        SCOPED_TRACE(name);
        const CorpusFile& input = File(name);
        const auto pieces = PiecesOf(h.dir.path().string(), StemOf(name), "mp3");
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.front().number, nextNumber) << "numbers run on across the listed files";
        EXPECT_EQ(pieces.back().number, nextNumber + static_cast<int>(pieces.size()) - 1);
        nextNumber += static_cast<int>(pieces.size());
        EXPECT_TRUE(JoinPieces(pieces) == input.bytes) << "the pieces join back to the input byte for byte";

        if (!syncCheck) {
            EXPECT_EQ(pieces.size(), (input.bytes.size() + kCutSize - 1) / kCutSize);
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].bytes.size(), kCutSize);
            continue;
        }

        const std::set<std::size_t> frameStarts(input.frames.begin(), input.frames.end());
        std::size_t start = 0;
        bool carried = false;
        int midFrameStarts = 0;
        int startsWithoutSync = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE("piece " + std::to_string(pieces[i].number));
            const Bytes& piece = pieces[i].bytes;
            if (carried) {
                EXPECT_TRUE(PassesSyncRule(piece, 0)) << "a held-back sync begins the next piece";
            }
            if (i > 0 && frameStarts.count(start) == 0) ++midFrameStarts;
            if (i > 0 && !carried) ++startsWithoutSync;
            const std::size_t plainEnd = std::min(input.bytes.size(), start + (carried ? 2 : 0) + kCutSize);
            bool syncFound = false;
            const std::size_t end =
                plainEnd < input.bytes.size() ? ExtendedEnd(input.bytes, plainEnd, kCutSize, syncFound) : plainEnd;
            EXPECT_EQ(piece.size(), end - start);
            if (i + 1 < pieces.size() && plainEnd >= input.audioStart) {
                EXPECT_TRUE(syncFound) << "within the audio a sync pair comes before the budget runs out";
            }
            if (i + 1 == pieces.size()) {
                EXPECT_FALSE(syncFound) << "the last piece runs to the end of the file";
            }
            carried = syncFound;
            start += piece.size();
        }
        if (input.audioStart == 0) {
            EXPECT_EQ(startsWithoutSync, 0);
        }
        RecordProperty(StemOf(name) + "_starts_without_sync", startsWithoutSync);
        RecordProperty(StemOf(name) + "_pieces", static_cast<int>(pieces.size()));
        RecordProperty(StemOf(name) + "_mid_frame_starts", midFrameStarts);
    }
}

INSTANTIATE_TEST_SUITE_P(SyncCheck, CorpusSplit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

class CorpusExtract : public CorpusTest {};

// One piece from inside the audio of the cover file (behind its ID3v2 tag),
// then a split of the same file: the split starts with the file's own first
// bytes, not with a sync the extraction held back.
TEST_F(CorpusExtract, PieceFromAnOffsetEndsBeforeTheNextSyncAndLeavesNoCarry) {
    const CorpusFile& input = File(kCover);
    const std::size_t startPosition = input.audioStart + 1000;   // inside a frame
    const std::size_t cutSize = 5000;
    for (const bool syncCheck : {false, true}) {
        SCOPED_TRACE(syncCheck ? "sync check on" : "sync check off");
        MainDialogHarness h;
        const std::string path = CopyInto(h.dir, input, kCover);
        h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
        h.ui.Then([&] {
            h.ui.SetText(IDC_MAIN_CUT_SIZE, std::to_string(cutSize));
            h.ui.SetText(IDC_MAIN_START, std::to_string(startPosition));
            h.ui.Check(IDC_MAIN_SYNC_CHECK, syncCheck);
            h.ui.Press(IDC_MAIN_EXTRACT);
        });
        Bytes extracted;
        h.ui.Then([&] {
            EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "pick up -fine ...");
            extracted = ReadFileBytes(h.File("cover-0001.mp3"));
            h.ui.SetText(IDC_MAIN_CUT_SIZE, "-1");   // one piece holding the whole file
            h.ui.Press(IDC_MAIN_SPLIT);
        });
        h.Run();

        bool syncFound = false;
        const std::size_t end =
            syncCheck ? ExtendedEnd(input.bytes, startPosition + cutSize, cutSize, syncFound) : startPosition + cutSize;
        EXPECT_EQ(syncFound, syncCheck);
        const Bytes expected(input.bytes.begin() + static_cast<std::ptrdiff_t>(startPosition),
                             input.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        EXPECT_TRUE(extracted == expected)
            << "extracted " << extracted.size() << " bytes, expected " << expected.size();
        if (syncCheck) {
            EXPECT_TRUE(PassesSyncRule(input.bytes, end)) << "the piece ends just before a sync pair";
        }

        const auto pieces = PiecesOf(h.dir.path().string(), "cover", "mp3");
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_TRUE(pieces[0].bytes == input.bytes)
            << "the split after the extraction begins with the file's first byte";
    }
}

}   // namespace
}   // namespace vorlix::testing
