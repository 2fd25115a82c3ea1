#include "base/backup_rename.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/new_file.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const Bytes kOriginal = PatternBytes(400, 1);
const Bytes kNew = PatternBytes(300, 2);
const Bytes kOlderBackup = BytesOf("an older backup");

// The folder's files by name, the records' and temporaries' by their kind.
std::map<std::string, Bytes> Folder(const TempDir& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename();
        if (name.starts_with(".vorlix-intent-")) name = "record";
        if (name.starts_with(".vorlix-") && name.ends_with(".tmp")) name = "temporary";
        files[name] = ReadFileBytes(entry.path());
    }
    return files;
}

struct Names {
    std::string file, backup, temporary;
};

// The first step of the renames on a system without the exchange: an older
// backup goes only when it is a regular file; anything else under the name
// fails the rename and is left, the file where it was.
TEST(BackupRename, RenameToBackupReplacesOnlyAnOlderBackupFile) {
    enum class There { Nothing, OlderBackup, Folder, Link };
    const struct {
        const char* name;
        There there;
        bool renamed;
    } kCases[] = {
        {"no backup yet", There::Nothing, true},
        {"an older backup", There::OlderBackup, true},
        {"a folder under the backup name", There::Folder, false},
        {"a link under the backup name", There::Link, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Names n{dir.File("song.mp3"), dir.File("song-old.mp3"), {}};
        WriteFileBytes(n.file, kOriginal);
        WriteFileBytes(dir.File("elsewhere"), kOlderBackup);
        if (c.there == There::OlderBackup) WriteFileBytes(n.backup, kOlderBackup);
        if (c.there == There::Folder) std::filesystem::create_directory(n.backup);
        if (c.there == There::Link) std::filesystem::create_symlink("elsewhere", n.backup);
        const FileDone moved = RenameToBackup(n.file.c_str(), n.backup.c_str());
        EXPECT_EQ(static_cast<bool>(moved), c.renamed);
        EXPECT_EQ(static_cast<bool>(moved.error), !c.renamed);
        EXPECT_EQ(ReadFileBytes(dir.File("elsewhere")), kOlderBackup);
        if (c.renamed) {
            EXPECT_FALSE(std::filesystem::exists(n.file));
            EXPECT_EQ(ReadFileBytes(n.backup), kOriginal);
        } else {
            EXPECT_EQ(ReadFileBytes(n.file), kOriginal);
            EXPECT_EQ(std::filesystem::is_directory(n.backup), c.there == There::Folder);
            EXPECT_EQ(std::filesystem::is_symlink(n.backup), c.there == There::Link);
        }
    }
}

TEST(BackupRename, ReplacesTheFileAndKeepsItUnderTheBackupName) {
    for (bool olderBackup : {false, true}) {
        SCOPED_TRACE(olderBackup ? "an older backup there" : "no backup yet");
        TempDir dir;
        const Names n{dir.File("song.mp3"), dir.File("song-old.mp3"), {}};
        WriteFileBytes(n.file, kOriginal);
        if (olderBackup) WriteFileBytes(n.backup, kOlderBackup);
        const auto asRead = SnapshotOf(n.file.c_str());
        NewFile fresh(n.file);
        fresh.Stream().WriteBlock(kNew);
        const std::string temporary = fresh.Keep();
        ASSERT_FALSE(temporary.empty());
        EXPECT_EQ(ReplaceKeepingBackup(temporary, n.file.c_str(), n.backup.c_str(), *asRead).outcome,
                  BackupOutcome::Done);
        EXPECT_EQ(Folder(dir), (std::map<std::string, Bytes>{{"song.mp3", kNew}, {"song-old.mp3", kOriginal}}));
    }
}

TEST(BackupRename, AFileChangedSinceItWasReadIsNotRenamed) {
    TempDir dir;
    const Names n{dir.File("song.mp3"), dir.File("song-old.mp3"), {}};
    WriteFileBytes(n.file, kOriginal);
    const auto asRead = SnapshotOf(n.file.c_str());
    // Another program puts another file under the name.
    WriteFileBytes(dir.File("other"), kOlderBackup);
    std::filesystem::rename(dir.File("other"), n.file);
    NewFile fresh(n.file);
    fresh.Stream().WriteBlock(kNew);
    const std::string temporary = fresh.Keep();
    const BackupResult result = ReplaceKeepingBackup(temporary, n.file.c_str(), n.backup.c_str(), *asRead);
    EXPECT_EQ(result.outcome, BackupOutcome::Changed);
    EXPECT_EQ(result.failure, ChangedSinceRead(n.file));
    EXPECT_EQ(Folder(dir), (std::map<std::string, Bytes>{{"song.mp3", kOlderBackup}}));
}

// A run killed after its intent record, with the names as each rename of it
// (or a user) left them; the next run finishes or undoes as the record says.
TEST(BackupRename, TheNextRunActsOnlyOnWhatTheRecordNames) {
    using Files = std::map<std::string, Bytes>;
    struct Case {
        const char* name;
        std::function<void(const Names&)> left;   // from: the file, the new file, an older backup
        Files after;
        int finished;
        int undone;
    };
    const Case cases[] = {
        {"no rename made", [](const Names&) {}, {{"song.mp3", kNew}, {"song-old.mp3", kOriginal}}, 1, 0},
        {"the names exchanged",
         [](const Names& n) {
             std::filesystem::rename(n.file, n.file + ".x");
             std::filesystem::rename(n.temporary, n.file);
             std::filesystem::rename(n.file + ".x", n.temporary);
         },
         {{"song.mp3", kNew}, {"song-old.mp3", kOriginal}}, 1, 0},
        {"between the two renames",
         [](const Names& n) {
             std::filesystem::rename(n.file, n.backup);
         },
         {{"song.mp3", kNew}, {"song-old.mp3", kOriginal}}, 1, 0},
        // Finished too: the killed run may not have told of it, and a
        // rewrite on top would put its result in the original's place.
        {"every rename made",
         [](const Names& n) {
             std::filesystem::rename(n.file, n.backup);
             std::filesystem::rename(n.temporary, n.file);
         },
         {{"song.mp3", kNew}, {"song-old.mp3", kOriginal}}, 1, 0},
        {"the new file cut short",
         [](const Names& n) {
             std::filesystem::rename(n.file, n.backup);
             std::filesystem::resize_file(n.temporary, 10);
         },
         {{"song.mp3", kOriginal}, {"temporary", Bytes(kNew.begin(), kNew.begin() + 10)}}, 0, 1},
        {"the file removed by the user, the backup alone",
         [](const Names& n) {
             std::filesystem::remove(n.temporary);
             std::filesystem::rename(n.file, n.backup);
             WriteFileBytes(n.file, kOlderBackup);
         },
         {{"song.mp3", kOlderBackup}, {"song-old.mp3", kOriginal}, {"record", {}}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Names n{dir.File("song.mp3"), dir.File("song-old.mp3"), {}};
        WriteFileBytes(n.file, kOriginal);
        WriteFileBytes(n.backup, kOlderBackup);
        const auto asRead = SnapshotOf(n.file.c_str());
        NewFile fresh(n.file);
        fresh.Stream().WriteBlock(kNew);
        n.temporary = fresh.Keep();
        // The record, by a process that then ends as a kill would end it.
        const pid_t child = fork();
        if (child == 0) _exit(RecordRenames(n.temporary, n.file.c_str(), n.backup.c_str(), *asRead) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        c.left(n);
        const bool recordKept = c.after.contains("record");
        Files expected = c.after;
        if (recordKept) expected["record"] = Folder(dir)["record"];
        // The sweep spares what a record names.
        RemoveStaleTemporaries(n.file);
        const RecoveryResult recovered = RecoverInterruptedRenames(n.file.c_str());
        EXPECT_TRUE(recovered.Ok());
        EXPECT_EQ(recovered.finished, c.finished);
        EXPECT_EQ(recovered.undone, c.undone);
        EXPECT_EQ(Folder(dir), expected);
    }
}

}   // namespace
}   // namespace vorlix
