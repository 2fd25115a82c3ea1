// Sequential renaming, called directly: numbers from 0000 in list order, each
// file in its own folder, a refused rename keeping its number for the next
// file, no file ever replaced, and what the closing box shows.
#include "stream/rename_sequential.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/new_file.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

class RenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        for (const char* name : {"one", "two", "three"}) {
            folders.push_back(dir.File(name));
            std::filesystem::create_directory(folders.back());
        }
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    // Writes a file named name into folder i with its own bytes, and gives its path.
    std::string Put(int i, const std::string& name) {
        const std::string path = folders[static_cast<std::size_t>(i)] + "/" + name;
        WriteFileBytes(path, BytesOf(name + " in " + std::to_string(i)));
        return path;
    }
    Bytes Contents(int i, const std::string& name) const { return BytesOf(name + " in " + std::to_string(i)); }
    Bytes Read(int i, const std::string& name) const {
        return ReadFileBytes(folders[static_cast<std::size_t>(i)] + "/" + name);
    }
    bool Exists(int i, const std::string& name) const {
        return FileExists(folders[static_cast<std::size_t>(i)] + "/" + name);
    }
    void Rename(const std::string& output) { last = RenameSequential(inputList.Listed(), PathOf(output)); }
    // The box's text is the last name built, its caption the last entry's folder.
    void ExpectBox(const std::string& text, const std::string& caption) {
        EXPECT_EQ(last.lastName.view(), text);
        EXPECT_EQ(last.directory.view(), caption);
    }

    InputList inputList;
    RenameResult last;
    TempDir dir;
    std::filesystem::path previous;
    std::vector<std::string> folders;
};

TEST_F(RenameTest, ThreeFilesInThreeFoldersTakeNumbersFromZero) {
    SetInputList(inputList, {Put(0, "a.mp3"), Put(1, "b.mp3"), Put(2, "c.mp3")});
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(1, "vorlix-0001.mp3"), Contents(1, "b.mp3"));
    EXPECT_EQ(Read(2, "vorlix-0002.mp3"), Contents(2, "c.mp3"));
    EXPECT_FALSE(Exists(0, "a.mp3") || Exists(1, "b.mp3") || Exists(2, "c.mp3"));
    EXPECT_FALSE(FileExists(dir.File("out")));
    ExpectBox("vorlix-0002.mp3", folders[2]);
    EXPECT_EQ(std::filesystem::current_path(), previous) << "the current folder is the caller's";

    // The list still names the old files: every rename fails and nothing changes.
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(2, "vorlix-0002.mp3"), Contents(2, "c.mp3"));
    EXPECT_FALSE(Exists(0, "vorlix-0001.mp3"));
    ExpectBox("vorlix-0000.mp3", folders[2]);   // no rename used a number up
}

// Relative entries name files of the folder the run started in, every one
// of them: renaming the first changes nothing the second is looked for by.
TEST_F(RenameTest, RelativeEntriesInOneSubfolderAreAllRenamed) {
    std::filesystem::current_path(dir.path());
    Put(0, "a.mp3");
    Put(0, "b.mp3");
    SetInputList(inputList, {"one/a.mp3", "one/b.mp3"});
    Rename("vorlix.mp3");
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0001.mp3"), Contents(0, "b.mp3"));
    EXPECT_TRUE(last.notRenamed.empty()) << last.notRenamed[0].file << ": " << last.notRenamed[0].cause.Reason();
    EXPECT_EQ(last.renamed, 2);
    ExpectBox("vorlix-0001.mp3", "one");
    EXPECT_EQ(last.folderToEnter.view(), "one");
    EXPECT_EQ(std::filesystem::current_path(), dir.path());
}

TEST_F(RenameTest, VanishedFileDoesNotUseUpItsNumber) {
    SetInputList(inputList, {Put(0, "a.mp3"), folders[1] + "/gone.mp3", Put(2, "c.mp3")});
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(2, "vorlix-0001.mp3"), Contents(2, "c.mp3"));
    EXPECT_FALSE(Exists(1, "vorlix-0001.mp3"));
    ExpectBox("vorlix-0001.mp3", folders[2]);
}

TEST_F(RenameTest, EntryWhoseFolderIsGoneLeavesTheSameNameElsewhereAlone) {
    // The second entry's folder is gone; the current folder (the first
    // entry's) holds an unlisted file of the same name.
    const std::string unlisted = Put(0, "b.mp3");
    SetInputList(inputList, {Put(0, "a.mp3"), dir.File("gone") + "/b.mp3", Put(2, "c.mp3")});
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(ReadFileBytes(unlisted), Contents(0, "b.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "a.mp3"));
    EXPECT_FALSE(Exists(0, "vorlix-0001.mp3"));
    EXPECT_EQ(Read(2, "vorlix-0001.mp3"), Contents(2, "c.mp3"));
    ExpectBox("vorlix-0001.mp3", folders[2]);
}

TEST_F(RenameTest, NeverReplacesAFileOfTheNewName) {
    // Taken names: vorlix-0000 in the first folder, vorlix-0001 in the second.
    const std::string a = Put(0, "a.mp3");
    Put(0, "vorlix-0000.mp3");
    const std::string b = Put(1, "b.mp3");
    Put(1, "vorlix-0001.mp3");
    SetInputList(inputList, {a, b, Put(2, "c.mp3")});
    Rename(dir.File("vorlix.mp3"));
    EXPECT_EQ(Read(0, "a.mp3"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(0, "vorlix-0000.mp3"), Contents(0, "vorlix-0000.mp3"));
    // The first kept number 0000, which is free in the second folder.
    EXPECT_EQ(Read(1, "vorlix-0000.mp3"), Contents(1, "b.mp3"));
    EXPECT_EQ(Read(1, "vorlix-0001.mp3"), Contents(1, "vorlix-0001.mp3"));
    EXPECT_EQ(Read(2, "vorlix-0001.mp3"), Contents(2, "c.mp3"));
    ExpectBox("vorlix-0001.mp3", folders[2]);

    // One entry gets the bare name, and that too is refused when taken.
    const std::string d = Put(0, "d.mp3");
    Put(0, "single.mp3");
    SetInputList(inputList, {d});
    Rename(dir.File("single.mp3"));
    EXPECT_EQ(Read(0, "d.mp3"), Contents(0, "d.mp3"));
    EXPECT_EQ(Read(0, "single.mp3"), Contents(0, "single.mp3"));
    ExpectBox("single.mp3", folders[0]);
}

TEST_F(RenameTest, OneFileTakesTheBareOutputName) {
    SetInputList(inputList, {Put(1, "b.mp3")});
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(Read(1, "vorlix.mp3"), Contents(1, "b.mp3"));
    EXPECT_FALSE(Exists(1, "b.mp3"));
    ExpectBox("vorlix.mp3", folders[1]);
}

TEST_F(RenameTest, EmptyListRenamesNothingAndNamesNoFolder) {
    const std::string a = Put(0, "a.mp3");
    SetInputList(inputList, {a});
    inputList.count = 0;
    Rename(dir.File("out/vorlix.mp3"));
    EXPECT_EQ(Read(0, "a.mp3"), Contents(0, "a.mp3"));
    ExpectBox("vorlix.mp3", "");
    EXPECT_EQ(std::filesystem::current_path(), previous);
}

TEST_F(RenameTest, NamesThatDoNotFit) {
    // An extension of more than 11 characters is cut to 11.
    SetInputList(inputList, {Put(0, "a.mp3"), Put(1, "b.mp3")});
    Rename(dir.File("song.abcdefghijklmnop"));
    EXPECT_EQ(Read(0, "song-0000.abcdefghijk"), Contents(0, "a.mp3"));
    EXPECT_EQ(Read(1, "song-0001.abcdefghijk"), Contents(1, "b.mp3"));
    ExpectBox("song-0001.abcdefghijk", folders[1]);

    // A numbered name longer than 259 characters is not tried: the files keep their names.
    const std::string longBase(252, 'n');
    SetInputList(inputList, {Put(0, "c.mp3"), Put(1, "d.mp3")});
    Rename(longBase + ".mp3");
    EXPECT_EQ(Read(0, "c.mp3"), Contents(0, "c.mp3"));
    EXPECT_EQ(Read(1, "d.mp3"), Contents(1, "d.mp3"));
    EXPECT_EQ(last.lastName.view(), longBase + ".mp3");
    EXPECT_EQ(last.renamed, 0);
    ASSERT_EQ(last.notRenamed.size(), 2u);
    EXPECT_EQ(last.notRenamed[0].step, FailureStep::Name);
    EXPECT_FALSE(last.notRenamed[0].cause);
}

// A folder in the list is no file to rename; a missing entry and one whose
// new name is taken are refused by the system. Each keeps its name, is
// named with its cause, and leaves its number to the next file.
TEST_F(RenameTest, EntriesThatKeepTheirNamesAreNamedWithTheCause) {
    const std::string folder = folders[0] + "/album.mp3";
    std::filesystem::create_directory(folder);
    Put(2, "vorlix-0001.mp3");
    SetInputList(inputList, {folder, folders[1] + "/missing.mp3", Put(1, "b.mp3"), Put(2, "c.mp3")});
    Rename(dir.File("vorlix.mp3"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Read(1, "vorlix-0000.mp3"), Contents(1, "b.mp3"));
    EXPECT_EQ(Read(2, "c.mp3"), Contents(2, "c.mp3")) << "vorlix-0001.mp3 is taken in its folder";
    EXPECT_EQ(Read(2, "vorlix-0001.mp3"), Contents(2, "vorlix-0001.mp3"));
    ASSERT_EQ(last.notRenamed.size(), 3u);
    EXPECT_EQ(last.notRenamed[0].file, folder);
    EXPECT_EQ(last.notRenamed[0].cause.code, FileError::kFolder);
    EXPECT_EQ(last.notRenamed[1].file, folders[1] + "/missing.mp3");
    EXPECT_TRUE(last.notRenamed[1].cause.IsMissing());
    EXPECT_EQ(last.notRenamed[2].file, folders[2] + "/c.mp3");
    EXPECT_TRUE(NameExistsError(last.notRenamed[2].cause)) << last.notRenamed[2].cause.Reason();
    EXPECT_EQ(last.notRenamed[0].step, FailureStep::Open);
    EXPECT_EQ(last.notRenamed[1].step, FailureStep::Rename);
    EXPECT_EQ(last.notRenamed[2].step, FailureStep::Rename);
    EXPECT_EQ(last.renamed, 1);
}

}   // namespace
}   // namespace vorlix
