// Cutting real MP3 files by time, through the main dialog and the cut-by-time
// dialog: the span becomes byte offsets by the file's size over the stated
// playing time, and with the sync check on the piece runs on to just before
// the next FF xx pair (xx above E0).
#include <gtest/gtest.h>

#include "corpus/corpus.h"
#include "corpus/pieces.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

class CorpusCutByTime : public CorpusTest {};

TEST_F(CorpusCutByTime, SpanOfTheStatedPlayingTimeIsCopiedFromItsByteOffset) {
    for (const std::string& name : PlainAudioFiles()) {
        for (const bool syncCheck : {false, true}) {
            SCOPED_TRACE(name + (syncCheck ? ", sync check on" : ", sync check off"));
            const CorpusFile& input = File(name);
            MainDialogHarness h;
            const std::string path = CopyInto(h.dir, input, name);
            h.ui.Then([&] { h.ui.Drop({path}, 20, 40); });
            h.ui.Then([&] {
                h.ui.Check(IDC_MAIN_SYNC_CHECK, syncCheck);
                h.ui.Press(IDC_MAIN_CUT_BY_TIME);
            });
            // The later time first, in another form: the piece is named after the earlier one.
            h.ui.Then([&] {
                ASSERT_EQ(h.ui.CurrentTemplate(), "CUTBYTIME");
                h.ui.SetText(IDC_CUT_WHOLE_TIME, "00:04");
                h.ui.SetText(IDC_CUT_FIRST_TIME, "0:00:03");
                h.ui.SetText(IDC_CUT_SECOND_TIME, "00:01");
                h.ui.Press(IDC_CUT_RUN);
            });
            h.ui.Then([&] { h.ui.Press(IDC_CUT_CANCEL); });
            h.ui.Then([&] { EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "cut by time-fine ..."); });
            h.Run();

            ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
            EXPECT_EQ(h.ui.MessageBoxes()[0].text, "cut");
            EXPECT_EQ(h.ui.MessageBoxes()[0].caption, "vorlix");

            const std::size_t bytesPerSecond = input.bytes.size() / 4;
            const std::size_t start = bytesPerSecond;
            std::size_t end = 3 * bytesPerSecond;
            bool syncFound = false;
            if (syncCheck) end = ExtendedEnd(input.bytes, end, 2 * bytesPerSecond, syncFound);
            EXPECT_EQ(syncFound, syncCheck);
            const Bytes expected(input.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                 input.bytes.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string stem = name.substr(0, name.rfind('.'));
            const Bytes piece = ReadFileBytes(h.File(stem + "-0001.mp3"));
            EXPECT_EQ(piece.size(), expected.size());
            EXPECT_TRUE(piece == expected);
        }
    }
}

}   // namespace
}   // namespace vorlix::testing
