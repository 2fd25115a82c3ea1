// A piece's output opened again after it was closed: bytes changed in place
// at their offsets, and writing going on at its end, not over its start.
#include <gtest/gtest.h>

#include "frames/file_io.h"
#include "support/test_files.h"

namespace vorlix::frames {
namespace {

using testing::BytesOf;

TEST(OutputFile, ReopenedTakesChangesInPlaceAndGoesOnAtItsEnd) {
    testing::TempDir dir;
    const std::string target = dir.File("piece.mp3");
    OutputFile out(target);
    ASSERT_TRUE(out.Write(BytesOf("head body")));
    ASSERT_TRUE(out.Close());
    ASSERT_TRUE(out.Reopen());
    EXPECT_EQ(out.Position(), 9u);
    ASSERT_TRUE(out.Write(BytesOf(" tail")));
    ASSERT_TRUE(out.WriteAt(0, BytesOf("HEAD")));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(testing::ReadFileBytes(target), BytesOf("HEAD body tail"));
}

}   // namespace
}   // namespace vorlix::frames
