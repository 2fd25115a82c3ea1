#include "base/owned_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/owned_names.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::BytesOf;
using testing::TempDir;
using testing::WriteFileBytes;

// A record under this process's id that this process did not make was left
// by an earlier process that had the same id (ids are given out again, by
// Wine at once): it is stale. The records this process made are not, nor
// those of a process that runs.
TEST(OwnedRecords, ARecordOfThisProcessIdThatItDidNotMakeIsStale) {
    TempDir dir;
    const std::string song = dir.File("song.mp3");
    WriteFileBytes(song, BytesOf("audio"));
    RecordWriter writer("VORLXTS1");
    writer.Text("what the record holds");
    const std::vector<std::uint8_t> record = writer.Finish();

    const auto made = WriteOwnedRecord(song.c_str(), "test-", record, nullptr);
    ASSERT_TRUE(made);
    const std::string earlier = OwnedNameIn(FolderOf(song), "test-", "");
    WriteFileBytes(earlier, record);
    ASSERT_NE(OwnerOfName(earlier.substr(FolderOf(earlier).size()), "test-", ""), 0u);
    // A process that runs: the first one of the system (id 1).
    const std::string parents = dir.File(".vorlix-test-1-0123456789abcdef");
    WriteFileBytes(parents, record);

    EXPECT_EQ(StaleOwnedRecords(song.c_str(), "test-"), std::vector<std::string>{earlier});
}

}   // namespace
}   // namespace vorlix
