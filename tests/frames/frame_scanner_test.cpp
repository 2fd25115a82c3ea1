// The frame scanner on built byte sequences: which syncs count, what is
// passed over, and where the tags around the audio are found.
#include <gtest/gtest.h>

#include <vector>

#include "frames/failing_source.h"
#include "frames/frame_bytes.h"
#include "frames/frame_scanner.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FrameOf;

std::vector<std::uint64_t> FrameOffsets(const Bytes& bytes, std::uint64_t& skipped, std::size_t block = 1 << 16) {
    MemorySource source(bytes);
    FrameCursor cursor(source, 0, bytes.size(), block);
    std::vector<std::uint64_t> offsets;
    while (const auto frame = cursor.Next()) {
        offsets.push_back(frame->offset);
        cursor.Release(frame->offset);
    }
    EXPECT_FALSE(cursor.error().has_value());
    skipped = cursor.skippedBytes();
    return offsets;
}

// Offsets of n frames of 417 bytes from start on.
std::vector<std::uint64_t> Every417(std::uint64_t start, std::size_t n) {
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < n; ++i) offsets.push_back(start + 417 * i);
    return offsets;
}

std::vector<std::uint64_t> Join(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A valid header in 300 bytes of junk: the header it points to would lie
// inside whatever follows, so the sync does not chain.
const Bytes kLoneHeader = FrameOf(testing::kL3At128, 300, 99);
const Bytes kJunk = testing::PatternBytes(300, 42);

struct ChainCase {
    const char* name;
    Bytes bytes;
    std::vector<std::uint64_t> frames;
    std::uint64_t skipped;
};

TEST(FrameScanner, CountsOnlySyncsThatChain) {
    const Bytes twoFrames = testing::CbrFrames(2);
    // The header is valid, but its length leads into bytes that are no header.
    const Bytes falseSyncInJunk = Concat({Bytes(50, 0x11), Bytes{0xFF, 0xFB, 0x90, 0x64}, Bytes(600, 0x22)});
    // A header inside a frame's payload: the chain steps over it.
    Bytes hiddenHeader = testing::CbrFrames(4);
    std::copy(testing::kL3At128.begin(), testing::kL3At128.end(), hiddenHeader.begin() + 100);
    Bytes truncatedFrame = FrameOf(testing::kL3At128, 200);
    Bytes mixed = Concat({testing::CbrFrames(3), FrameOf(testing::kMpeg2L3At64, 208),
                          FrameOf(testing::kMpeg2L3At64, 208), FrameOf(testing::kMpeg2L3At64, 208)});

    const ChainCase cases[] = {
        {"a plain chain", testing::CbrFrames(5), Every417(0, 5), 0},
        {"junk before the chain", Concat({kJunk, testing::CbrFrames(4)}), Every417(300, 4), 300},
        {"a lone header in junk before the chain", Concat({kLoneHeader, testing::CbrFrames(3)}), Every417(300, 3), 300},
        {"a false sync in junk", Concat({falseSyncInJunk, testing::CbrFrames(3)}), Every417(654, 3), 654},
        {"a chain broken by junk", Concat({testing::CbrFrames(3), kJunk, testing::CbrFrames(3)}),
         Join(Every417(0, 3), Every417(1551, 3)), 300},
        {"two frames between junk do not count", Concat({kJunk, twoFrames, kJunk}), {}, 300 + 834 + 300},
        {"two frames up to the end count", Concat({kJunk, twoFrames}), Every417(300, 2), 300},
        {"one frame that is all the audio", testing::CbrFrames(1), {0}, 0},
        {"a header inside a payload", hiddenHeader, Every417(0, 4), 0},
        {"a header cut at the end", Concat({testing::CbrFrames(3), Bytes{0xFF, 0xFB}}), Every417(0, 3), 2},
        {"a frame cut at the end", Concat({testing::CbrFrames(3), truncatedFrame}), Every417(0, 3), 200},
        {"a frame of another stream after three", mixed, {0, 417, 834, 1251, 1459, 1667}, 0},
        {"nothing but junk", kJunk, {}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t skipped = 0;
        EXPECT_EQ(FrameOffsets(c.bytes, skipped), c.frames);
        EXPECT_EQ(skipped, c.skipped);
    }
}

TEST(FrameScanner, FindsTheSameFramesWhateverTheBlockSize) {
    // Blocks smaller than the chains it checks, and junk across block ends.
    const Bytes bytes =
        Concat({kJunk, testing::VbrFrames(40), kJunk, kLoneHeader, testing::VbrFrames(31), Bytes{0xFF}});
    std::uint64_t skippedLarge = 0;
    std::uint64_t skippedSmall = 0;
    const auto large = FrameOffsets(bytes, skippedLarge, 1 << 20);
    const auto small = FrameOffsets(bytes, skippedSmall, 1);
    EXPECT_EQ(large.size(), 71u);
    EXPECT_EQ(small, large);
    EXPECT_EQ(skippedSmall, skippedLarge);
    EXPECT_EQ(skippedLarge, 300u + 300 + 300 + 1);
}

TEST(FrameScanner, GivesEachFrameTheLengthAndHeaderOfItsOwnBytes) {
    // A stream whose bitrate, padding, mode extension and CRC bit change
    // from frame to frame, each bitrate met again after others, padded and
    // not: the walk takes a header it has met before without parsing it
    // again, and must give each frame's own length and fields all the same.
    struct Kind {
        testing::HeaderBytes header;
        std::size_t length;   // by hand: 144 * bitrate / 44100, one more when padded
    };
    const Kind kinds[] = {
        {testing::kL3At128, 417},           {testing::kL3At64, 208},
        {testing::kL3At128Pad, 418},        {testing::kL3At320, 1044},
        {{0xFF, 0xFB, 0x52, 0x64}, 209},    // 64 kb/s, padded
        {{0xFF, 0xFB, 0xE2, 0x64}, 1045},   // 320 kb/s, padded
        {{0xFF, 0xFB, 0x92, 0x74}, 418},    // 128 kb/s, padded, another mode extension
        {{0xFF, 0xFA, 0x50, 0x64}, 208},    // 64 kb/s with a CRC
    };
    Bytes bytes;
    std::vector<std::uint64_t> offsets;
    std::vector<const Kind*> order;
    // Runs of one kind and steps between them, so that every kind follows
    // itself and others.
    for (std::size_t i = 0; i < 120; ++i) {
        const Kind& kind = kinds[(i / 3 + i * i % 5) % std::size(kinds)];
        offsets.push_back(bytes.size());
        order.push_back(&kind);
        const Bytes frame = FrameOf(kind.header, kind.length, static_cast<std::uint32_t>(i));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    MemorySource source(bytes);
    FrameCursor cursor(source, 0, bytes.size());
    std::size_t i = 0;
    while (const auto frame = cursor.Next()) {
        ASSERT_LT(i, order.size());
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        const format::MpegHeader own = *format::ParseHeader(order[i]->header);
        EXPECT_EQ(frame->offset, offsets[i]);
        EXPECT_EQ(frame->length, order[i]->length);
        EXPECT_EQ(frame->header.bitrateIndex, own.bitrateIndex);
        EXPECT_EQ(frame->header.padding, own.padding);
        EXPECT_EQ(frame->header.modeExtension, own.modeExtension);
        EXPECT_EQ(frame->header.crc, own.crc);
        EXPECT_EQ(frame->header.FrameLength(), order[i]->length);
        cursor.Release(frame->offset);
        ++i;
    }
    EXPECT_FALSE(cursor.error().has_value());
    EXPECT_EQ(i, order.size());
    EXPECT_EQ(cursor.skippedBytes(), 0u);
}

struct TagCase {
    const char* name;
    Bytes before;                    // leading tags
    std::vector<Bytes> after;        // trailing tags in file order
    std::vector<TagKind> trailing;   // what the scan must find, in file order
};

TEST(FrameScanner, LocatesTagsAtBothEnds) {
    using testing::ApeTag;
    using testing::Id3v1Tag;
    using testing::Id3v2Tag;
    using testing::Lyrics3v1Tag;
    using testing::Lyrics3v2Tag;
    // A cover-like body with valid headers in it: none of them counts.
    const Bytes tagBody = Concat({Bytes(20, 0), testing::CbrFrames(3), Bytes(20, 0)});
    const Bytes appended = Concat(
        {Bytes{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, Bytes(5, 'x'), Bytes{'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 5}});
    const TagCase cases[] = {
        {"none", {}, {}, {}},
        {"ID3v2 with frames inside", Id3v2Tag(tagBody), {}, {}},
        {"ID3v2 with a footer", Id3v2Tag(tagBody, true), {}, {}},
        {"two ID3v2 tags", Concat({Id3v2Tag(Bytes(30, 0)), Id3v2Tag(Bytes(7, 0), true)}), {}, {}},
        {"ID3v1", {}, {Id3v1Tag()}, {TagKind::Id3v1}},
        {"Lyrics3 v1, ID3v1", {}, {Lyrics3v1Tag(), Id3v1Tag()}, {TagKind::Lyrics3v1, TagKind::Id3v1}},
        {"Lyrics3 v2, ID3v1", {}, {Lyrics3v2Tag(), Id3v1Tag()}, {TagKind::Lyrics3v2, TagKind::Id3v1}},
        {"Lyrics3 v2 alone", {}, {Lyrics3v2Tag()}, {TagKind::Lyrics3v2}},
        {"APE v2", {}, {ApeTag(true)}, {TagKind::Ape}},
        {"APE v1, ID3v1", {}, {ApeTag(false), Id3v1Tag()}, {TagKind::Ape, TagKind::Id3v1}},
        {"APE, Lyrics3 v2, ID3v1",
         {},
         {ApeTag(true), Lyrics3v2Tag(), Id3v1Tag()},
         {TagKind::Ape, TagKind::Lyrics3v2, TagKind::Id3v1}},
        {"Lyrics3 v2, APE, ID3v1",
         {},
         {Lyrics3v2Tag(), ApeTag(true), Id3v1Tag()},
         {TagKind::Lyrics3v2, TagKind::Ape, TagKind::Id3v1}},
        {"APE, Lyrics3 v1, ID3v1",
         {},
         {ApeTag(false), Lyrics3v1Tag(), Id3v1Tag()},
         {TagKind::Ape, TagKind::Lyrics3v1, TagKind::Id3v1}},
        {"appended ID3v2, ID3v1", {}, {appended, Id3v1Tag()}, {TagKind::Id3v2, TagKind::Id3v1}},
        // An ID3v1 tag that later writers left behind their own tags.
        {"ID3v1, appended ID3v2", {}, {Id3v1Tag(), appended}, {TagKind::Id3v1, TagKind::Id3v2}},
        {"ID3v1, APE", {}, {Id3v1Tag(), ApeTag(true)}, {TagKind::Id3v1, TagKind::Ape}},
        {"ID3v1, Lyrics3 v2", {}, {Id3v1Tag(), Lyrics3v2Tag()}, {TagKind::Id3v1, TagKind::Lyrics3v2}},
        {"Lyrics3 v1, ID3v1, APE, appended ID3v2",
         {},
         {Lyrics3v1Tag(), Id3v1Tag(), ApeTag(false), appended},
         {TagKind::Lyrics3v1, TagKind::Id3v1, TagKind::Ape, TagKind::Id3v2}},
        {"everything",
         Id3v2Tag(tagBody, true),
         {ApeTag(true), Lyrics3v2Tag(), Id3v1Tag()},
         {TagKind::Ape, TagKind::Lyrics3v2, TagKind::Id3v1}},
    };
    const Bytes audio = testing::CbrFrames(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = Concat({c.before, audio});
        std::vector<std::uint64_t> offsets;
        for (const Bytes& tag : c.after) {
            offsets.push_back(file.size());
            file.insert(file.end(), tag.begin(), tag.end());
        }
        MemorySource source(file);
        const ScanResult scan = ScanStream(source);
        ASSERT_FALSE(scan.error.has_value());
        const StreamSummary& s = scan.summary;
        EXPECT_EQ(s.tags.audioStart, c.before.size());
        EXPECT_EQ(s.tags.audioEnd, c.before.size() + audio.size());
        EXPECT_EQ(s.frames, 6u);
        EXPECT_EQ(s.firstFrame, c.before.size());
        EXPECT_EQ(s.skippedBytes, 0u) << "no tag byte is taken for audio";
        ASSERT_EQ(s.tags.trailing.size(), c.trailing.size());
        for (std::size_t i = 0; i < c.trailing.size(); ++i) {
            EXPECT_EQ(s.tags.trailing[i].kind, c.trailing[i]);
            EXPECT_EQ(s.tags.trailing[i].offset, offsets[i]);
            EXPECT_EQ(s.tags.trailing[i].size, c.after[i].size());
        }
    }
}

// A free-format stream is walked at the length its first frame's distance
// to the next header gives, padding slot aside; a break in it anywhere but
// at a last frame cut short leaves what decoders make of it unknown.
TEST(FrameScanner, WalksAFreeFormatStreamOfOneLengthAndRefusesOneThatChangesIt) {
    using testing::FreeFrames;
    struct Case {
        const char* name;
        Bytes audio;
        std::optional<Refusal> error;
        std::uint64_t frames;
        std::uint64_t skipped;
    };
    const Bytes shorter = Concat({FreeFrames(5), testing::FrameOf(testing::kFreeL3, 652), FreeFrames(6, 653, 40)});
    Bytes eachItsOwn;
    for (std::size_t i = 0; i < 12; ++i) eachItsOwn = Concat({eachItsOwn, testing::FrameOf(testing::kFreeL3, 600 + i)});
    const Case cases[] = {
        {"one length, padded and not", FreeFrames(12), std::nullopt, 12, 0},
        {"behind junk, the last frame cut short",
         Concat({testing::PatternBytes(100, 3), FreeFrames(12), testing::FrameOf(testing::kFreeL3, 644)}),
         std::nullopt, 12, 100 + 644},
        {"a frame a byte short", shorter, Refusal::FreeFormat, 0, 0},
        {"every frame of its own length", eachItsOwn, Refusal::FreeFormat, 0, 0},
        {"junk after the stream", Concat({FreeFrames(12), testing::PatternBytes(700, 8)}), Refusal::FreeFormat, 0, 0},
        {"a lone free-format header", testing::FrameOf(testing::kFreeL3, 653), Refusal::NoFrames, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.audio);
        const ScanResult scan = ScanStream(source);
        if (c.error) {
            ASSERT_TRUE(scan.error.has_value());
            EXPECT_TRUE(IsRefusal(*scan.error, *c.error)) << FailureText(*scan.error);
            continue;
        }
        ASSERT_FALSE(scan.error.has_value()) << FailureText(*scan.error);
        EXPECT_EQ(scan.summary.frames, c.frames);
        EXPECT_EQ(scan.summary.audioBytes, c.frames * 653 + c.frames / 3);
        EXPECT_EQ(scan.summary.skippedBytes, c.skipped);
        EXPECT_EQ(scan.summary.first.freeLength, 653u);
        EXPECT_EQ(scan.summary.minKbps, 200u);
        EXPECT_FALSE(scan.summary.variableBitrate);
    }
}

TEST(FrameScanner, LyricsWithoutTheirEndMarkerAreAudio) {
    // "LYRICSEND" without an ID3v1 tag right after it is no Lyrics3 v1 tag:
    // the bytes are junk after the last frame, and so is all before them.
    struct Case {
        const char* name;
        Bytes after;
    };
    const Case cases[] = {
        {"alone", testing::Lyrics3v1Tag()},
        {"after an ID3v1 tag", Concat({testing::Id3v1Tag(), testing::Lyrics3v1Tag()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Concat({testing::CbrFrames(3), c.after});
        MemorySource source(file);
        const ScanResult scan = ScanStream(source);
        EXPECT_TRUE(scan.summary.tags.trailing.empty());
        EXPECT_EQ(scan.summary.skippedBytes, c.after.size());
    }
}

// An information frame of the test streams that claims the frame count.
Bytes InfoFrameClaiming(std::uint32_t frames, bool variableBitrate) {
    format::InfoFrameTag info;
    info.variableBitrate = variableBitrate;
    info.frames = frames;
    return BuildXingFrame(*format::ParseHeader(testing::kL3At128), info);
}

// The summary of a file that starts with its information frame.
StreamSummary ScannedFromInfoFrame(const Bytes& file) {
    MemorySource source(file);
    const ScanResult scan = ScanStream(source);
    EXPECT_FALSE(scan.error.has_value());
    EXPECT_TRUE(scan.summary.infoFrame.has_value());
    EXPECT_EQ(scan.summary.infoFrame.value_or(InfoFramePlace{1, 0, {}}).offset, 0u);
    return scan.summary;
}

TEST(FrameScanner, SummarisesBitratesAndLeavesTheInformationFrameOut) {
    // Each claims what the scan does not trust.
    for (const Bytes& xing : {InfoFrameClaiming(999, true), testing::VbriFrame(999, 5)}) {
        SCOPED_TRACE(xing[36]);
        const StreamSummary s = ScannedFromInfoFrame(Concat({xing, testing::VbrFrames(9)}));
        ASSERT_TRUE(s.infoFrame.has_value());
        EXPECT_EQ(s.infoFrame->info.vbri, xing[36] == 'V');
        EXPECT_EQ(s.infoFrameUse, xing[36] == 'V' ? InfoFrameUse::PlayedByOne : InfoFrameUse::Trimmed);
        EXPECT_EQ(s.infoFrame->length, xing.size());
        EXPECT_EQ(s.infoFrame->info.frames, 999u);
        EXPECT_EQ(s.frames, 9u);
        EXPECT_EQ(s.samples, 9u * 1152);
        EXPECT_EQ(s.firstFrame, xing.size());
    }
    const StreamSummary s = ScannedFromInfoFrame(Concat({InfoFrameClaiming(999, true), testing::VbrFrames(9)}));
    EXPECT_EQ(s.audioBytes, 3u * (208 + 417 + 1044));
    EXPECT_TRUE(s.variableBitrate);
    EXPECT_EQ(s.minKbps, 64u);
    EXPECT_EQ(s.maxKbps, 320u);
    EXPECT_NEAR(s.seconds, 9 * 1152 / 44100.0, 1e-9);
    EXPECT_NEAR(s.MeanKbps(), 3 * (208 + 417 + 1044) * 8 / (9 * 1152 / 44100.0) / 1000, 1e-6);
}

TEST(FrameScanner, ReportsAnInformationFrameInsideTheStreamAndCountsItNot) {
    // Two encodings end to end: the second one's information frame is no audio.
    const Bytes xing = InfoFrameClaiming(5, false);
    const Bytes file = Concat({xing, testing::CbrFrames(5), xing, testing::CbrFrames(4), testing::Id3v1Tag()});
    const StreamSummary s = ScannedFromInfoFrame(file);
    ASSERT_EQ(s.laterInfoFrames.size(), 1u);
    EXPECT_EQ(s.laterInfoFrames[0].offset, xing.size() + 5 * 417);
    EXPECT_EQ(s.laterInfoFrames[0].length, xing.size());
    EXPECT_EQ(s.laterInfoFrames[0].info.frames, 5u);
    EXPECT_EQ(s.frames, 9u);
    EXPECT_EQ(s.audioBytes, 9u * 417);
    EXPECT_NEAR(s.seconds, 9 * 1152 / 44100.0, 1e-9);
    EXPECT_EQ(s.framesEnd, file.size() - 128);
    EXPECT_EQ(s.skippedBytes, 0u);
}

// An information frame with an encoder extension (delay 576, padding 1000).
Bytes InfoFrameWithExtension(std::uint32_t frames, const char* encoder = "LAME3.100") {
    format::InfoFrameTag info;
    info.frames = frames;
    format::EncoderExtension extension;
    extension.encoder = encoder;
    extension.encoderDelay = 576;
    extension.padding = 1000;
    info.extension = extension;
    return BuildXingFrame(*format::ParseHeader(testing::kL3At128), info);
}

TEST(FrameScanner, TellsHowDecodersTakeTheInformationFrame) {
    const Bytes info = InfoFrameWithExtension(8);
    Bytes signedOff = InfoFrameWithExtension(8);
    signedOff[60] ^= 1;   // a field changed after the tag CRC was taken
    const Bytes frames = testing::CbrFrames(8);
    // The first frame after the information frame cut 41 bytes short.
    const Bytes cutShort(frames.begin(), frames.begin() + 417 - 41);
    const Bytes rest(frames.begin() + 417, frames.end());
    struct Case {
        const char* name;
        Bytes file;
        bool infoFrame;
        InfoFrameUse use;
        std::uint64_t frames;
        std::uint64_t samples;
    };
    const Case cases[] = {
        {"where the audio starts, a header after it", Concat({info, frames}), true, InfoFrameUse::Trimmed, 8,
         8 * 1152 - 1576},
        {"the frame after it cut short: taken without a chain", Concat({info, cutShort, rest}), true,
         InfoFrameUse::Trimmed, 7, 7 * 1152 - 576 - 529},
        {"a changed tag breaks no chain but is no lone information frame", Concat({signedOff, cutShort, rest}),
         false, InfoFrameUse::Trimmed, 7, 7 * 1152},
        {"bytes before it", Concat({kJunk, info, frames}), true, InfoFrameUse::Disputed, 8, 8 * 1152 - 1576},
        {"bytes after it", Concat({info, kJunk, frames}), true, InfoFrameUse::Disputed, 8, 8 * 1152 - 1576},
        {"bytes before and after it", Concat({kJunk, info, kJunk, frames}), true, InfoFrameUse::PassedOver, 8,
         8 * 1152},
        {"it claims fewer frames than follow", Concat({InfoFrameWithExtension(7), frames}), true,
         InfoFrameUse::Disputed, 8, 8 * 1152 - 1576},
        {"its extension names an encoder one decoder trims nothing after",
         Concat({InfoFrameWithExtension(8, "GOGO3.10"), frames}), true, InfoFrameUse::Disputed, 8, 8 * 1152 - 1576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.file);
        const ScanResult scan = ScanStream(source);
        ASSERT_FALSE(scan.error.has_value());
        EXPECT_EQ(scan.summary.infoFrame.has_value(), c.infoFrame);
        if (c.infoFrame) {
            EXPECT_EQ(scan.summary.infoFrameUse, c.use);
        }
        EXPECT_EQ(scan.summary.frames, c.frames);
        EXPECT_EQ(scan.summary.GaplessSamples(), c.samples);
    }
}

TEST(FrameScanner, ReportsAFileWithoutFrames) {
    const Bytes file = Concat({testing::Id3v2Tag(Bytes(40, 0)), kJunk, testing::Id3v1Tag()});
    MemorySource source(file);
    const ScanResult scan = ScanStream(source);
    ASSERT_TRUE(scan.error.has_value());
    EXPECT_TRUE(IsRefusal(*scan.error, Refusal::NoFrames)) << FailureText(*scan.error);
    EXPECT_EQ(scan.error->offset, 50u) << "where the audio should have begun";
}

TEST(FrameScanner, ReportsAReadThatFailsOrEndsShortWithItsOffsetAndReason) {
    const Bytes file = testing::CbrFrames(400);
    // Cut short: the source gives nothing past 100000 bytes of its 166800.
    testing::FailingSource cut(file);
    cut.EndAt(100000);
    FrameCursor cursor(cut, 0, file.size(), 1 << 16);
    std::uint64_t frames = 0;
    while (cursor.Next()) ++frames;
    ASSERT_TRUE(cursor.error().has_value());
    EXPECT_EQ(cursor.error()->step, FailureStep::Read);
    EXPECT_EQ(cursor.error()->cause.code, FileError::kShortRead);
    ASSERT_TRUE(cursor.error()->offset.has_value()) << "a failed read names where it began";
    EXPECT_LT(*cursor.error()->offset, 100000u);
    EXPECT_LT(frames, 100000u / 417 + 1) << "no frame past the failed read";

    // Every read of a scan failing in turn: never a scan without an error,
    // and the error carries the system's reason.
    testing::FailingSource counting(file);
    ASSERT_FALSE(ScanStream(counting).error.has_value());
    ASSERT_GT(counting.Reads(), 2u) << "the tag probes and the frame reads";
    for (std::uint64_t n = 1; n <= counting.Reads(); ++n) {
        SCOPED_TRACE(n);
        testing::FailingSource failing(file, n, FileError{EACCES});
        const ScanResult scan = ScanStream(failing);
        ASSERT_TRUE(scan.error.has_value());
        EXPECT_EQ(scan.error->step, FailureStep::Read);
        EXPECT_EQ(scan.error->cause, FileError{EACCES});
        EXPECT_EQ(FailureText(*scan.error), "cannot be read: " + FileError{EACCES}.Reason());
    }
}

TEST(TagLayout, AFailedReadIsNoAbsentTag) {
    // Each tag probe failing in turn must fail the search: taken for "no
    // tag", the trailing tags would be split as audio.
    const Bytes file = Concat({testing::Id3v2Tag(Bytes(40, 0)), testing::CbrFrames(5), testing::ApeTag(true),
                               testing::Lyrics3v2Tag(), testing::Lyrics3v1Tag(), testing::Id3v1Tag()});
    testing::FailingSource counting(file);
    const TagSearch whole = LocateTags(counting);
    ASSERT_FALSE(whole.error.has_value());
    ASSERT_EQ(whole.layout.trailing.size(), 4u);
    for (std::uint64_t n = 1; n <= counting.Reads(); ++n) {
        SCOPED_TRACE(n);
        testing::FailingSource failing(file, n);
        const TagSearch search = LocateTags(failing);
        ASSERT_TRUE(search.error.has_value());
        EXPECT_EQ(search.error->cause, FileError{EIO});
    }
}

bool SamePlaces(const std::vector<format::TagPlace>& a, const std::vector<format::TagPlace>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const format::TagPlace& x, const format::TagPlace& y) {
        return x.kind == y.kind && x.offset == y.offset && x.size == y.size;
    });
}

TEST(TagLayout, ThroughTheEndsCacheIsFoundFromOneReadAtEachEnd) {
    const struct {
        const char* name;
        Bytes file;
        std::uint64_t reads;   // of the file, through the cache; 0: fewer than without it
    } cases[] = {
        // The leading tag's end, the ID3v1 tag and the probes before it lie in the two ends.
        {"ID3v2, audio, ID3v1", Concat({testing::Id3v2Tag(Bytes(40, 0)), testing::CbrFrames(20), testing::Id3v1Tag()}), 2},
        {"ID3v2, audio", Concat({testing::Id3v2Tag(Bytes(40, 0)), testing::CbrFrames(20)}), 2},
        // Smaller than the head: one read holds every byte.
        {"shorter than the head", Concat({testing::Id3v2Tag(Bytes(40, 0)), testing::CbrFrames(2), testing::Id3v1Tag()}), 1},
        // A tag larger than the head: the probe behind it is a read of its own.
        {"a large leading tag", Concat({testing::Id3v2Tag(Bytes(9000, 0)), testing::CbrFrames(20), testing::Id3v1Tag()}), 3},
        // Tags behind the tail's reach are probed in the file.
        {"every trailing tag", Concat({testing::Id3v2Tag(Bytes(40, 0)), testing::CbrFrames(20), testing::ApeTag(true),
                                       testing::Lyrics3v2Tag(), testing::Lyrics3v1Tag(), testing::Id3v1Tag()}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FailingSource plain(c.file);
        const TagSearch expected = LocateTags(plain);
        ASSERT_FALSE(expected.error.has_value());
        testing::FailingSource counting(c.file);
        format::EndsCachedSource cached(counting);
        const TagSearch search = LocateTags(cached);
        ASSERT_FALSE(search.error.has_value());
        EXPECT_TRUE(SamePlaces(search.layout.leading, expected.layout.leading));
        EXPECT_TRUE(SamePlaces(search.layout.trailing, expected.layout.trailing));
        EXPECT_EQ(search.layout.audioStart, expected.layout.audioStart);
        EXPECT_EQ(search.layout.audioEnd, expected.layout.audioEnd);
        if (c.reads != 0) {
            EXPECT_EQ(counting.Reads(), c.reads);
        } else {
            EXPECT_LT(counting.Reads(), plain.Reads());
        }
        // Each read of the search failing in turn fails it, as without the cache.
        for (std::uint64_t n = 1; n <= counting.Reads(); ++n) {
            SCOPED_TRACE(n);
            testing::FailingSource failing(c.file, n);
            format::EndsCachedSource failingCached(failing);
            const TagSearch failed = LocateTags(failingCached);
            ASSERT_TRUE(failed.error.has_value());
            EXPECT_EQ(failed.error->cause, FileError{EIO});
        }
    }
}

TEST(TagLayout, TheEndsCacheGivesTheSourcesBytesForEveryRead) {
    const Bytes file = testing::CbrFrames(30);   // some 12 KB: the head, the middle and the tail apart
    const std::uint64_t size = file.size(), head = format::EndsCachedSource::kHead, tail = format::EndsCachedSource::kTail;
    const struct {
        std::uint64_t offset;
        std::size_t count;
    } reads[] = {
        {0, 10}, {head - 4, 4}, {head - 4, 100}, {head, 10}, {100, 9000}, {size - tail, tail}, {size - tail - 1, 2},
        {size - 3, 3}, {size - 3, 10}, {size, 4}, {size + 10, 4}, {0, static_cast<std::size_t>(size)},
    };
    testing::FailingSource source(file);
    format::EndsCachedSource cached(source);
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.count));
        Bytes got(r.count, 0xEE), expected(r.count, 0xEE);
        const ReadResult a = cached.ReadAt(r.offset, got);
        const ReadResult b = MemorySource(file).ReadAt(r.offset, expected);
        EXPECT_FALSE(a.error);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(got, expected);
    }
    // A failed read of an end is that read's failure; the next read there reads it.
    testing::FailingSource failing(file, 1, FileError{EACCES});
    format::EndsCachedSource again(failing);
    Bytes four(4);
    EXPECT_EQ(again.ReadAt(size - 4, four).error, FileError{EACCES});
    EXPECT_FALSE(again.ReadAt(size - 4, four).error);
    EXPECT_EQ(four, Bytes(file.end() - 4, file.end()));
}

}   // namespace
}   // namespace vorlix::frames
