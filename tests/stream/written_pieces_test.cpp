// The listed-file rule of piece writing, on the two ways it is decided: when
// a piece that receives bytes cannot take its name, and by name for a piece
// that receives none.
#include <gtest/gtest.h>

#include <filesystem>

#include "stream/split.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

PieceReport SplitAll(const std::vector<std::string>& paths, std::int32_t cutSize) {
    std::vector<PathBuffer> inputs;
    for (const auto& p : paths) inputs.push_back(PathOf(p));
    return SplitFiles(inputs, SplitOptions{"mp3", cutSize, true});
}

TEST(WrittenPieces, APieceWithoutBytesThatIsListedIsReportedSkipped) {
    TempDir dir;
    const Bytes second = FrameLikeBytes(900);
    WriteFileBytes(dir.File("a.mp3"), {});   // its one piece, a-0001.mp3, gets no byte
    WriteFileBytes(dir.File("a-0001.mp3"), second);
    const PieceReport report = SplitAll({dir.File("a.mp3"), dir.File("a-0001.mp3")}, 2000);
    EXPECT_EQ(report.skipped, std::vector<std::string>{dir.File("a-0001.mp3")});
    EXPECT_EQ(report.written, std::vector<std::string>{dir.File("a-0001-0002.mp3")});
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001.mp3")), second);
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001-0002.mp3")), second);
    EXPECT_TRUE(report.complete);
}

// The piece's name is a link to a listed file: only its identity gives it away.
TEST(WrittenPieces, APieceThatIsAListedFileUnderAnotherNameKeepsItsBytes) {
    TempDir dir;
    const Bytes first = FrameLikeBytes(3000, 4);
    const Bytes listed = FrameLikeBytes(700, 5);
    WriteFileBytes(dir.File("a.mp3"), first);
    WriteFileBytes(dir.File("b.mp3"), listed);
    std::error_code error;
    std::filesystem::create_hard_link(dir.File("b.mp3"), dir.File("a-0002.mp3"), error);
    ASSERT_FALSE(error) << error.message();
    const PieceReport report = SplitAll({dir.File("a.mp3"), dir.File("b.mp3")}, 1000);
    EXPECT_EQ(report.skipped, std::vector<std::string>{dir.File("a-0002.mp3")});
    EXPECT_EQ(ReadFileBytes(dir.File("b.mp3")), listed);
    // The skipped piece's bytes are consumed all the same: the third piece ends the input.
    const Bytes firstPiece = ReadFileBytes(dir.File("a-0001.mp3"));
    const Bytes thirdPiece = ReadFileBytes(dir.File("a-0003.mp3"));
    ASSERT_FALSE(thirdPiece.empty());
    ASSERT_LT(firstPiece.size() + thirdPiece.size(), first.size());
    EXPECT_EQ(Slice(first, 0, firstPiece.size()), firstPiece);
    EXPECT_EQ(Slice(first, first.size() - thirdPiece.size(), thirdPiece.size()), thirdPiece);
    EXPECT_EQ(ReadFileBytes(dir.File("b-0004.mp3")), listed);
}

TEST(WrittenPieces, AnExistingPieceThatIsNotListedIsReplacedWhole) {
    TempDir dir;
    const Bytes input = FrameLikeBytes(600, 6);
    WriteFileBytes(dir.File("a.mp3"), input);
    WriteFileBytes(dir.File("a-0001.mp3"), PatternBytes(5000, 7));   // longer than the new piece
    const PieceReport report = SplitAll({dir.File("a.mp3")}, 10000);
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("a-0001.mp3")), input);
}

}   // namespace
}   // namespace vorlix
