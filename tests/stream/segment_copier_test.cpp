// The block copier against a byte-at-a-time model of the copy: the bytes of
// every piece, the input's position and end-of-file state, and the carry.
#include "stream/segment_copier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::TempDir;

// The input stream as the byte-wise definition sees it.
struct ModelInput {
    const Bytes& data;
    std::size_t pos = 0;
    bool failed = false;
    bool atEnd = false;

    bool Read(std::uint8_t& byte) {
        if (failed) return false;
        if (pos >= data.size()) {
            failed = atEnd = true;
            return false;
        }
        byte = data[pos++];
        return true;
    }
};

// A straightforward byte-wise copy: plain phase, then the extension phase.
Bytes ModelCopySegment(ModelInput& in, SyncCarry& carry, std::uint32_t n, bool syncCheck) {
    Bytes out;
    if (carry.pending) {
        out.push_back(0xFF);
        out.push_back(carry.secondByte);
        carry.pending = false;
    }
    std::uint8_t b = 0;
    std::uint32_t i = 0;
    do {
        ++i;
        if (!in.Read(b)) break;
        out.push_back(b);
    } while (i < n);
    if (!syncCheck) return out;
    std::uint64_t j = 0;
    do {
        ++j;
        if (!in.Read(b)) break;
        if (b != 0xFF) {
            out.push_back(b);
            continue;
        }
        std::uint8_t second = 0;
        ++j;
        if (!in.Read(second)) {
            out.push_back(0xFF);
            break;
        }
        if (second > 0xE0) {
            carry.secondByte = second;
            carry.pending = true;
            break;
        }
        out.push_back(0xFF);
        out.push_back(second);
    } while (j < n);
    return out;
}

// Runs consecutive copies from one input, as a split does, for at most
// maxPieces pieces or until the input ends, and checks each piece and the
// input's state after it against the model.
void ExpectCopiesMatchModel(const Bytes& data, std::uint32_t n, bool syncCheck, int maxPieces,
                            const std::string& label) {
    TempDir dir;
    const std::string inputPath = dir.File("in.mp3");
    testing::WriteFileBytes(inputPath, data);
    PieceInput input(inputPath.c_str());
    ModelInput model{data};
    SyncCarry modelCarry;
    SyncCarry syncCarry;
    for (int piece = 0; piece < maxPieces; ++piece) {
        const std::string name = dir.File("piece" + std::to_string(piece) + ".mp3");
        PathBuffer pieceName;
        ASSERT_TRUE(pieceName.Assign(name));
        CopySegment(input, pieceName, n, syncCheck, syncCarry);
        const Bytes expected = ModelCopySegment(model, modelCarry, n, syncCheck);
        const std::string where = label + ", piece " + std::to_string(piece);
        if (expected.empty()) {
            EXPECT_FALSE(testing::FileExists(name)) << where << ": a piece without bytes must not be created";
        } else {
            EXPECT_EQ(testing::ReadFileBytes(name), expected) << where;
        }
        EXPECT_EQ(input.ended, model.atEnd) << where;
        EXPECT_EQ(syncCarry.pending, modelCarry.pending) << where;
        if (modelCarry.pending) {
            EXPECT_EQ(syncCarry.secondByte, modelCarry.secondByte) << where;
        }
        if (!model.atEnd) {
            EXPECT_EQ(input.offset, model.pos) << where;
        }
        if (model.atEnd || model.failed) break;
    }
}

Bytes Filler(std::size_t size, std::uint32_t seed = 7) { return testing::PatternBytes(size, seed); }

// Bytes with the given pairs placed at the given offsets of a filler without 0xFF.
Bytes WithPairs(std::size_t size, std::vector<std::pair<std::size_t, Bytes>> placed) {
    Bytes bytes = Filler(size);
    for (const auto& [offset, pair] : placed) {
        for (std::size_t k = 0; k < pair.size() && offset + k < bytes.size(); ++k) bytes[offset + k] = pair[k];
    }
    return bytes;
}

// Uniform random bytes: plenty of 0xFF, of frame syncs and of FF E0 pairs.
Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// MP3-like frames: FF FB 90 64 every 418 bytes; a random payload (with
// chance syncs of its own) or one without 0xFF.
Bytes FrameBytes(std::size_t size, bool randomPayload = false) {
    Bytes bytes = randomPayload ? RandomBytes(size, 3) : Filler(size, 3);
    testing::PutFrameHeaders(bytes);
    return bytes;
}

struct CopierCase {
    const char* label;
    Bytes data;
    std::uint32_t n;
    bool syncCheck;
};

TEST(SegmentCopier, MatchesTheByteWiseCopyPieceByPiece) {
    const std::uint32_t kilo = 1024;
    const std::vector<CopierCase> cases = {
        {"N = 0, sync off: one byte a piece", Filler(5), 0, false},
        {"N = 0, sync on", WithPairs(20, {{3, {0xFF, 0xF3}}, {9, {0xFF, 0xE0}}}), 0, true},
        {"N = 1 equals N = 0", Filler(4), 1, false},
        {"N larger than the file, sync off", Filler(100), 1000, false},
        {"N larger than the file, sync on", WithPairs(100, {{50, {0xFF, 0xFB}}}), 1000, true},
        {"input ends exactly after N bytes", Filler(300), 100, false},
        {"input ends exactly after N bytes, sync on", Filler(300), 100, true},
        {"FF F3 right after the plain phase", WithPairs(400, {{100, {0xFF, 0xF3}}, {250, {0xFF, 0xF3}}}), 100, true},
        {"FF E0 is written and the scan goes on", WithPairs(400, {{120, {0xFF, 0xE0}}, {130, {0xFF, 0xE1}}}), 100,
         true},
        {"FF FF ends the piece and is carried", WithPairs(400, {{150, {0xFF, 0xFF}}}), 100, true},
        {"FF 10 is written, then FF FF is carried", WithPairs(400, {{110, {0xFF, 0x10, 0xFF, 0xFF, 0xFB}}}), 100, true},
        {"a lone FF ends the input in the extension", WithPairs(151, {{150, {0xFF}}}), 100, true},
        {"FF as the last byte of the plain phase is not a sync",
         WithPairs(400, {{99, {0xFF, 0xFB}}, {300, {0xFF, 0xFB}}}), 100, true},
        {"budget used up without a sync, ending on a pair", WithPairs(1000, {{199, {0xFF, 0x20}}, {600, {0xFF, 0xFB}}}),
         100, true},
        {"budget used up without a sync", Filler(1000), 100, true},
        {"negative N copies the whole file", WithPairs(5000, {{10, {0xFF, 0xFB}}}), static_cast<std::uint32_t>(-1),
         true},
        {"empty input", Bytes{}, 10, true},
        {"sync split across the first scan read", WithPairs(20 * kilo, {{100 + 4 * kilo - 1, {0xFF, 0xF3}}}), 100,
         true},
        {"sync split across a later scan read", WithPairs(40 * kilo, {{100 + 12 * kilo - 1, {0xFF, 0xF3}}}), 100, true},
        {"FF at a later read boundary followed by E0",
         WithPairs(40 * kilo, {{100 + 12 * kilo - 1, {0xFF, 0xE0}}, {100 + 12 * kilo + 5, {0xFF, 0xFA}}}), 100, true},
        {"plain phase of several reads ending on FF", WithPairs(300 * kilo, {{100 * kilo - 1, {0xFF, 0xFB}}}),
         100 * kilo, true},
        {"plain phase across the block size", Filler(700 * kilo), 300 * kilo, false},
        {"sync just after a plain phase of several reads", WithPairs(300 * kilo, {{100 * kilo, {0xFF, 0xFB}}}),
         100 * kilo, true},
        {"plain phase of exactly one block ending on FF",
         WithPairs(1200 * kilo, {{256 * kilo - 1, {0xFF, 0xFB}}, {256 * kilo + 700, {0xFF, 0xF3}}}), 256 * kilo, true},
        {"plain phase of two blocks, sync right after", WithPairs(1200 * kilo, {{512 * kilo, {0xFF, 0xFB}}}),
         512 * kilo, true},
        {"plain phase of two blocks, sync off", Filler(1100 * kilo), 512 * kilo, false},
        {"extension across the block size", WithPairs(1200 * kilo, {{200 * kilo + 262144 + 5, {0xFF, 0xFB}}}),
         200 * kilo, true},
        {"frames, N = 1000", FrameBytes(50 * kilo), 1000, true},
        {"frames with a random payload, N = 1000", FrameBytes(50 * kilo, true), 1000, true},
    };
    for (const auto& c : cases) ExpectCopiesMatchModel(c.data, c.n, c.syncCheck, 400, c.label);
}

TEST(SegmentCopier, MatchesTheByteWiseCopyOnRandomBytes) {
    const Bytes data = RandomBytes(600 * 1024, 11);
    for (const std::uint32_t n : {0u, 1u, 2u, 417u, 4095u, 65536u, 250000u}) {
        for (const bool syncCheck : {false, true}) {
            const int pieces = n < 100 ? 300 : 100;
            ExpectCopiesMatchModel(data, n, syncCheck, pieces,
                                   "random, N = " + std::to_string(n) + (syncCheck ? ", sync on" : ", sync off"));
        }
    }
}

TEST(SegmentCopier, PiecesOfOneInputJoinBackToIt) {
    TempDir dir;
    const Bytes data = FrameBytes(200 * 1024, true);
    testing::WriteFileBytes(dir.File("in.mp3"), data);
    PieceInput input(dir.File("in.mp3").c_str());
    SyncCarry syncCarry;
    Bytes joined;
    for (int piece = 0; !input.Done(); ++piece) {
        PathBuffer name;
        ASSERT_TRUE(name.Assign(dir.File("p" + std::to_string(piece))));
        CopySegment(input, name, 3000, true, syncCarry);
        const Bytes bytes = testing::ReadFileBytes(name.c_str());
        if (piece > 0) {
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_GT(bytes[1], 0xE0);
        }
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(joined, data);
    EXPECT_FALSE(syncCarry.pending);
}

TEST(SegmentCopier, CarryIsWrittenEvenWhenTheInputCannotBeRead) {
    TempDir dir;
    PieceInput missing(dir.File("missing.mp3").c_str());
    SyncCarry syncCarry{true, 0xFB};
    PathBuffer name;
    ASSERT_TRUE(name.Assign(dir.File("piece.mp3")));
    CopySegment(missing, name, 100, true, syncCarry);
    EXPECT_EQ(testing::ReadFileBytes(name.c_str()), (Bytes{0xFF, 0xFB}));
    EXPECT_FALSE(syncCarry.pending);
    EXPECT_FALSE(missing.ended);
}

TEST(SegmentCopier, NoPieceFileWithoutBytes) {
    TempDir dir;
    testing::WriteFileBytes(dir.File("in.mp3"), Filler(10));
    PieceInput input(dir.File("in.mp3").c_str());
    input.offset = 10;
    SyncCarry syncCarry;
    PathBuffer name;
    ASSERT_TRUE(name.Assign(dir.File("piece.mp3")));
    CopySegment(input, name, 100, true, syncCarry);
    EXPECT_FALSE(testing::FileExists(name.c_str()));
    EXPECT_TRUE(input.ended);
}

TEST(SegmentCopier, UncreatablePieceStillConsumesItsBytesAndHoldsTheSync) {
    TempDir dir;
    const Bytes data = WithPairs(1000, {{300, {0xFF, 0xF3}}});
    testing::WriteFileBytes(dir.File("in.mp3"), data);
    PieceInput input(dir.File("in.mp3").c_str());
    SyncCarry syncCarry{true, 0xFA};
    PathBuffer unwritable;
    ASSERT_TRUE(unwritable.Assign(dir.File("no-such-folder/piece.mp3")));
    const SegmentResult result = CopySegment(input, unwritable, 200, true, syncCarry);
    EXPECT_FALSE(result.created);
    EXPECT_FALSE(result.complete) << "its bytes reached no file";
    EXPECT_EQ(input.offset, 302u);
    EXPECT_TRUE(syncCarry.pending);
    EXPECT_EQ(syncCarry.secondByte, 0xF3);

    PathBuffer next;
    ASSERT_TRUE(next.Assign(dir.File("next.mp3")));
    CopySegment(input, next, 100, false, syncCarry);
    EXPECT_EQ(testing::ReadFileBytes(next.c_str()),
              testing::Concat({Bytes{0xFF, 0xF3}, Bytes(data.begin() + 302, data.begin() + 402)}));
}

}   // namespace
}   // namespace vorlix
