// The corpus shows what the other tests of this folder rely on: real files
// that decode cleanly, whose frames chain from the first to the last, with
// more sync-passing byte pairs than frames, and a cover picture that holds
// such a pair before the first frame.
#include <gtest/gtest.h>

#include "corpus/corpus.h"

namespace vorlix::testing {
namespace {

class CorpusFiles : public CorpusTest {};

TEST_F(CorpusFiles, FramesChainThroughTheAudioAndTagsFollowIt) {
    struct Case {
        const char* name;
        std::size_t tagBytesAfterAudio;
        bool crc;
    };
    const Case cases[] = {
        {kCbr, 0, false},
        {kVbr, 0, false},
        {kMpeg2Crc, 0, true},
        {kCover, 0, false},
        {kId3v1, 128, false},
        {kLyrics200, Corpus::Lyrics200Tag().size() + 128, false},
        {kLyrics1, Corpus::Lyrics1Tag().size() + 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CorpusFile& f = File(c.name);
        EXPECT_EQ(f.bytes.size() - f.audioEnd, c.tagBytesAfterAudio);
        EXPECT_EQ(f.crc, c.crc);
        const auto pairs = SyncPairOffsets(f.bytes, 0, f.bytes.size());
        EXPECT_GT(pairs.size(), f.frames.size()) << "every frame starts with a pair, and the audio holds more";
    }
}

TEST_F(CorpusFiles, CoverPictureHoldsASyncPairBeforeTheFirstFrame) {
    const CorpusFile& f = File(kCover);
    ASSERT_GT(f.audioStart, 10000u) << "the ID3v2 tag carries a picture of some size";
    const auto pairs = SyncPairOffsets(f.bytes, 0, f.audioStart);
    ASSERT_FALSE(pairs.empty());
    EXPECT_LT(pairs.front(), f.audioStart);
    EXPECT_EQ(f.frames.front(), f.audioStart);
}

TEST_F(CorpusFiles, EncoderFilesDecodeWithoutErrors) {
    VORLIX_NEED_TOOL("ffmpeg");
    for (const char* name : {kCbr, kVbr, kMpeg2Crc, kCover, kId3v1}) {
        EXPECT_EQ(DecodeErrors(File(name).path), "") << name;
    }
}

TEST_F(CorpusFiles, IndependentReaderFindsTheLyrics3TagsAtTheEndOfTheAudio) {
    VORLIX_NEED_TOOL("php-getid3");
    const CorpusFile& v2 = File(kLyrics200);
    auto read = GetId3Lyrics3(v2.path);
    EXPECT_EQ(read["version"], "2");
    EXPECT_EQ(read["offset"], std::to_string(v2.audioEnd));
    EXPECT_EQ(read["LYR"], "Corpus lyrics, line one\r\nline two");
    EXPECT_EQ(read["id3v1.title"], "Corpus title");
    EXPECT_EQ(read["warnings"], "");

    const CorpusFile& v1 = File(kLyrics1);
    read = GetId3Lyrics3(v1.path);
    EXPECT_EQ(read["version"], "1");
    EXPECT_EQ(read["offset"], std::to_string(v1.audioEnd));
    EXPECT_EQ(read["LYR"], "Corpus lyrics version one");
}

}   // namespace
}   // namespace vorlix::testing
