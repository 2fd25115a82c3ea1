// Joining on frames: one clean stream with one information frame that
// describes it, pieces of one source put back together from their records,
// refusals of inputs that are not of one stream, and no output left behind
// by a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/file_faults.h"
#include "format/crc16.h"
#include "frames/folder_listing.h"
#include "frames/frame_bytes.h"
#include "frames/frame_join.h"
#include "frames/frame_scanner.h"
#include "frames/layer3.h"
#include "frames/piece_record.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::HeaderBytes;

constexpr std::uint32_t kSpf = 1152;

// Frames of 417 bytes whose main data starts in their own body
// (main_data_begin 0), each with its own payload.
Bytes OwnFrames(std::size_t count, std::uint32_t seed) {
    Bytes all = testing::CbrFrames(count, seed);
    for (std::size_t at = 0; at < all.size(); at += testing::kL3At128Length) {
        all[at + 4] = 0;
        all[at + 5] &= 0x7F;
    }
    return all;
}

Bytes FramesFrom(const Bytes& frames, std::size_t first, std::size_t count) {
    const auto at = frames.begin() + static_cast<std::ptrdiff_t>(first * testing::kL3At128Length);
    return Bytes(at, at + static_cast<std::ptrdiff_t>(count * testing::kL3At128Length));
}

// An information frame for frames frames, with an encoder extension when
// delay and padding are given.
Bytes InfoFrame(std::uint32_t frames, std::optional<std::pair<std::uint16_t, std::uint16_t>> trim,
                const std::string& encoder = "LAME3.100", const HeaderBytes& like = testing::kL3At128) {
    format::InfoFrameTag info;
    info.frames = frames;
    info.quality = 57;
    if (trim) {
        format::EncoderExtension extension;
        extension.encoder = encoder;
        extension.encoderDelay = trim->first;
        extension.padding = trim->second;
        info.extension = extension;
    }
    return BuildXingFrame(*XingFrameHeader(*format::ParseHeader(like), true, trim.has_value()), info);
}

// What the output is made of, read back.
struct Joined {
    Bytes leading;
    format::InfoFrameTag info;
    Bytes infoFrame;
    Bytes audio;
    Bytes trailing;
};

Joined ReadJoined(const Bytes& file, std::size_t leading, std::size_t trailing) {
    Joined joined;
    joined.leading.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(leading));
    const auto header = format::ParseHeader(std::span(file).subspan(leading));
    if (!header) return joined;
    const std::size_t infoEnd = leading + header->FrameLength();
    joined.infoFrame.assign(file.begin() + static_cast<std::ptrdiff_t>(leading),
                            file.begin() + static_cast<std::ptrdiff_t>(infoEnd));
    joined.info = ReadXingFrame(joined.infoFrame).value_or(format::InfoFrameTag{});
    joined.audio.assign(file.begin() + static_cast<std::ptrdiff_t>(infoEnd),
                        file.end() - static_cast<std::ptrdiff_t>(trailing));
    joined.trailing.assign(file.end() - static_cast<std::ptrdiff_t>(trailing), file.end());
    return joined;
}

// A piece as the sample-exact splitter writes it: information frame,
// silent frames (the first with the record, the last with the reservoir
// the first kept frame needs), the source's frames.
Bytes PieceOf(const Bytes& source, const PieceRecord& r, std::uint16_t delay, std::uint16_t padding) {
    const format::MpegHeader like = *format::ParseHeader(testing::kL3At128);
    const Bytes reservoir(40, 0x11);
    const auto header = *SilentFrameHeader(like, kPieceRecordSize + reservoir.size());
    Bytes silent;
    for (std::uint8_t i = 0; i < r.silentFrames; ++i) {
        const Bytes frame = BuildSilentFrame(
            header, i == 0 ? std::span<const std::uint8_t>(RenderPieceRecord(r)) : std::span<const std::uint8_t>(),
            i + 1 == r.silentFrames ? std::span<const std::uint8_t>(reservoir) : std::span<const std::uint8_t>());
        silent.insert(silent.end(), frame.begin(), frame.end());
    }
    return Concat({InfoFrame(static_cast<std::uint32_t>(r.silentFrames + r.keptFrames), {{delay, padding}}), silent,
                   FramesFrom(source, r.firstFrame, r.keptFrames)});
}

std::uint16_t PieceDelay(const PieceRecord& r) {
    return static_cast<std::uint16_t>(r.sourceDelay + static_cast<std::int64_t>(r.startSample) -
                                      static_cast<std::int64_t>(r.firstFrame * kSpf) + r.silentFrames * kSpf);
}

std::uint16_t PiecePadding(const PieceRecord& r) {
    return static_cast<std::uint16_t>(static_cast<std::int64_t>((r.firstFrame + r.keptFrames) * kSpf) -
                                      r.sourceDelay - static_cast<std::int64_t>(r.endSample));
}

class FrameJoin : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        testing::WriteFileBytes(dir.File(name), bytes);
        return dir.File(name);
    }
    FrameJoinResult Join(const std::vector<std::string>& names, bool force = false, FileAccess access = {}) {
        std::vector<std::string> paths;
        for (const auto& name : names) paths.push_back(dir.File(name));
        return JoinFrames({paths, dir.File("out.mp3"), force}, access);
    }
    Bytes Output() const { return testing::ReadFileBytes(dir.File("out.mp3")); }

    testing::TempDir dir;
};

TEST_F(FrameJoin, KeepsTheOuterTagsAndOneNewInformationFrameOverTheAudioOfAll) {
    const Bytes id3a = testing::Id3v2Tag(Bytes(200, 'a'));
    const Bytes framesA = OwnFrames(12, 100);
    const Bytes framesB = OwnFrames(9, 200);
    const Bytes trailingB = Concat({testing::ApeTag(true), testing::Lyrics3v2Tag(), testing::Id3v1Tag()});
    // Inner tags, the inputs' information frames, one of an encoding
    // appended inside B, and junk between B's frames all go.
    Write("a.mp3", Concat({id3a, InfoFrame(12, {{576, 1000}}, "LAME3.100"), framesA, testing::ApeTag(false),
                           testing::Lyrics3v1Tag(), testing::Id3v1Tag()}));
    Write("b.mp3", Concat({testing::Id3v2Tag(Bytes(90, 'b'), true), InfoFrame(9, {{1105, 700}}),
                           FramesFrom(framesB, 0, 4), testing::PatternBytes(37, 9), InfoFrame(5, std::nullopt),
                           FramesFrom(framesB, 4, 5), trailingB}));
    const FrameJoinResult result = Join({"a.mp3", "b.mp3"});
    ASSERT_FALSE(result.error) << FailureText(*result.error);

    const Joined out = ReadJoined(Output(), id3a.size(), trailingB.size());
    EXPECT_EQ(out.leading, id3a);
    EXPECT_EQ(out.audio, Concat({framesA, framesB}));
    EXPECT_EQ(out.trailing, trailingB);
    EXPECT_FALSE(out.info.variableBitrate) << "every frame at 128 kb/s: Info";
    EXPECT_EQ(out.info.frames, 21u);
    EXPECT_EQ(out.info.bytes, out.infoFrame.size() + out.audio.size());
    EXPECT_EQ(out.info.quality, 57u);
    ASSERT_TRUE(out.info.extension);
    const auto& e = *out.info.extension;
    EXPECT_EQ(e.encoder, "LAME3.100");
    EXPECT_EQ(e.encoderDelay, 576) << "the first input's";
    EXPECT_EQ(e.padding, 700) << "the last input's";
    EXPECT_EQ(e.musicLength, out.infoFrame.size() + out.audio.size());
    EXPECT_EQ(e.musicCrc, format::Crc16(out.audio));
    EXPECT_TRUE(e.tagCrcMatches);

    EXPECT_EQ(result.frames, 21u);
    EXPECT_EQ(result.samples, 21u * kSpf - 576 - 700);
    EXPECT_EQ(result.skippedBytes, 37u);
    ASSERT_EQ(result.joints.size(), 1u);
    EXPECT_EQ(result.joints[0].after, 0u);
    EXPECT_FALSE(result.joints[0].rejoined);
    EXPECT_EQ(result.joints[0].gapSamples, 1000 + 1105);
    EXPECT_FALSE(result.joints[0].reservoirMissing);
    EXPECT_FALSE(result.rejoined);
}

TEST_F(FrameJoin, InputsReadInManyBlocksGiveEveryFrameOnceWithTheCrcOfAll) {
    // The walk reads 64 KiB first, then blocks twice as large each time, and
    // writes what it holds before each read: the frames on either side of a
    // read must meet byte for byte, wherever near one an appended
    // encoding's information frame (which goes) and bytes that are no
    // frame lie.
    constexpr std::size_t kFrames = 2500;
    const Bytes framesA = OwnFrames(kFrames, 300);
    const Bytes framesB = OwnFrames(kFrames, 400);
    Write("a.mp3", Concat({InfoFrame(kFrames, {{576, 1000}}), framesA}));
    for (const std::size_t at : std::vector<std::size_t>{1, 136, 157, 450, 470, 1080, 1100, 2300, 2355}) {
        SCOPED_TRACE(::testing::Message() << "inner information frame after frame " << at);
        Write("b.mp3", Concat({InfoFrame(kFrames, {{576, 700}}), FramesFrom(framesB, 0, at), InfoFrame(5, std::nullopt),
                               testing::PatternBytes(37, 9), FramesFrom(framesB, at, kFrames - at)}));
        std::filesystem::remove(dir.File("out.mp3"));
        const FrameJoinResult result = Join({"a.mp3", "b.mp3"});
        ASSERT_FALSE(result.error) << FailureText(*result.error);
        const Joined out = ReadJoined(Output(), 0, 0);
        EXPECT_EQ(out.audio, Concat({framesA, framesB}));
        EXPECT_EQ(out.info.frames, 2 * kFrames);
        ASSERT_TRUE(out.info.extension);
        EXPECT_EQ(out.info.extension->musicCrc, format::Crc16(out.audio));
        EXPECT_EQ(result.skippedBytes, 37u);
    }
}

TEST_F(FrameJoin, TheTableOfContentsAndXingFollowTheFramesWritten) {
    Write("a.mp3", Concat({InfoFrame(30, {{576, 1000}}), testing::VbrFrames(30)}));
    Write("b.mp3", Concat({InfoFrame(30, {{576, 1000}}), testing::VbrFrames(30)}));
    ASSERT_FALSE(Join({"a.mp3", "b.mp3"}).error);
    const Joined out = ReadJoined(Output(), 0, 0);
    EXPECT_TRUE(out.info.variableBitrate);
    ASSERT_TRUE(out.info.toc);
    // Entry 50: frame 30 of 60, the start of b's frames, in 256ths of the bytes.
    const std::size_t half = out.infoFrame.size() + testing::VbrFrames(30).size();
    EXPECT_EQ((*out.info.toc)[50], half * 256 / (out.infoFrame.size() + out.audio.size()));
    EXPECT_EQ((*out.info.toc)[0], out.infoFrame.size() * 256 / (out.infoFrame.size() + out.audio.size()));
}

// Encoder names a decoder takes delay and padding from stay; others become one it takes.
TEST_F(FrameJoin, KeepsAnEncoderNameDecodersHonourAndReplacesOthers) {
    const std::pair<const char*, const char*> cases[] = {
        {"LAME3.100", "LAME3.100"}, {"Lavf58.76", "Lavf58.76"}, {"Lavc60.3", "Lavc60.3"}, {"GOGO1.0", "LAME"}};
    for (const auto& [encoder, expected] : cases) {
        SCOPED_TRACE(encoder);
        Write("a.mp3", Concat({InfoFrame(5, {{576, 900}}, encoder), OwnFrames(5, 1)}));
        ASSERT_FALSE(Join({"a.mp3", "a.mp3"}).error);
        const Joined out = ReadJoined(Output(), 0, 0);
        ASSERT_TRUE(out.info.extension);
        EXPECT_EQ(out.info.extension->encoder, expected);
        EXPECT_TRUE(out.info.extension->tagCrcMatches);
    }
}

// An input without an extension decodes untrimmed (delay -529, padding 529).
TEST_F(FrameJoin, AFirstInputThatDecodesUntrimmedGetsTwoGranulesOfSilenceBeforeIt) {
    struct Case {
        const char* name;
        Bytes input;
        std::size_t silentFrames;
        std::uint32_t spf;
    };
    const Case cases[] = {
        {"MPEG-1, no information frame", OwnFrames(6, 1), 1, 1152},
        {"MPEG-1, an information frame without extension", Concat({InfoFrame(6, std::nullopt), OwnFrames(6, 1)}), 1,
         1152},
        {"MPEG-2, no information frame",
         Concat({testing::FrameOf(testing::kMpeg2L3At64, 208, 1), testing::FrameOf(testing::kMpeg2L3At64, 208, 2),
                 testing::FrameOf(testing::kMpeg2L3At64, 208, 3)}),
         2, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("a.mp3", c.input);
        const FrameJoinResult result = Join({"a.mp3"});
        ASSERT_FALSE(result.error) << FailureText(*result.error);
        const Joined out = ReadJoined(Output(), 0, 0);
        ASSERT_TRUE(out.info.extension);
        EXPECT_EQ(out.info.extension->encoderDelay, 1152 - 529);
        EXPECT_EQ(out.info.extension->padding, 529);
        // The silence: frames whose side information is all zero, their unread bodies filled.
        const format::MpegHeader first = *format::ParseHeader(out.audio);
        const std::size_t silentBytes = c.silentFrames * first.FrameLength();
        const std::size_t body = BodyStart(first);
        for (std::size_t i = 0; i < c.silentFrames; ++i) {
            const auto frame = std::span(out.audio).subspan(i * first.FrameLength(), first.FrameLength());
            EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.begin() + static_cast<std::ptrdiff_t>(body),
                                    [](std::uint8_t b) { return b == 0; }));
            for (std::size_t at = body; at + kSilentFillUnit.size() <= frame.size(); at += kSilentFillUnit.size()) {
                EXPECT_TRUE(std::equal(kSilentFillUnit.begin(), kSilentFillUnit.end(), frame.begin() + at));
            }
        }
        const Bytes audio(out.audio.begin() + static_cast<std::ptrdiff_t>(silentBytes), out.audio.end());
        const Bytes inputAudio(c.input.end() - static_cast<std::ptrdiff_t>(audio.size()), c.input.end());
        EXPECT_EQ(audio, inputAudio);
        // What an untrimmed decode of the input gives, exactly.
        EXPECT_EQ(result.samples, (out.info.frames.value_or(0) - c.silentFrames) * c.spf);
    }
}

TEST_F(FrameJoin, NamesTheGapAndTheMissingReservoirAtEachJointOfFilesEncodedApart) {
    Bytes needsReservoir = OwnFrames(4, 7);
    needsReservoir[4] = 0x30;   // main_data_begin 96
    Write("a.mp3", Concat({InfoFrame(4, {{576, 1200}}), OwnFrames(4, 1)}));
    Write("b.mp3", Concat({InfoFrame(4, {{1105, 300}}), needsReservoir}));
    Write("plain.mp3", OwnFrames(4, 3));
    Write("c.mp3", Concat({InfoFrame(4, {{576, 800}}), OwnFrames(4, 5)}));
    const FrameJoinResult result = Join({"a.mp3", "b.mp3", "plain.mp3", "c.mp3"});
    ASSERT_FALSE(result.error) << FailureText(*result.error);
    ASSERT_EQ(result.joints.size(), 3u);
    struct Expected {
        std::int64_t gap;
        bool reservoirMissing;
    };
    const Expected expected[] = {{1200 + 1105, true}, {300 - 529, false}, {529 + 576, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.joints[i].after, i);
        EXPECT_EQ(result.joints[i].gapSamples, expected[i].gap);
        EXPECT_EQ(result.joints[i].reservoirMissing, expected[i].reservoirMissing);
    }
    EXPECT_EQ(result.delay, 576);
    EXPECT_EQ(result.padding, 800);
}

// Layer I and II frames hold all their data: files of one such stream join
// as they are, with no reservoir missing at any joint, however their bytes
// after the header would read as Layer III side information. Free-format
// files join when their lengths are one.
TEST_F(FrameJoin, FilesOfOneLayerIOrIIOrFreeFormatStreamJoinWithoutForce) {
    struct Case {
        const char* name;
        testing::HeaderBytes header;
        std::size_t length;
        std::uint64_t samplesPerFrame;
    };
    const Case cases[] = {
        {"Layer I", {0xFF, 0xFF, 0x40, 0x64}, 136, 384},   // 128 kb/s: 4 * (12 * 128000 / 44100)
        {"Layer II", testing::kL2At128, 417, 1152},
    };
    // Free format too, of one length; one of another length is another stream.
    Write("a.mp3", testing::FreeFrames(6));
    Write("b.mp3", testing::FreeFrames(6, 653, 30));
    Write("c.mp3", testing::FreeFrames(6, 700));
    const FrameJoinResult free = Join({"a.mp3", "b.mp3"});
    ASSERT_FALSE(free.error) << FailureText(*free.error);
    EXPECT_EQ(free.frames, 13u) << "the two granules of silence before an untrimmed start, then the twelve";
    const ScanResult joined = ScanFile(dir.File("out.mp3"));
    ASSERT_FALSE(joined.error) << "every frame, the new ones too, keeps the one length";
    EXPECT_EQ(joined.summary.frames, 13u);
    EXPECT_EQ(joined.summary.first.freeLength, 653u);
    std::filesystem::remove(dir.File("out.mp3"));
    const FrameJoinResult other = Join({"a.mp3", "c.mp3"});
    ASSERT_TRUE(other.error && other.mismatch);
    EXPECT_EQ(other.mismatch->trait, StreamTrait::FreeFormat);
    EXPECT_EQ(other.mismatch->other.freeLength, 700u);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes a, b;
        for (std::uint32_t i = 0; i < 4; ++i) {
            a = Concat({a, testing::FrameOf(c.header, c.length, 10 + i)});
            b = Concat({b, testing::FrameOf(c.header, c.length, 20 + i)});
        }
        b[4] = 0x30;   // as main_data_begin, 96 bytes
        Write("a.mp3", a);
        Write("b.mp3", b);
        const FrameJoinResult result = Join({"a.mp3", "b.mp3"});
        ASSERT_FALSE(result.error) << FailureText(*result.error);
        ASSERT_EQ(result.joints.size(), 1u);
        EXPECT_FALSE(result.joints[0].reservoirMissing);
        EXPECT_EQ(result.frames, 8u);
        EXPECT_EQ(Output(), Concat({a, b}));
        EXPECT_EQ(result.samples, 8 * c.samplesPerFrame) << "untrimmed, without an information frame";
        EXPECT_FALSE(result.delay || result.padding) << "no extension holds a delay or padding";
        std::filesystem::remove(dir.File("out.mp3"));
    }
}

TEST_F(FrameJoin, RefusesInputsOfAnotherStreamUnlessForced) {
    const HeaderBytes at48k{0xFF, 0xFB, 0x94, 0x64};   // 384 bytes
    const HeaderBytes mono{0xFF, 0xFB, 0x90, 0xC4};    // 417 bytes
    struct Case {
        const char* name;
        Bytes other;
        StreamTrait trait;
    };
    auto frames = [](const HeaderBytes& header, std::size_t length) {
        return Concat({testing::FrameOf(header, length, 1), testing::FrameOf(header, length, 2),
                       testing::FrameOf(header, length, 3)});
    };
    const Case cases[] = {
        {"48 kHz", frames(at48k, 384), StreamTrait::SampleRate},
        {"mono", frames(mono, 417), StreamTrait::Channels},
        {"MPEG-2", frames(testing::kMpeg2L3At64, 208), StreamTrait::Version},
        {"Layer II", frames(testing::kL2At128, 417), StreamTrait::Layer},
        {"free format", testing::FreeFrames(3), StreamTrait::FreeFormat},
        // Frames of another stream further on in an input that starts right.
        {"48 kHz after the first frames", Concat({OwnFrames(5, 9), frames(at48k, 384)}), StreamTrait::SampleRate},
    };
    Write("a.mp3", Concat({InfoFrame(5, {{576, 1000}}), OwnFrames(5, 1)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("other.mp3", c.other);
        const FrameJoinResult refused = Join({"a.mp3", "other.mp3"});
        ASSERT_TRUE(refused.error);
        EXPECT_TRUE(IsRefusal(*refused.error, Refusal::StreamsDiffer)) << FailureText(*refused.error);
        EXPECT_EQ(refused.error->file, dir.File("other.mp3"));
        ASSERT_TRUE(refused.mismatch);
        EXPECT_EQ(refused.mismatch->input, 1u);
        EXPECT_EQ(refused.mismatch->trait, c.trait);
        EXPECT_FALSE(testing::FileExists(dir.File("out.mp3")));

        const FrameJoinResult forced = Join({"a.mp3", "other.mp3"}, true);
        ASSERT_FALSE(forced.error) << FailureText(*forced.error);
        EXPECT_EQ(ReadJoined(Output(), 0, 0).audio, Concat({OwnFrames(5, 1), c.other}));
        std::filesystem::remove(dir.File("out.mp3"));
    }
}

// The source's frames, pieces of it as records describe them, and what
// the join of the pieces must give back.
struct RejoinCase {
    const char* name;
    // Each piece: first frame, kept frames, silent frames, sample span.
    std::vector<PieceRecord> pieces;
    // The output's audio: silent frames of the first piece kept, then the
    // source's frames from the first piece's first frame to the last's end.
    bool firstSilentKept;
    std::uint16_t delay;
};

PieceRecord Piece(std::uint64_t first, std::uint64_t kept, std::uint8_t silent, std::uint64_t start,
                  std::uint64_t end, std::int32_t sourceDelay = 576) {
    PieceRecord r;
    r.sourceFrames = 40;
    r.sourceDelay = sourceDelay;
    r.sourcePadding = sourceDelay < 0 ? 529 : 1000;
    r.firstFrame = first;
    r.keptFrames = kept;
    r.silentFrames = silent;
    r.startSample = start;
    r.endSample = end;
    r.sourceMark = 0xBEEF;
    return r;
}

// 40 frames of a source with delay 576 and padding 1000: 44 504 samples.
// The pieces are those a sample-exact split makes: frames from
// floor((start + delay - 576) / 1152) to ceil((end + delay + 1152) / 1152).
const RejoinCase kRejoins[] = {
    {"two pieces of the whole source, two frames shared",
     {Piece(0, 19, 1, 0, 20000), Piece(17, 23, 1, 20000, 44504)},
     false,
     576},
    {"three pieces, a short one in the middle",
     {Piece(0, 11, 1, 0, 10000), Piece(8, 4, 1, 10000, 11000), Piece(9, 31, 1, 11000, 44504)},
     false,
     576},
    {"pieces from the middle on: the first one's silent frame carries its reservoir",
     {Piece(5, 9, 1, 6000, 14000), Piece(12, 7, 2, 14000, 20000)},
     true,
     static_cast<std::uint16_t>(576 + 6000 - 5 * 1152 + 1152)},
    {"a source that decodes untrimmed: no delay of its own without the silence",
     {Piece(0, 18, 1, 100, 20000, -529), Piece(16, 24, 1, 20000, 46080, -529)},
     true,
     static_cast<std::uint16_t>(-529 + 100 + 1152)},
};

TEST_F(FrameJoin, PiecesOfOneSourceJoinBackToItsFramesByteForByte) {
    const Bytes source = OwnFrames(40, 11);
    for (const auto& c : kRejoins) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const PieceRecord& r : c.pieces) {
            names.push_back("piece" + std::to_string(names.size()) + ".mp3");
            Write(names.back(), PieceOf(source, r, PieceDelay(r), PiecePadding(r)));
        }
        const FrameJoinResult result = Join(names);
        ASSERT_FALSE(result.error) << FailureText(*result.error);
        EXPECT_TRUE(result.rejoined);
        for (const auto& joint : result.joints) {
            EXPECT_TRUE(joint.rejoined);
            EXPECT_EQ(joint.gapSamples, 0);
        }
        const PieceRecord& first = c.pieces.front();
        const PieceRecord& last = c.pieces.back();
        const std::uint64_t end = std::max(last.firstFrame + last.keptFrames, c.pieces[0].firstFrame + 1);
        const Joined out = ReadJoined(Output(), 0, 0);
        Bytes expected = FramesFrom(source, first.firstFrame, end - first.firstFrame);
        if (c.firstSilentKept) {
            const Bytes piece = PieceOf(source, first, 0, 0);
            const std::size_t info = format::ParseHeader(piece)->FrameLength();
            const std::size_t kept = first.keptFrames * testing::kL3At128Length;
            expected = Concat({Bytes(piece.begin() + static_cast<std::ptrdiff_t>(info), piece.end() -
                                                                                         static_cast<std::ptrdiff_t>(kept)),
                               expected});
        }
        EXPECT_EQ(out.audio, expected);
        ASSERT_TRUE(out.info.extension);
        EXPECT_EQ(out.info.extension->encoderDelay, c.delay);
        EXPECT_EQ(out.info.extension->padding, PiecePadding(last));
        // The decode holds the samples of the pieces' spans, no more.
        EXPECT_EQ(result.samples, last.endSample - first.startSample);
    }
}

TEST_F(FrameJoin, PiecesThatDoNotMeetAreJoinedAsFilesOfTheirOwn) {
    const Bytes source = OwnFrames(40, 11);
    const PieceRecord a = Piece(0, 19, 1, 0, 20000);
    const PieceRecord b = Piece(17, 23, 1, 20000, 44504);
    struct Case {
        const char* name;
        PieceRecord second;
        Bytes secondSource;   // whose frames the second piece holds
    };
    Bytes changed = source;
    changed[17 * testing::kL3At128Length + 100] ^= 1;   // in a frame both pieces hold
    PieceRecord otherMark = b;
    otherMark.sourceMark = 0x1234;
    PieceRecord gap = b;
    gap.startSample = 20001;
    const PieceRecord tooFar = Piece(20, 20, 3, 20000, 44504);
    const Case cases[] = {
        {"a shared frame differs", b, changed},
        {"another source", otherMark, source},
        {"the spans do not meet", gap, source},
        {"a frame between them missing", tooFar, source},
    };
    Write("a.mp3", PieceOf(source, a, PieceDelay(a), PiecePadding(a)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes second = PieceOf(c.secondSource, c.second, PieceDelay(c.second), PiecePadding(c.second));
        Write("b.mp3", second);
        const FrameJoinResult result = Join({"a.mp3", "b.mp3"});
        ASSERT_FALSE(result.error) << FailureText(*result.error);
        EXPECT_FALSE(result.rejoined);
        ASSERT_EQ(result.joints.size(), 1u);
        EXPECT_FALSE(result.joints[0].rejoined);
        EXPECT_EQ(result.joints[0].gapSamples, PiecePadding(a) + PieceDelay(c.second));
        // The second piece whole, silent frames and all: its delay counts them.
        const std::size_t info = format::ParseHeader(second)->FrameLength();
        const Bytes secondAudio(second.begin() + static_cast<std::ptrdiff_t>(info), second.end());
        const Joined out = ReadJoined(Output(), 0, 0);
        EXPECT_EQ(out.audio, Concat({FramesFrom(source, 0, 19), secondAudio}));
        EXPECT_EQ(out.info.extension->padding, PiecePadding(c.second));
    }
}

TEST_F(FrameJoin, AFailureLeavesNoOutput) {
    Write("a.mp3", Concat({InfoFrame(5, {{576, 1000}}), OwnFrames(5, 1)}));
    Write("junk.mp3", testing::PatternBytes(3000));
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        FailureStep step;
        std::string_view refusal;   // for Refused
        std::string file;
    };
    const Case cases[] = {
        {"an input that is missing", {"a.mp3", "missing.mp3"}, FailureStep::Open, {}, "missing.mp3"},
        {"an input without frames", {"a.mp3", "junk.mp3"}, FailureStep::Refused, RefusalText(Refusal::NoFrames), "junk.mp3"},
        {"the output among the inputs", {"a.mp3", "out.mp3"}, FailureStep::Refused, RefusalText(Refusal::OutputIsInput), "out.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Listing before = testing::ListingOf(dir.path());
        const FrameJoinResult result = Join(c.inputs);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->step, c.step);
        EXPECT_EQ(result.error->refusal, c.refusal);
        EXPECT_EQ(result.error->file, dir.File(c.file));
        EXPECT_EQ(testing::ListingOf(dir.path()), before);
        // The output among the inputs exists for that case only.
        Write("out.mp3", Bytes{1, 2, 3});
    }
}

TEST_F(FrameJoin, AnOutputNameHeldByAFolderIsRefusedBeforeAnythingIsRead) {
    Write("a.mp3", Concat({InfoFrame(5, {{576, 1000}}), OwnFrames(5, 1)}));
    std::filesystem::create_directory(dir.File("out.mp3"));
    const testing::Listing before = testing::ListingOf(dir.path());
    const FrameJoinResult result = Join({"a.mp3", "missing.mp3"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->step, FailureStep::Create);
    EXPECT_EQ(result.error->file, dir.File("out.mp3"));
    EXPECT_EQ(testing::ListingOf(dir.path()), before);
}

TEST_F(FrameJoin, EveryReadOrWriteFaultFailsTheJoinAndLeavesNothing) {
    // Large enough for the audio to be read and written in several blocks.
    Write("a.mp3", Concat({testing::Id3v2Tag(Bytes(300, 0)), InfoFrame(3000, {{576, 1000}}), OwnFrames(3000, 1),
                           testing::Id3v1Tag()}));
    Write("b.mp3", Concat({InfoFrame(3000, {{576, 1000}}), OwnFrames(3000, 2), testing::ApeTag(true)}));
    const testing::Listing before = testing::ListingOf(dir.path());
    FileFaults counting;
    ASSERT_FALSE(Join({"a.mp3", "b.mp3"}, false, FileAccess{&counting}).error);
    const Bytes clean = Output();
    std::filesystem::remove(dir.File("out.mp3"));
    testing::FaultTally tally;
    for (const FaultCall call : {FaultCall::Read, FaultCall::Write}) {
        ASSERT_GT(counting.Calls(call), 2u);
        for (std::uint64_t n = 1; n <= counting.Calls(call); ++n) {
            SCOPED_TRACE(::testing::Message() << (call == FaultCall::Read ? "read " : "write ") << n);
            FileFaults faults(FaultPoint{call, n, FaultEffect::Fail, EIO});
            const FrameJoinResult result = Join({"a.mp3", "b.mp3"}, false, FileAccess{&faults});
            ++tally.points;
            ASSERT_TRUE(result.error) << "every read and write is needed";
            EXPECT_EQ(result.error->cause, FileError{EIO}) << FailureText(*result.error);
            if (testing::ListingOf(dir.path()) != before) {
                ++tally.leftovers;
                std::filesystem::remove(dir.File("out.mp3"));
            }
        }
    }
    FileFaults full;
    full.SetSpaceLeft(static_cast<std::int64_t>(clean.size() / 2));
    const FrameJoinResult result = Join({"a.mp3", "b.mp3"}, false, FileAccess{&full});
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->cause.IsNoSpace());
    EXPECT_EQ(testing::ListingOf(dir.path()), before);
    testing::Print("join --frames: reads and writes", tally);
    EXPECT_EQ(tally.leftovers, 0u);
}

}   // namespace
}   // namespace vorlix::frames
