// Lyrics rewrite and removal on a file of 4 GiB and more: the audio part is
// copied by a 64-bit count, so no byte outside the tag is lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "support/main_dialog_harness.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 1000;

TEST(LyricsLargeFile, WriteAndRemovalKeepEveryByteOutsideTheTag) {
    MainDialogHarness h;
    const std::string path = h.File("big.mp3");
    const std::string backup = h.File("big-old.mp3");
    const std::vector<Mark> marks = {
        {0, PatternBytes(100, 1)},
        {(std::uint64_t{1} << 32) - 50, PatternBytes(100, 2)},   // across the 32-bit boundary
        {kSize - 100, PatternBytes(100, 3)},
    };
    ASSERT_TRUE(WriteSparseFile(path, kSize, marks));
    h.WriteListFile(path + "\r\n");
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_LYR_ID, "LYR");
        h.ui.SetText(IDC_LYR_DATA, "words");
        h.ui.Press(IDC_LYR_WRITE);
    });
    h.Run();
    EXPECT_TRUE(HoldsSparseContent(backup, kSize, marks));
    // The field area: IND and LYR, then the six other built-in fields, empty.
    const std::string tag =
        "LYRICSBEGIN"
        "IND00002"
        "11"
        "LYR00005"
        "words"
        "EAR00000"
        "EAL00000"
        "ETT00000"
        "AUT00000"
        "INF00000"
        "IMG00000"
        "000082"
        "LYRICS200";
    std::vector<Mark> tagged = marks;
    tagged.push_back({kSize, BytesOf(tag)});
    const std::uint64_t taggedSize = kSize + tag.size();
    EXPECT_TRUE(HoldsSparseContent(path, taggedSize, tagged));

    h.ui.Then([&] { h.ui.Press(IDC_MAIN_LYRICS); });
    h.ui.Then([&] { h.ui.Press(IDC_LYR_REMOVE); });
    h.Run();
    EXPECT_TRUE(HoldsSparseContent(path, kSize, marks));
    EXPECT_TRUE(HoldsSparseContent(backup, taggedSize, tagged));
    for (const auto& box : h.ui.MessageBoxes()) EXPECT_NE(box.caption, "vorlix") << box.text;
}

}   // namespace
}   // namespace vorlix
