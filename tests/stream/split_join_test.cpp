// Equal splitting, single-piece extraction and joining, called directly.
#include <gtest/gtest.h>

#include <filesystem>

#include "stream/join.h"
#include "stream/split.h"
#include "stream_test_support.h"

namespace vorlix {
namespace {

using namespace vorlix::testing;

class SplitTest : public ::testing::Test {
protected:
    // The operations as the main dialog calls them: the first count entries, or entry 0 and the list.
    PieceReport Split(int count, const char* extension, std::int32_t cutSize) {
        return SplitFiles(std::span<const PathBuffer>(inputList.entries, static_cast<std::size_t>(count)),
                          SplitOptions{extension, cutSize, syncCheck});
    }
    PieceReport Extract(const char* extension, std::int32_t cutSize, std::int32_t start) {
        return ExtractPiece(inputList.entries[0], inputList.Listed(),
                            ExtractOptions{extension, cutSize, start, syncCheck});
    }

    std::string Piece(const char* stem, int number, const char* extension = "mp3") {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04d.%s", stem, number, extension);
        return dir.File(name);
    }

    InputList inputList;
    bool syncCheck = false;
    TempDir dir;
};

TEST_F(SplitTest, PiecesRunOnAcrossFilesAndNoEmptyLastPiece) {
    const Bytes first = PatternBytes(2500000, 1);
    const Bytes second = PatternBytes(1000000, 2);
    WriteFileBytes(dir.File("a.mp3"), first);
    WriteFileBytes(dir.File("b.mp3"), second);
    SetInputList(inputList, {dir.File("a.mp3"), dir.File("b.mp3")});
    Split(2, "mp3", 1000000);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1)), Slice(first, 0, 1000000));
    EXPECT_EQ(ReadFileBytes(Piece("a", 2)), Slice(first, 1000000, 1000000));
    EXPECT_EQ(ReadFileBytes(Piece("a", 3)), Slice(first, 2000000, 500000));
    EXPECT_FALSE(FileExists(Piece("a", 4)));
    EXPECT_EQ(ReadFileBytes(Piece("b", 4)), second);
    EXPECT_FALSE(FileExists(Piece("b", 5)));
    EXPECT_FALSE(FileExists(Piece("b", 1)));
}

TEST_F(SplitTest, SyncCheckedPiecesStartOnTheCarriedSyncAndJoinBack) {
    const Bytes first = FrameLikeBytes(2500000, 1);
    const Bytes second = FrameLikeBytes(1000000, 2);
    WriteFileBytes(dir.File("a.mp3"), first);
    WriteFileBytes(dir.File("b.mp3"), second);
    SetInputList(inputList, {dir.File("a.mp3"), dir.File("b.mp3")});
    syncCheck = true;
    Split(2, "mp3", 1000000);
    const struct {
        const Bytes& input;
        const char* stem;
        int firstNumber;
        int pieces;
    } files[] = {{first, "a", 1, 3}, {second, "b", 4, 1}};
    for (const auto& f : files) {
        Bytes joined;
        for (int k = 0; k < f.pieces; ++k) {
            const Bytes piece = ReadFileBytes(Piece(f.stem, f.firstNumber + k));
            ASSERT_FALSE(piece.empty()) << f.stem << " piece " << k;
            if (k > 0) {
                EXPECT_EQ(piece[0], 0xFF);
                EXPECT_EQ(piece[1], 0xFB);
            }
            if (k + 1 < f.pieces) {
                // Ends just before the first sync after the 1 000 000 bytes that follow its carried sync.
                const std::size_t plainEnd = joined.size() + (k > 0 ? 2 : 0) + 1000000;
                const std::size_t end = joined.size() + piece.size();
                EXPECT_EQ(end % 418, 0u);
                EXPECT_GE(end, plainEnd);
                EXPECT_LT(end - plainEnd, 418u);
            }
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, f.input) << f.stem;
        EXPECT_FALSE(FileExists(Piece(f.stem, f.firstNumber + f.pieces)));
    }
}

TEST_F(SplitTest, CutSizesZeroAndNegative) {
    WriteFileBytes(dir.File("a.mp3"), BytesOf("xyz"));
    WriteFileBytes(dir.File("b.mp3"), BytesOf("pq"));
    SetInputList(inputList, {dir.File("a.mp3"), dir.File("b.mp3")});
    Split(2, "bin", 0);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1, "bin")), BytesOf("x"));
    EXPECT_EQ(ReadFileBytes(Piece("a", 3, "bin")), BytesOf("z"));
    EXPECT_FALSE(FileExists(Piece("a", 4, "bin")));
    // The end of a file is noticed one (empty) copy later: that number is used up.
    EXPECT_EQ(ReadFileBytes(Piece("b", 5, "bin")), BytesOf("p"));
    EXPECT_EQ(ReadFileBytes(Piece("b", 6, "bin")), BytesOf("q"));

    Split(2, "neg", -1);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1, "neg")), BytesOf("xyz"));
    EXPECT_EQ(ReadFileBytes(Piece("b", 2, "neg")), BytesOf("pq"));
    EXPECT_FALSE(FileExists(Piece("b", 3, "neg")));
}

TEST_F(SplitTest, UnreadableOrEmptyInputsWriteNothingButUseUpANumber) {
    WriteFileBytes(dir.File("empty.mp3"), {});
    WriteFileBytes(dir.File("c.mp3"), BytesOf("abc"));
    SetInputList(inputList, {dir.File("missing.mp3"), dir.File("empty.mp3"), dir.File("c.mp3")});
    Split(3, "mp3", 10);
    EXPECT_FALSE(FileExists(Piece("missing", 1)));
    EXPECT_FALSE(FileExists(Piece("empty", 2)));
    EXPECT_EQ(ReadFileBytes(Piece("c", 3)), BytesOf("abc"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST_F(SplitTest, EmptyListWritesNothing) {
    WriteFileBytes(dir.File("a.mp3"), BytesOf("abc"));
    SetInputList(inputList, {dir.File("a.mp3")});
    inputList.count = 0;
    Split(0, "mp3", 10);
    EXPECT_FALSE(FileExists(Piece("a", 1)));
}

TEST_F(SplitTest, OverLongPieceNameIsSkippedAndItsNumberUsedUp) {
    // The input path fits, but with "-0001.mp3" added it no longer does.
    std::string longName = dir.File("");
    longName += std::string(PathBuffer::kMaxLength - longName.size() - 6, 'n') + ".mp3";
    ASSERT_EQ(longName.size(), PathBuffer::kMaxLength - 2);
    const Bytes data = PatternBytes(30);
    WriteFileBytes(longName, data);
    WriteFileBytes(dir.File("b.mp3"), data);
    SetInputList(inputList, {longName, dir.File("b.mp3")});
    Split(2, "mp3", 100);
    EXPECT_EQ(ReadFileBytes(Piece("b", 2)), data);
    // Nothing was written under a cut name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST_F(SplitTest, BuildPieceNameFormatsAndRefusesWhatDoesNotFit) {
    PathBuffer name;
    BuildPieceName(name, "/music/live.mp3", 12, "mp3");
    EXPECT_STREQ(name.c_str(), "/music/live-0012.mp3");
    BuildPieceName(name, "/music/live.mp3", 12345, "wav");
    EXPECT_STREQ(name.c_str(), "/music/live-12345.wav");
    BuildPieceName(name, "noext", 1, "mp3");
    EXPECT_STREQ(name.c_str(), "noext-0001.mp3");
    const std::string tooLong = std::string(251, 'x') + ".mp3";
    BuildPieceName(name, tooLong.c_str(), 1, "mp3");
    EXPECT_STREQ(name.c_str(), "");
}

TEST_F(SplitTest, ExtractionWritesPieceOneFromTheStartPosition) {
    const Bytes data = FrameLikeBytes(10000);
    WriteFileBytes(dir.File("a.mp3"), data);
    SetInputList(inputList, {dir.File("a.mp3")});
    Extract("mp3", 1000, 500);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1)), Slice(data, 500, 1000));

    syncCheck = true;
    Extract("mp3", 1000, 500);   // overwrites piece 0001, now up to the next sync
    EXPECT_EQ(ReadFileBytes(Piece("a", 1)), Slice(data, 500, 418 * 4 - 500));
}

TEST_F(SplitTest, ExtractionOutsideTheFileWritesNothing) {
    WriteFileBytes(dir.File("a.mp3"), PatternBytes(100));
    SetInputList(inputList, {dir.File("a.mp3")});
    for (const std::int32_t start : {100, 5000, -1}) {
        Extract("mp3", 10, start);
        EXPECT_FALSE(FileExists(Piece("a", 1))) << start;
    }
}

TEST_F(SplitTest, ExtractionUsesEntryZeroOfAClearedList) {
    WriteFileBytes(dir.File("a.mp3"), BytesOf("hello"));
    SetInputList(inputList, {dir.File("a.mp3")});
    inputList.count = 0;
    Extract("mp3", 2, 1);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1)), BytesOf("el"));
}

TEST_F(SplitTest, SyncHeldBackByOneOperationNeverReachesTheNext) {
    const Bytes data = FrameLikeBytes(5000);
    WriteFileBytes(dir.File("a.mp3"), data);
    const Bytes other = PatternBytes(50);
    WriteFileBytes(dir.File("b.mp3"), other);
    SetInputList(inputList, {dir.File("a.mp3")});
    syncCheck = true;
    Extract("mp3", 300, 0);
    EXPECT_EQ(ReadFileBytes(Piece("a", 1)), Slice(data, 0, 418));

    SetInputList(inputList, {dir.File("b.mp3")});
    Split(1, "mp3", 100);
    EXPECT_EQ(ReadFileBytes(Piece("b", 1)), other);
}

class JoinTest : public ::testing::Test {
protected:
    InputList inputList;
    TempDir dir;
};

TEST_F(JoinTest, ConcatenatesTheListInOrder) {
    const Bytes a = PatternBytes(260, 1);
    const Bytes b = PatternBytes(520, 2);
    const Bytes big = FrameLikeBytes(700 * 1024, 3);
    WriteFileBytes(dir.File("a"), a);
    WriteFileBytes(dir.File("b"), b);
    WriteFileBytes(dir.File("empty"), {});
    WriteFileBytes(dir.File("big"), big);
    SetInputList(inputList, {dir.File("a"), dir.File("empty"), dir.File("missing"), dir.File("big"), dir.File("b"),
                             dir.File("a")});
    const JoinResult result = JoinFiles(inputList.Listed(), PathOf(dir.File("out.mp3")));
    EXPECT_EQ(ReadFileBytes(dir.File("out.mp3")), Concat({a, big, b, a}));
    EXPECT_TRUE(result.complete);
    ASSERT_EQ(result.unopened.size(), 1u);
    EXPECT_EQ(result.unopened[0].file, dir.File("missing"));
    EXPECT_TRUE(result.unopened[0].cause.IsMissing());
}

TEST_F(JoinTest, NamesOutsideCodePage932AreSplitAndJoinedUnderTheirOwnNames) {
    // Pieces are named from the input's own characters; none is a look-alike.
    const struct {
        const char* input;
        const char* stem;
    } names[] = {{"Café.mp3", "Café"}, {"Ñ0.mp3", "Ñ0"}, {"노래.mp3", "노래"}, {"사랑 ♪.mp3", "사랑 ♪"}};
    std::filesystem::create_directory(dir.File("Björk 〜"));
    std::vector<std::string> pieces;
    Bytes whole;
    int number = 0;
    for (const auto& name : names) {
        const Bytes bytes = PatternBytes(1500, static_cast<std::uint8_t>(number + 1));
        const std::string input = dir.File(std::string("Björk 〜/") + name.input);
        WriteFileBytes(input, bytes);
        SetInputList(inputList, {input});
        SplitFiles(inputList.Listed(), SplitOptions{"mp3", 1000, false});
        for (int piece = 1; piece <= 2; ++piece) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%04d.mp3", piece);
            pieces.push_back(dir.File(std::string("Björk 〜/") + name.stem + suffix));
            EXPECT_EQ(ReadFileBytes(pieces.back()), piece == 1 ? Slice(bytes, 0, 1000) : Slice(bytes, 1000, 500))
                << pieces.back();
        }
        whole = Concat({whole, bytes});
        ++number;
    }
    SetInputList(inputList, pieces);
    const JoinResult result = JoinFiles(inputList.Listed(), PathOf(dir.File("♥ mix 〜 live.mp3")));
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(ReadFileBytes(dir.File("♥ mix 〜 live.mp3")), whole);
    EXPECT_FALSE(FileExists(dir.File("♥ mix ～ live.mp3")));   // U+FF5E, what 〜 best fits to
}

TEST_F(JoinTest, EmptyListTruncatesTheOutput) {
    WriteFileBytes(dir.File("out.mp3"), BytesOf("old contents"));
    SetInputList(inputList, {});
    JoinFiles(inputList.Listed(), PathOf(dir.File("out.mp3")));
    EXPECT_TRUE(FileExists(dir.File("out.mp3")));
    EXPECT_TRUE(ReadFileBytes(dir.File("out.mp3")).empty());
}

TEST_F(JoinTest, UncreatableOutputLeavesTheInputsAlone) {
    WriteFileBytes(dir.File("a"), BytesOf("abc"));
    SetInputList(inputList, {dir.File("a")});
    const JoinResult result = JoinFiles(inputList.Listed(), PathOf(dir.File("no-folder/out.mp3")));
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.outcome, JoinOutcome::WriteFailed);
    EXPECT_EQ(result.failure.file, dir.File("no-folder/out.mp3"));
    EXPECT_EQ(result.failure.step, FailureStep::Create);
    EXPECT_TRUE(result.failure.cause.IsMissing()) << result.failure.cause.Reason();
    EXPECT_FALSE(FileExists(dir.File("no-folder/out.mp3")));
    EXPECT_EQ(ReadFileBytes(dir.File("a")), BytesOf("abc"));
}

TEST_F(JoinTest, OutputThatIsAListedFileIsRefusedAndNothingChanges) {
    const Bytes a = PatternBytes(1000, 1);
    const Bytes b = PatternBytes(500, 2);
    WriteFileBytes(dir.File("a.mp3"), a);
    WriteFileBytes(dir.File("b.mp3"), b);
    std::filesystem::create_hard_link(dir.File("b.mp3"), dir.File("b-link.mp3"));
    SetInputList(inputList, {dir.File("a.mp3"), dir.File("b.mp3")});
    // The same file by its own name, by another spelling and through a link.
    for (const std::string& output : {dir.File("b.mp3"), dir.File("./a.mp3"), dir.File("b-link.mp3")}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(JoinFiles(inputList.Listed(), PathOf(output)).outcome, JoinOutcome::OutputIsListed);
        EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), a);
        EXPECT_EQ(ReadFileBytes(dir.File("b.mp3")), b);
    }
    // A name of the same spelling as a listed one but in another folder is another file.
    std::filesystem::create_directory(dir.File("out"));
    const JoinResult joined = JoinFiles(inputList.Listed(), PathOf(dir.File("out/a.mp3")));
    EXPECT_EQ(joined.outcome, JoinOutcome::Joined);
    EXPECT_TRUE(joined.complete);
    EXPECT_EQ(ReadFileBytes(dir.File("out/a.mp3")), Concat({a, b}));
}

}   // namespace
}   // namespace vorlix
