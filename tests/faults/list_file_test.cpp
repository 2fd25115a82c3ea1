// The list file written by 「終了」 on a disk that fails: the new list takes
// the file's name only when all of it was written, so the old list survives
// byte for byte and nothing else is left next to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/file_faults.h"
#include "fault_support.h"
#include "res/resource.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

// Unsorted, so that sorting makes a list that differs from the file's.
constexpr char kOldList[] = "C:\\music\\b.mp3\r\nC:\\music\\a.mp3\r\n";
constexpr char kSortedList[] = "C:\\music\\a.mp3\r\nC:\\music\\b.mp3\r\n";

class ListFile : public FaultTest {
protected:
    // Sorts the list, then presses 「終了」 with the faults in force.
    FolderContents EndWith(FileFaults faults) {
        h.WriteListFile(kOldList);
        h.ui.Then([this] { h.ui.Press(IDC_MAIN_SORT); });
        PressLater(IDC_MAIN_END, faults);
        EXPECT_EQ(h.Run(), 0);
        return ContentsOf(h.dir.path());
    }
};

TEST_F(ListFile, WrittenWholeOnAGoodDisk) {
    EXPECT_EQ(EndWith(FileFaults{}), (FolderContents{{"vorlix.ini", BytesOf(kSortedList)}}));
}

TEST_F(ListFile, TheOldListSurvivesAFailingDisk) {
    const auto size = static_cast<std::int64_t>(std::string(kSortedList).size());
    struct Case {
        const char* name;
        FaultPoint point;
        std::int64_t spaceLeft;
    } cases[] = {
        {"disk full from the start", {}, 0},
        {"one byte of room", {}, 1},
        {"room for all but the last byte", {}, size - 1},
        {"the write fails", {FaultCall::Write, 1, FaultEffect::Fail, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFaults faults(c.point);
        faults.SetSpaceLeft(c.spaceLeft);
        EXPECT_EQ(EndWith(faults), (FolderContents{{"vorlix.ini", BytesOf(kOldList)}}));
    }
}

}   // namespace
}   // namespace vorlix
