#include "base/path_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/new_file.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

// Paths are written with '\' here and turned into this system's separator.
std::string P(std::string path) {
    std::replace(path.begin(), path.end(), '\\', kPathSeparator);
    return path;
}

TEST(PathNames, TextOperationsTable) {
    struct Case {
        const char* path;
        const char* stripped;
        const char* base;
        const char* extension;
        const char* filePart;
        const char* directoryPart;
    };
    const Case cases[] = {
        {"E:\\songs\\song.live.mp3", "E:\\songs\\song.live", "E:\\songs\\song.live", "mp3", "song.live.mp3",
         "E:\\songs"},
        {"song.mp3", "song", "song", "mp3", "song.mp3", ""},
        {"E:\\songs\\a.b.mp3", "E:\\songs\\a.b", "E:\\songs\\a.b", "mp3", "a.b.mp3", "E:\\songs"},
        {"E:\\songs\\a%d.mp3", "E:\\songs\\a%d", "E:\\songs\\a%d", "mp3", "a%d.mp3", "E:\\songs"},
        {"E:\\a.mp3", "E:\\a", "E:\\a", "mp3", "a.mp3", "E:"},
        // The last '.' may lie in a folder name when the file name has none.
        {"E:\\my.songs\\song", "E:\\my", "E:\\my", "songs\\song", "song", "E:\\my.songs"},
        // Without any '.', the base is the whole path and the extension empty.
        {"E:\\songs\\song", "E:\\songs\\song", "E:\\songs\\song", "", "song", "E:\\songs"},
        {"", "", "", "", "", ""},
        // Names outside code page 932, in UTF-8 as every name.
        {"E:\\Björk 〜\\Café.mp3", "E:\\Björk 〜\\Café", "E:\\Björk 〜\\Café", "mp3", "Café.mp3", "E:\\Björk 〜"},
        {"Ñ0.mp3", "Ñ0", "Ñ0", "mp3", "Ñ0.mp3", ""},
        {"E:\\노래.mp3", "E:\\노래", "E:\\노래", "mp3", "노래.mp3", "E:"},
        {"E:\\k\\사랑 ♪.mp3", "E:\\k\\사랑 ♪", "E:\\k\\사랑 ♪", "mp3", "사랑 ♪.mp3", "E:\\k"},
        {"♥ mix 〜 live.mp3", "♥ mix 〜 live", "♥ mix 〜 live", "mp3", "♥ mix 〜 live.mp3", ""},
        {"E:\\Björk 〜\\Ü", "E:\\Björk 〜\\Ü", "E:\\Björk 〜\\Ü", "", "Ü", "E:\\Björk 〜"},
        {"E:\\♥ mix 〜 live.mp3", "E:\\♥ mix 〜 live", "E:\\♥ mix 〜 live", "mp3", "♥ mix 〜 live.mp3", "E:"},
        {"E:\\Björk 〜\\a", "E:\\Björk 〜\\a", "E:\\Björk 〜\\a", "", "a", "E:\\Björk 〜"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = P(c.path);
        PathBuffer out;
        StripExtension(out, path.c_str());
        EXPECT_EQ(out.view(), P(c.stripped));
        char extension[12] = "old";
        SplitExtension(out, extension, path.c_str());
        EXPECT_EQ(out.view(), P(c.base));
        EXPECT_STREQ(extension, P(c.extension).c_str());
        FilePartOf(path.c_str(), out);
        EXPECT_EQ(out.view(), P(c.filePart));
        DirectoryPartOf(out, path.c_str());
        EXPECT_EQ(out.view(), P(c.directoryPart));
    }
}

TEST(PathNames, AnExtensionLongerThanItsBufferIsCut) {
    PathBuffer base;
    char extension[8];
    SplitExtension(base, extension, "song.abcdefghij");
    EXPECT_EQ(base.view(), "song");
    EXPECT_STREQ(extension, "abcdefg");
}

TEST(PathNames, QueryFileSize) {
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("empty"), {});
    testing::WriteFileBytes(dir.File("million"), testing::Bytes(1000000, 7));
    EXPECT_EQ(QueryFileSize(dir.File("empty").c_str()), 0u);
    EXPECT_EQ(QueryFileSize(dir.File("missing").c_str()), 0u);
    EXPECT_EQ(QueryFileSize(dir.File("million").c_str()), 1000000u);
    EXPECT_EQ(QueryFileSize(dir.path().string().c_str()), 0u);   // a folder is no file
    // 64 bits: a 32-bit size would read 7 here.
    ASSERT_TRUE(testing::WriteSparseFile(dir.File("big"), (std::uint64_t{1} << 32) + 7, {}));
    EXPECT_EQ(QueryFileSize(dir.File("big").c_str()), (std::uint64_t{1} << 32) + 7);
}

TEST(PathNames, RenameRefusesAnExistingNameAndAMissingFile) {
    testing::TempDir dir;
    const auto a = dir.File("a.mp3"), b = dir.File("b.mp3"), c = dir.File("c.mp3");
    testing::WriteFileText(a, "A");
    testing::WriteFileText(b, "B");
    EXPECT_FALSE(RenameFileNoReplace(a.c_str(), b.c_str()));
    EXPECT_EQ(testing::ReadFileBytes(a), testing::BytesOf("A"));
    EXPECT_EQ(testing::ReadFileBytes(b), testing::BytesOf("B"));
    EXPECT_TRUE(RenameFileNoReplace(a.c_str(), c.c_str()));
    EXPECT_FALSE(testing::FileExists(a));
    EXPECT_EQ(testing::ReadFileBytes(c), testing::BytesOf("A"));
    EXPECT_FALSE(RenameFileNoReplace(a.c_str(), dir.File("d.mp3").c_str()));
}

TEST(PathNames, DeleteRemovesFilesButNeverFolders) {
    testing::TempDir dir;
    testing::WriteFileText(dir.File("f"), "x");
    std::filesystem::create_directory(dir.File("sub"));
    EXPECT_TRUE(DeleteFileNamed(dir.File("f").c_str()));
    EXPECT_FALSE(testing::FileExists(dir.File("f")));
    EXPECT_FALSE(DeleteFileNamed(dir.File("sub").c_str()));
    EXPECT_TRUE(testing::FileExists(dir.File("sub")));
}

// Each refusal carries its own cause, never one left by a call before it:
// the calls run in an order in which each cause differs from the last one.
TEST(PathNames, EachRefusedCallGivesItsOwnCause) {
    testing::TempDir dir;
    const auto a = dir.File("a.mp3"), b = dir.File("b.mp3"), missing = dir.File("missing.mp3");
    testing::WriteFileText(a, "A");
    testing::WriteFileText(b, "B");
    std::filesystem::create_directory(dir.File("sub"));
    const FileDone exists = RenameFileNoReplace(a.c_str(), b.c_str());
    ASSERT_FALSE(exists);
    EXPECT_TRUE(NameExistsError(exists.error)) << exists.error.Reason();
    const FileDone noSource = CopyPermissions(missing.c_str(), a.c_str());
    ASSERT_FALSE(noSource);
    EXPECT_TRUE(noSource.error.IsMissing()) << noSource.error.Reason();
    const FileDone folder = DeleteFileNamed(dir.File("sub").c_str());
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error.IsMissing()) << folder.error.Reason();
    const FileDone noFolder = ChangeCurrentDirectory(dir.File("none").c_str());
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(noFolder.error.IsMissing()) << noFolder.error.Reason();
    const FileDone copied = CopyPermissions(a.c_str(), b.c_str());
    EXPECT_TRUE(copied) << copied.error.Reason();
    EXPECT_EQ(copied.error, FileError{});
}

TEST(PathNames, FolderToEnterHoldsTheFile) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"E:\\songs\\a.mp3", "E:\\songs"},
        {"E:\\a.mp3", "E:\\"},   // the root, not the drive's current folder
        {"\\a.mp3", "\\"},       // the top of the current drive
        {"a.mp3", ""},           // no folder: the current one
        {"songs\\a.mp3", "songs"},
        {"\\my.songs\\a", "\\my.songs"},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        std::string folder = c.folder;
        for (char& ch : path) ch = ch == '\\' ? kPathSeparator : ch;
        for (char& ch : folder) ch = ch == '\\' ? kPathSeparator : ch;
        PathBuffer entered;
        entered.Assign("stale");
        FolderToEnter(path.c_str(), entered);
        EXPECT_EQ(entered.view(), folder) << c.path;
    }
}

TEST(PathBufferTest, CompositionNeverExceedsTheBuffer) {
    PathBuffer b;
    EXPECT_TRUE(b.Assign(std::string(259, 'a')));
    EXPECT_EQ(b.length(), 259u);
    EXPECT_FALSE(b.Assign(std::string(260, 'b')));   // refused, unchanged
    EXPECT_EQ(b.view(), std::string(259, 'a'));
    b.AssignCut(std::string(300, 'c'));
    EXPECT_EQ(b.view(), std::string(259, 'c'));
    EXPECT_FALSE(b.Format("%s-%04d", std::string(255, 'd').c_str(), 1));
    EXPECT_EQ(b.view(), std::string(259, 'c'));
    EXPECT_TRUE(b.Format("%s-%04d.%s", "x", 12, "mp3"));
    EXPECT_EQ(b.view(), "x-0012.mp3");
}

}   // namespace
}   // namespace vorlix
