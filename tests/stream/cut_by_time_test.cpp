// Cutting by time, called directly: the time texts, the proportion from
// times to byte offsets (wide, clamped to the file), the piece name, the
// "cut" box, and the carry that a cut must not hand on.
#include "stream/cut_by_time.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "stream/split.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

TEST(ParseTimeText, FormsAndMalformedParts) {
    const struct {
        const char* text;
        std::int32_t seconds;
    } cases[] = {
        {"1:02:03", 3723},
        {"01:30", 90},
        {"90", 90},
        {"1:2:3:4", 0},   // more than two ':'
        {"", 0},
        {":30", 30},
        {"1::", 3600},
        {" 2: +3", 123},   // leading blanks and a sign, as the text-to-integer conversion takes them
        {"-1:00", -60},
        {"1:xx", 60},     // a part without digits counts 0
        {"2m:5s", 125},   // each part ends at its first other character
        {"00:00", 0},
        {"99:99:99", 99 * 3600 + 99 * 60 + 99},
        // Far beyond any playing time: saturates instead of overflowing.
        {"99999999999999999", INT32_MAX},
        {"-99999999999:00:00", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseTimeText(c.text), c.seconds) << '"' << c.text << '"';
}

class CutByTimeTest : public ::testing::Test {
protected:
    // Writes the first listed file and gives its bytes.
    void ListFile(const Bytes& bytes, const char* name = "live.mp3") {
        WriteFileBytes(dir.File(name), bytes);
        SetInputList(inputList, {dir.File(name)});
    }
    // Cuts and keeps the report: the dialog shows its "cut" box only for a cut that ran.
    void Cut(const char* extension, const char* whole, const char* first, const char* second) {
        last_ =
            CutByTime(inputList.entries[0], inputList.Listed(), CutOptions{extension, whole, first, second, syncCheck});
        if (last_) ++cutsRun_;
    }
    void ExpectTheCutRan() {
        ASSERT_TRUE(last_.has_value()) << "the cut ran, so its box comes";
        EXPECT_TRUE(last_->skipped.empty());
        last_.reset();
    }
    std::size_t FilesInDir() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }

    InputList inputList;
    bool syncCheck = false;
    TempDir dir;
    std::optional<PieceReport> last_;
    int cutsRun_ = 0;
};

TEST_F(CutByTimeTest, SpanBecomesOffsetsByTheProportionInEitherOrder) {
    const Bytes data = PatternBytes(1800000, 5);
    ListFile(data);
    const struct {
        const char* first;
        const char* second;
    } orders[] = {{"00:30", "01:00"}, {"01:00", "00:30"}};
    for (const auto& o : orders) {
        SCOPED_TRACE(std::string(o.first) + " to " + o.second);
        std::filesystem::remove(dir.File("live-0030.mp3"));
        Cut("mp3", "03:00", o.first, o.second);
        EXPECT_EQ(ReadFileBytes(dir.File("live-0030.mp3")), Slice(data, 300000, 300000));
        EXPECT_EQ(FilesInDir(), 2u);
        ExpectTheCutRan();
    }
}

TEST_F(CutByTimeTest, NameTextIsTheEarlierTimeWithoutColons) {
    const Bytes data = PatternBytes(1800, 6);   // 10 bytes a second over 03:00
    ListFile(data);
    const struct {
        const char* first;
        const char* second;
        const char* piece;
        std::size_t from;
        std::size_t count;
    } cases[] = {
        {"1:30", "0:02:00", "live-130.ext", 900, 300},   // the earlier time's own text
        {":30", "01:00", "live-30.ext", 300, 300},
        {"", "00:10", "live-.ext", 0, 100},          // an empty text: an empty name text
        {"0:20", "00:20", "live-020.ext", 200, 1},   // equal times: the first text, a piece of one byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        Cut("ext", "03:00", c.first, c.second);
        EXPECT_EQ(ReadFileBytes(dir.File(c.piece)), Slice(data, c.from, c.count));
        ExpectTheCutRan();
    }
}

TEST_F(CutByTimeTest, ZeroWholeTimeDoesNothingAtAll) {
    ListFile(PatternBytes(1000));
    for (const char* whole : {"00:00", "", "abc", "0:0:0"}) {
        Cut("mp3", whole, "00:01", "00:02");
        EXPECT_FALSE(last_.has_value()) << whole;
        EXPECT_EQ(FilesInDir(), 1u) << whole;
    }
}

TEST_F(CutByTimeTest, TimesPastTheEndAndAMissingFile) {
    const Bytes data = PatternBytes(1000, 7);   // 100 bytes a second over 00:10
    ListFile(data);
    Cut("mp3", "00:10", "00:20", "00:30");
    EXPECT_FALSE(FileExists(dir.File("live-0020.mp3"))) << "a start past the end gives no piece";
    ExpectTheCutRan();

    Cut("mp3", "00:10", "00:05", "01:00");
    EXPECT_EQ(ReadFileBytes(dir.File("live-0005.mp3")), Slice(data, 500, 500)) << "runs to the end of the file";
    ExpectTheCutRan();

    SetInputList(inputList, {dir.File("missing.mp3")});
    Cut("mp3", "00:10", "00:01", "00:02");
    EXPECT_FALSE(FileExists(dir.File("missing-0001.mp3")));
    ExpectTheCutRan();
}

TEST_F(CutByTimeTest, PieceNameThatDoesNotFitIsNotWritten) {
    // The input path fits; with "-0030.mp3" in place of ".mp3" it would not.
    std::string longName = dir.File("");
    longName += std::string(PathBuffer::kMaxLength - 4 - longName.size() - 4, 'n') + ".mp3";
    ASSERT_EQ(longName.size(), PathBuffer::kMaxLength - 4);
    WriteFileBytes(longName, PatternBytes(1800));
    SetInputList(inputList, {longName});
    Cut("mp3", "03:00", "00:30", "01:00");
    EXPECT_EQ(FilesInDir(), 1u) << "nothing is written under a cut name";
    ExpectTheCutRan();
    // A shorter time text fits.
    Cut("mp3", "03:00", "3", "6");
    EXPECT_EQ(FilesInDir(), 2u);
    EXPECT_EQ(ReadFileBytes(longName.substr(0, longName.size() - 4) + "-3.mp3"), Slice(PatternBytes(1800), 30, 30));
    ExpectTheCutRan();
}

TEST_F(CutByTimeTest, SecondCutOverwritesAndNoCarryReachesTheNextOperation) {
    const Bytes data = FrameLikeBytes(418 * 30, 8);   // 418 bytes a second over 00:30
    ListFile(data);
    syncCheck = true;
    // 836 on for 418 bytes: the sync at 1254 follows at once and is held back.
    Cut("mp3", "00:30", "00:02", "00:03");
    EXPECT_EQ(ReadFileBytes(dir.File("live-0002.mp3")), Slice(data, 836, 418));
    Cut("mp3", "00:30", "00:02", "00:04");
    EXPECT_EQ(ReadFileBytes(dir.File("live-0002.mp3")), Slice(data, 836, 836));

    // The sync that a cut held back begins neither the next cut's piece nor a split of another file.
    Cut("mp3", "00:30", "00:00", "00:01");
    EXPECT_EQ(ReadFileBytes(dir.File("live-0000.mp3")), Slice(data, 0, 418));
    const Bytes other = PatternBytes(100, 9);
    WriteFileBytes(dir.File("other.mp3"), other);
    SetInputList(inputList, {dir.File("other.mp3")});
    SplitFiles(inputList.Listed(), SplitOptions{"mp3", 1000, syncCheck});
    EXPECT_EQ(ReadFileBytes(dir.File("other-0001.mp3")), other);
    EXPECT_EQ(cutsRun_, 3);
}

// A sparse file just under 2 GiB with a few marked spans: large times give the
// piece the proportion means, with no 32-bit overflow of the offsets.
class CutByTimeLargeFile : public CutByTimeTest {
protected:
    static constexpr std::int64_t kSize = INT32_MAX;   // 2 GiB - 1

    void SetUp() override {
        CutByTimeTest::SetUp();
        path = dir.File("big.mp3");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        for (const auto& [offset, bytes] : marks) {
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
        }
        ::close(fd);
        SetInputList(inputList, {path});
    }
    // The bytes of the file from offset on, count of them.
    Bytes Expected(std::int64_t offset, std::size_t count) const {
        Bytes bytes(count, 0);
        for (const auto& [at, mark] : marks) {
            for (std::size_t k = 0; k < mark.size(); ++k) {
                const std::int64_t pos = at + static_cast<std::int64_t>(k);
                if (pos >= offset && pos < offset + static_cast<std::int64_t>(count)) {
                    bytes[static_cast<std::size_t>(pos - offset)] = mark[k];
                }
            }
        }
        return bytes;
    }

    std::string path;
    const std::vector<std::pair<std::int64_t, Bytes>> marks = {
        {1800000000, PatternBytes(1000, 1)},
        {kSize - 5000, PatternBytes(5000, 2)},
        {214748348, PatternBytes(64, 3)},
    };
};

TEST_F(CutByTimeLargeFile, LargeTimesGiveTheProportionsPiece) {
    // 596:31:23 is 2 147 483 seconds: 1000 bytes a second.
    Cut("mp3", "596:31:23", "500:00:00", "500:00:01");
    EXPECT_EQ(ReadFileBytes(dir.File("big-5000000.mp3")), Expected(1800000000, 1000));
    ExpectTheCutRan();

    // From 3647 bytes before the end to a time whose offset needs more than 32
    // bits: the piece runs to the end of the file.
    Cut("mp3", "596:31:23", "596:31:20", "1789:34:10");
    EXPECT_EQ(ReadFileBytes(dir.File("big-5963120.mp3")), Expected(2147480000, 3647));
    ExpectTheCutRan();
}

TEST_F(CutByTimeLargeFile, StartFarPastTheEndGivesNoPiece) {
    // 214 748 364 bytes a second; 21 seconds lie far past the end (and wrapped
    // to 32 bits would land on the mark at 214 748 348).
    Cut("mp3", "10", "21", "22");
    EXPECT_FALSE(FileExists(dir.File("big-21.mp3")));
    ExpectTheCutRan();
}

// Past 4 GiB: the size, the offsets and the count are all 64-bit.
TEST_F(CutByTimeTest, PieceOfAFileOfFourGibibytesAndMore) {
    constexpr std::uint64_t kBig = 4294969000;   // 4 GiB + 1 704 bytes
    const std::string path = dir.File("big.mp3");
    ASSERT_TRUE(WriteSparseFile(path, kBig, {{kBig - 1000, PatternBytes(1000, 4)}}));
    SetInputList(inputList, {path});
    // 1000 bytes a second over 4 294 969 seconds; the last second is the marked
    // kilobyte, whose offset a 32-bit size would wrap.
    Cut("mp3", "4294969", "4294968", "4294969");
    EXPECT_EQ(ReadFileBytes(dir.File("big-4294968.mp3")), PatternBytes(1000, 4));
    ExpectTheCutRan();
}

}   // namespace
}   // namespace vorlix
