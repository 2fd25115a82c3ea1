#include "lyrics3/lyrics_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_files.h"

namespace vorlix {
namespace {

// A rewrite refused before it touches anything names the file, the step it
// stopped at and the system's cause, in the one failure record.
TEST(LyricsFile, ARefusedRewriteGivesTheStepTheFileAndTheCause) {
    testing::TempDir dir;
    testing::WriteFileText(dir.File("song.mp3"), "audio");
    std::filesystem::create_directory(dir.File("folder.mp3"));
    std::filesystem::create_symlink(dir.File("song.mp3"), dir.File("link.mp3"));
    std::filesystem::create_directory(dir.File("taken-old.mp3"));
    testing::WriteFileText(dir.File("taken.mp3"), "audio");
    struct Case {
        const char* name;
        std::string file;
        LyricsFileOutcome outcome;
        FailureStep step;
        FileError cause;
        std::string failed;   // the file the record names
    };
    const Case cases[] = {
        {"a missing file", dir.File("none.mp3"), LyricsFileOutcome::Missing, FailureStep::Open,
         ErrorForKind(FileKind::Missing), dir.File("none.mp3")},
        {"a folder", dir.File("folder.mp3"), LyricsFileOutcome::NotAFile, FailureStep::Open, FileError{FileError::kFolder},
         dir.File("folder.mp3")},
        {"a link", dir.File("link.mp3"), LyricsFileOutcome::Link, FailureStep::Open, FileError{FileError::kLink},
         dir.File("link.mp3")},
        {"a backup name held by a folder", dir.File("taken.mp3"), LyricsFileOutcome::BackupFailed,
         FailureStep::Rename, FileError{FileError::kFolder}, dir.File("taken-old.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathBuffer file;
        ASSERT_TRUE(file.Assign(c.file));
        PathBuffer backup;
        ASSERT_TRUE(MakeBackupName(file.c_str(), backup));
        const LyricsFileResult result = CheckRewrite(file, backup);
        EXPECT_EQ(result.outcome, c.outcome);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->step, c.step);
        EXPECT_EQ(result.failure->cause, c.cause) << result.failure->cause.Reason();
        EXPECT_EQ(result.failure->file, c.failed);
    }
    PathBuffer song;
    ASSERT_TRUE(song.Assign(dir.File("song.mp3")));
    PathBuffer backup;
    ASSERT_TRUE(MakeBackupName(song.c_str(), backup));
    const LyricsFileResult ready = CheckRewrite(song, backup);
    EXPECT_EQ(ready.outcome, LyricsFileOutcome::Done);
    EXPECT_FALSE(ready.failure) << "a rewrite that may go on names no failure";
}

}   // namespace
}   // namespace vorlix
