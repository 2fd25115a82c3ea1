// Sequential renaming of real MP3 files in three folders, through the main
// dialog: each file takes the output name with a four-digit number in its own
// folder, keeps its bytes, and never replaces a file already there.
#include <gtest/gtest.h>

#include <filesystem>

#include "corpus/corpus.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix::testing {
namespace {

class CorpusRename : public CorpusTest {};

TEST_F(CorpusRename, ListedFilesTakeNumberedNamesInTheirOwnFolders) {
    MainDialogHarness h;
    const char* const names[] = {kCbr, kVbr, kCover};
    std::vector<std::string> folders;
    std::vector<std::string> listed;
    for (const char* folder : {"one", "two", "three"}) {
        folders.push_back(h.File(folder));
        std::filesystem::create_directory(folders.back());
    }
    for (int i = 0; i < 3; ++i) listed.push_back(folders[i] + "/" + names[i]);
    for (int i = 0; i < 3; ++i) WriteFileBytes(listed[i], File(names[i]).bytes);
    // A file of the second new name in the second folder: that rename is refused, and
    // the third file is offered the number the second could not use.
    const Bytes squatter = BytesOf("not an mp3 file");
    WriteFileBytes(folders[1] + "/renamed-0001.mp3", squatter);

    h.ui.Then([&] { h.ui.Drop(listed, 20, 40); });
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, h.File("out/renamed.mp3"));
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.ui.Then([&] {
        EXPECT_TRUE(ReadFileBytes(folders[0] + "/renamed-0000.mp3") == File(kCbr).bytes);
        EXPECT_FALSE(FileExists(listed[0]));
        EXPECT_TRUE(ReadFileBytes(listed[1]) == File(kVbr).bytes) << "refused: the new name exists";
        EXPECT_TRUE(ReadFileBytes(folders[1] + "/renamed-0001.mp3") == squatter);
        EXPECT_TRUE(ReadFileBytes(folders[2] + "/renamed-0001.mp3") == File(kCover).bytes);
        EXPECT_FALSE(FileExists(listed[2]));
        EXPECT_FALSE(FileExists(h.File("out")));
        // The list still names the old files: only the second is still there, and
        // number 0000 is free in its folder.
        h.ui.Press(IDC_MAIN_RENAME);
    });
    h.Run();

    EXPECT_TRUE(ReadFileBytes(folders[1] + "/renamed-0000.mp3") == File(kVbr).bytes);
    EXPECT_FALSE(FileExists(listed[1]));
    EXPECT_TRUE(ReadFileBytes(folders[1] + "/renamed-0001.mp3") == squatter);
    EXPECT_TRUE(ReadFileBytes(folders[0] + "/renamed-0000.mp3") == File(kCbr).bytes);
    EXPECT_TRUE(ReadFileBytes(folders[2] + "/renamed-0001.mp3") == File(kCover).bytes);

    ASSERT_EQ(h.ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(h.ui.MessageBoxes()[0].text, "renamed-0001.mp3");
    EXPECT_EQ(h.ui.MessageBoxes()[0].caption, folders[2]);
    EXPECT_EQ(h.ui.MessageBoxes()[1].text, "renamed-0001.mp3");
    EXPECT_EQ(h.ui.MessageBoxes()[1].caption, folders[2]);
}

}   // namespace
}   // namespace vorlix::testing
