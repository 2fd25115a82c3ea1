// Sample-exact pieces on streams built here: what a piece holds (the
// information frame with its encoder extension, the silent frame with the
// record and the reservoir, the source's frames byte for byte), how the
// rules cut, what is refused, and that a failed read or write anywhere
// leaves nothing. Whether the pieces decode to the source's samples is
// checked with real decoders in tests/exact.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "base/file_faults.h"
#include "format/crc16.h"
#include "frames/exact_split.h"
#include "frames/failing_source.h"
#include "frames/folder_listing.h"
#include "frames/frame_bytes.h"
#include "frames/frame_scanner.h"
#include "frames/layer3.h"
#include "frames/piece_record.h"
#include "frames/xing_frame.h"

namespace vorlix::frames {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Listing;
using testing::ListingOf;

constexpr std::int64_t kSpf = 1152;

// A source with an encoder extension of delay 576 and padding 1000.
Bytes SourceInfoFrame(std::uint32_t frames) {
    format::InfoFrameTag info;
    info.frames = frames;
    format::EncoderExtension extension;
    extension.encoder = "LAME3.100";
    extension.encoderDelay = 576;
    extension.padding = 1000;
    info.extension = extension;
    return BuildXingFrame(*XingFrameHeader(*format::ParseHeader(testing::kL3At128), true, true), info);
}

// The same with a byte count too, as encoders write it: from the
// information frame's start to the end of the audio of that many frames.
Bytes SourceInfoFrameWithBytes(std::uint32_t frames, std::uint32_t bytesOfFrames) {
    const Bytes plain = SourceInfoFrame(frames);
    format::InfoFrameTag info = *ReadXingFrame(plain);
    info.bytes = static_cast<std::uint32_t>(plain.size() + bytesOfFrames * testing::kL3At128Length);
    return BuildXingFrame(*format::ParseHeader(plain), info);
}

Bytes Source(std::size_t frames) {
    return Concat({testing::Id3v2Tag(Bytes(300, 0)), SourceInfoFrame(static_cast<std::uint32_t>(frames)),
                   testing::CbrFrames(frames), testing::Id3v1Tag()});
}

// The frames of a file, as the scanner finds them, with their bytes.
struct Scanned {
    std::vector<Bytes> frames;   // the information frame first
    Bytes before;                // the bytes before the first frame
    Bytes after;                 // after the last
};

Scanned ScanBytes(const Bytes& file) {
    MemorySource source(file);
    const TagSearch tags = LocateTags(source);
    FrameCursor cursor(source, tags.layout.audioStart, tags.layout.audioEnd);
    Scanned scanned;
    std::uint64_t end = 0;
    while (const auto frame = cursor.Next()) {
        const auto bytes = cursor.Bytes(frame->offset, frame->offset + frame->length);
        if (scanned.frames.empty()) scanned.before.assign(file.begin(), file.begin() + frame->offset);
        scanned.frames.emplace_back(bytes.begin(), bytes.end());
        end = frame->offset + frame->length;
    }
    scanned.after.assign(file.begin() + end, file.end());
    return scanned;
}

// The main-data bytes that audio frame index of Source takes from the frames
// before it, from the frames as Source builds them (CbrFrames): MPEG-1 joint
// stereo without CRC, so the body starts after the header and 32 bytes of
// side information, whose first 9 bits are main_data_begin.
Bytes ReservoirOf(std::size_t index) {
    constexpr std::size_t kBodyStart = 4 + 32;
    const auto frame = [](std::size_t i) {
        return testing::FrameOf(testing::kL3At128, testing::kL3At128Length, 5 + static_cast<std::uint32_t>(i));
    };
    const Bytes own = frame(index);
    const std::size_t need = std::size_t{own[4]} << 1 | own[5] >> 7;
    Bytes bodies;
    for (std::size_t i = 0; i < index; ++i) {
        const Bytes before = frame(i);
        bodies.insert(bodies.end(), before.begin() + kBodyStart, before.end());
    }
    const std::size_t take = std::min(need, bodies.size());
    return Bytes(bodies.end() - static_cast<std::ptrdiff_t>(take), bodies.end());
}

class ExactSplit : public ::testing::Test {
protected:
    std::string Write(const Bytes& bytes) {
        const std::string path = dir.File("in.mp3");
        testing::WriteFileBytes(path, bytes);
        return path;
    }
    testing::TempDir dir;
};

TEST_F(ExactSplit, APieceHoldsItsInformationFrameRecordReservoirAndTheSourcesFrames) {
    const std::size_t count = 400;
    const Bytes input = Source(count);
    const std::string path = Write(input);
    std::vector<Bytes> audio = ScanBytes(input).frames;
    audio.erase(audio.begin());   // the source's information frame
    const ExactResult result = SplitExact({path, ExactSpan{3.0, 7.25}, "mp3"});
    ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
    ASSERT_EQ(result.pieces.size(), 1u);
    const ExactPieceInfo& info = result.pieces[0];
    const std::uint64_t s = 132300, e = 319725;   // round(3.0 * 44100), round(7.25 * 44100)
    EXPECT_EQ(info.startSample, s);
    EXPECT_EQ(info.samples, e - s);

    const Bytes piece = testing::ReadFileBytes(info.path);
    EXPECT_EQ(piece.size(), info.bytes);
    const Scanned scanned = ScanBytes(piece);
    EXPECT_TRUE(scanned.before.empty()) << "a piece that does not start at the start has no leading tags";
    EXPECT_TRUE(scanned.after.empty());
    const auto xing = ReadXingFrame(scanned.frames[0]);
    ASSERT_TRUE(xing && xing->extension);
    const auto& ext = *xing->extension;
    EXPECT_TRUE(ext.tagCrcMatches);
    EXPECT_EQ(ext.encoder, "LAME3.100");

    const std::int64_t first = (static_cast<std::int64_t>(s) + 576 - 576) / kSpf;
    const std::int64_t last = (static_cast<std::int64_t>(e) + 576 + 1152 + kSpf - 1) / kSpf;
    ASSERT_EQ(scanned.frames.size(), static_cast<std::size_t>(1 + 1 + (last - first)));
    EXPECT_EQ(*xing->frames, 1 + (last - first));
    EXPECT_EQ(ext.encoderDelay, 576 + s - first * kSpf + kSpf);
    EXPECT_EQ(ext.padding, last * kSpf - 576 - e);
    EXPECT_EQ(*xing->bytes, piece.size());
    EXPECT_EQ(ext.musicLength, piece.size());
    const Bytes music(piece.begin() + static_cast<std::ptrdiff_t>(scanned.frames[0].size()), piece.end());
    EXPECT_EQ(ext.musicCrc, format::Crc16(music));

    // The silent frame: zero side information, the record, the reservoir.
    const Bytes& silent = scanned.frames[1];
    const format::MpegHeader silentHeader = *format::ParseHeader(silent);
    const std::size_t body = BodyStart(silentHeader);
    EXPECT_EQ(Bytes(silent.begin() + 4, silent.begin() + static_cast<std::ptrdiff_t>(body)), Bytes(body - 4, 0));
    const auto record = ParsePieceRecord(std::span(silent).subspan(body));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->sourceFrames, count);
    EXPECT_EQ(record->firstFrame, static_cast<std::uint64_t>(first));
    EXPECT_EQ(record->keptFrames, static_cast<std::uint64_t>(last - first));
    EXPECT_EQ(record->startSample, s);
    EXPECT_EQ(record->endSample, e);
    EXPECT_EQ(record->sourceDelay, 576);
    const Bytes reservoir = ReservoirOf(static_cast<std::size_t>(first));
    ASSERT_GT(reservoir.size(), 0u);
    EXPECT_EQ(Bytes(silent.end() - static_cast<std::ptrdiff_t>(reservoir.size()), silent.end()), reservoir);
    for (std::int64_t i = first; i < last; ++i) {
        EXPECT_EQ(scanned.frames[static_cast<std::size_t>(2 + i - first)], audio[static_cast<std::size_t>(i)])
            << "frame " << i;
    }
}

// A VBRI frame is the source's information frame: counted in no span, kept
// in no piece, and without an encoder extension the source is numbered
// untrimmed from the frame after it, as a decoder that knows the frame
// decodes it.
TEST_F(ExactSplit, AVbriFrameIsNoAudioAndNoPieceKeepsIt) {
    const std::size_t count = 60;
    const Bytes vbri = testing::VbriFrame(count, 25437);
    const std::vector<Bytes> audio = ScanBytes(testing::CbrFrames(count)).frames;
    const std::string path = Write(Concat({vbri, testing::CbrFrames(count)}));
    const ExactResult result = SplitExact({path, ExactParts{2}, "mp3"});
    ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
    ASSERT_EQ(result.pieces.size(), 2u);
    EXPECT_EQ(result.pieces[1].startSample + result.pieces[1].samples, count * kSpf);
    for (const auto& info : result.pieces) {
        SCOPED_TRACE(info.path);
        const Scanned scanned = ScanBytes(testing::ReadFileBytes(info.path));
        EXPECT_TRUE(scanned.before.empty()) << "the VBRI frame is no tag of the source's to copy";
        ASSERT_GT(scanned.frames.size(), 2u);
        const auto xing = ReadXingFrame(scanned.frames[0]);
        ASSERT_TRUE(xing && xing->extension);
        EXPECT_FALSE(xing->vbri);
        const Bytes& silent = scanned.frames[1];
        const auto record = ParsePieceRecord(std::span(silent).subspan(BodyStart(*format::ParseHeader(silent))));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->sourceFrames, count);
        EXPECT_EQ(record->sourceDelay, -529) << "untrimmed";
        ASSERT_EQ(scanned.frames.size(), 1 + record->silentFrames + record->keptFrames);
        for (std::uint64_t i = 0; i < record->keptFrames; ++i) {
            EXPECT_EQ(scanned.frames[1 + record->silentFrames + i], audio[record->firstFrame + i]) << i;
        }
    }
}

// A free-format source: every frame of a piece keeps the source's one
// length, padding slot aside (decoders found it from the first frame and
// hold it), the information and silent frames too.
TEST_F(ExactSplit, PiecesOfAFreeFormatSourceKeepItsOneLength) {
    const std::size_t count = 90;
    // Its own information frame, of its length, trimmed by as any other.
    format::MpegHeader free = *format::ParseFreeFormatHeader(testing::kFreeL3);
    free.freeLength = 653;
    format::InfoFrameTag own;
    own.frames = count;
    format::EncoderExtension extension;
    extension.encoder = "LAME3.100";
    extension.encoderDelay = 576;
    extension.padding = 1000;
    own.extension = extension;
    const std::string path =
        Write(Concat({BuildXingFrame(*XingFrameHeader(free, true, true), own), testing::FreeFrames(count)}));
    const ExactResult result = SplitExact({path, ExactParts{3}, "mp3"});
    ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
    ASSERT_EQ(result.pieces.size(), 3u);
    EXPECT_EQ(result.pieces[2].startSample + result.pieces[2].samples, count * kSpf - 576 - 1000);
    for (const auto& info : result.pieces) {
        SCOPED_TRACE(info.path);
        const Scanned scanned = ScanBytes(testing::ReadFileBytes(info.path));
        EXPECT_TRUE(scanned.after.empty());
        ASSERT_EQ(scanned.frames.size(), 1 + info.frames) << "the walk at the first frame's length holds";
        EXPECT_TRUE(ReadXingFrame(scanned.frames[0]).has_value());
        for (const Bytes& frame : scanned.frames) {
            const auto header = format::ParseFreeFormatHeader(frame);
            ASSERT_TRUE(header.has_value());
            EXPECT_EQ(frame.size(), 653u + (header->padding ? 1 : 0));
        }
    }
}

// A piece that ends with the source's tags counts them in its byte count
// where they exceed a sixteenth of its music: a decoder that finds the file
// that much longer than the count drops the frame count and the end trim.
TEST_F(ExactSplit, APieceWithTagsAfterItCountsThemWhereTheyOutweighASixteenthOfItsMusic) {
    const std::size_t count = 60;
    const Bytes tags = Concat({testing::Id3v1Tag(), testing::ApeTag(true)});
    const std::string path = Write(Concat({SourceInfoFrame(count), testing::CbrFrames(count), tags}));
    const std::uint64_t total = count * kSpf - 576 - 1000;
    struct Case {
        const char* name;
        double from;
        bool counted;
    };
    const Case cases[] = {
        {"the last 2 000 samples", (total - 2000) / 44100.0, true},
        {"the last 40 frames", (total - 40 * kSpf) / 44100.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactResult result = SplitExact({path, ExactSpan{c.from, 10.0}, "mp3"});
        ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
        const Bytes piece = testing::ReadFileBytes(result.pieces.at(0).path);
        ASSERT_TRUE(std::equal(tags.rbegin(), tags.rend(), piece.rbegin())) << "the source's tags end the piece";
        const std::uint64_t music = piece.size() - tags.size();
        const auto xing = ReadXingFrame(ScanBytes(piece).frames.at(0));
        ASSERT_TRUE(xing && xing->bytes && xing->extension);
        EXPECT_EQ(*xing->bytes, c.counted ? piece.size() : music);
        EXPECT_EQ(c.counted, tags.size() > music / 16);
        EXPECT_EQ(xing->extension->musicLength, music) << "the music's length is the music's";
        std::filesystem::remove(result.pieces[0].path);
    }
}

// The rules on a source of 300 frames: 300 * 1152 - 576 - 1000 samples.
TEST_F(ExactSplit, TheRulesCoverTheSourceWithoutGapOrOverlap) {
    const std::size_t count = 300;
    const Bytes input = Source(count);
    const std::uint64_t total = count * kSpf - 576 - 1000;
    struct Case {
        const char* name;
        ExactRule rule;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"parts", ExactParts{7}, 7},
        {"every", ExactEvery{2.0}, 4},   // 7.80 s: three of 88200 samples and the rest
        {"size", ExactSize{30000}, 0},
        {"one part", ExactParts{1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(input);
        const ExactResult result = SplitExact({path, c.rule, "mp3"});
        ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
        if (c.pieces > 0) {
            EXPECT_EQ(result.pieces.size(), c.pieces);
        } else {
            EXPECT_GT(result.pieces.size(), 1u);
        }
        std::uint64_t next = 0;
        for (std::size_t i = 0; i < result.pieces.size(); ++i) {
            const ExactPieceInfo& piece = result.pieces[i];
            EXPECT_EQ(piece.startSample, next);
            next += piece.samples;
            const Scanned scanned = ScanBytes(testing::ReadFileBytes(piece.path));
            // The source's tags go with the ends of the source.
            EXPECT_EQ(scanned.before.empty(), i != 0);
            EXPECT_EQ(scanned.after.empty(), i + 1 != result.pieces.size());
            if (const auto* size = std::get_if<ExactSize>(&c.rule)) {
                EXPECT_LE(piece.bytes, size->maxBytes);
            }
            if (const auto* parts = std::get_if<ExactParts>(&c.rule)) {
                EXPECT_LE(piece.samples, total / parts->parts + 1);
                EXPECT_GE(piece.samples, total / parts->parts);
            }
            if (std::holds_alternative<ExactEvery>(c.rule) && i + 1 < result.pieces.size()) {
                EXPECT_EQ(piece.samples, 88200u);
            }
            std::filesystem::remove(piece.path);
        }
        EXPECT_EQ(next, total);
    }
}

// Mono MPEG-2 (22.05 kHz, 64 kb/s, 576 samples a frame) with an extension
// of delay 576 and padding 1000; the first audio frame takes no bytes from
// before it, or (as a stream cut from a longer one) more bits than its body
// holds, bytes from before it included.
Bytes MonoMpeg2Source(std::size_t frames, bool firstTakesFromBefore) {
    format::InfoFrameTag info;
    info.frames = static_cast<std::uint32_t>(frames);
    format::EncoderExtension extension;
    extension.encoder = "LAME3.100";
    extension.encoderDelay = 576;
    extension.padding = 1000;
    info.extension = extension;
    Bytes audio;
    for (std::size_t i = 0; i < frames; ++i) {
        Bytes frame = testing::FrameOf(testing::kMpeg2MonoAt64, 208, 9 + static_cast<std::uint32_t>(i));
        // A reservoir short of what a silent frame not synthesised must leave
        // past its body (frames/layer3.h), so that every start but those no
        // lead-in fits is cut.
        frame[4] = static_cast<std::uint8_t>(frame[4] % 200);
        if (i == 0) {
            frame[4] = firstTakesFromBefore ? 0x40 : 0x00;   // main_data_begin
            frame[5] = 0x7F;                                 // part2_3_length from its second bit: 4 095
            frame[6] = 0xF8;
        }
        audio.insert(audio.end(), frame.begin(), frame.end());
    }
    const auto header = XingFrameHeader(*format::ParseHeader(testing::kMpeg2MonoAt64), true, true);
    return Concat({BuildXingFrame(*header, info), audio});
}

// One decoder's synthesis of a mono stream rounds by how many granules it
// has synthesised before, modulo four; it decodes a piece from its first
// frame, or from the fourth before the one its first sample lies in, and
// passes over the synthesis of a first frame that takes more bits than its
// body holds. Every piece must have it synthesise as many frames before the
// frame of its first sample as the source, modulo four, or be refused where
// none can: each silent frame counts one (the unsynthesised none), each
// frame of the source kept before that frame one.
TEST_F(ExactSplit, AMonoMpeg2PieceSynthesisesAsManyFramesBeforeItsStartAsTheSourceOrIsRefused) {
    constexpr std::int64_t spf = 576;
    for (const bool takesFromBefore : {false, true}) {
        SCOPED_TRACE(takesFromBefore ? "the source's first frame is not synthesised" : "a plain source");
        const Bytes input = MonoMpeg2Source(80, takesFromBefore);
        const std::int64_t unsynthesised = takesFromBefore ? 1 : 0;
        std::set<std::pair<std::int64_t, std::int64_t>> seen;   // (count needed, frames of the source before)
        for (std::int64_t frame = 30; frame < 38; ++frame) {
            for (const std::int64_t offset : {10, 200, 560}) {
                const std::int64_t s = frame * spf + offset;
                SCOPED_TRACE(s);
                const std::string path = Write(input);
                const ExactResult result = SplitExact({path, ExactSpan{s / 22050.0, (s + 2000) / 22050.0}, "mp3"});
                const std::int64_t startFrame = (s + 576 + 529) / spf;
                const std::int64_t lead = startFrame - s / spf;   // frames of the source kept before it
                const std::int64_t needed = (startFrame - unsynthesised - 1) % 4 + 1;
                seen.insert({needed, lead});
                if (needed < lead) {
                    ASSERT_TRUE(result.error.has_value());
                    EXPECT_TRUE(IsRefusal(*result.error, Refusal::SynthesisCount)) << FailureText(*result.error);
                    continue;
                }
                ASSERT_FALSE(result.error.has_value()) << FailureText(*result.error);
                const Bytes piece = testing::ReadFileBytes(result.pieces.at(0).path);
                std::filesystem::remove(result.pieces[0].path);
                const Scanned scanned = ScanBytes(piece);
                const auto silent = format::ParseHeader(scanned.frames.at(1));
                const auto record = ParsePieceRecord(std::span(scanned.frames[1]).subspan(BodyStart(*silent)));
                ASSERT_TRUE(record.has_value());
                EXPECT_EQ(startFrame - static_cast<std::int64_t>(record->firstFrame), lead);
                const auto first = SynthesisedAsFirst(*silent, scanned.frames[1]);
                ASSERT_TRUE(first.has_value()) << "a silent frame the decoder takes one way";
                EXPECT_EQ(record->silentFrames - (*first ? 0 : 1) + lead, needed);
                EXPECT_LE(record->silentFrames + lead, 4) << "decoded from the piece's first frame";
                const auto xing = ReadXingFrame(scanned.frames[0]);
                EXPECT_LT(xing->extension->encoderDelay, 2880);
                MemorySource source(piece);
                EXPECT_EQ(ScanStream(source).summary.firstMainDataBegin, 0u)
                    << "a piece's own silent frame misses no reservoir";
            }
        }
        EXPECT_EQ(seen.size(), 8u) << "every count needed, after one frame of the source and after two";
    }
}

TEST_F(ExactSplit, WhatCannotBeCutToTheSampleIsRefusedAndLeavesNothing) {
    struct Case {
        const char* name;
        Bytes input;
        ExactRule rule;
        Refusal refusal;
    };
    const Case cases[] = {
        {"Layer II", Concat({testing::FrameOf(testing::kL2At128, 417), testing::FrameOf(testing::kL2At128, 417),
                             testing::FrameOf(testing::kL2At128, 417)}),
         ExactParts{2}, Refusal::NotExactable},
        {"no frames", Bytes(5000, 0x11), ExactEvery{1.0}, Refusal::NoFrames},
        // Free format whose length changes: decoders hold the first one.
        // Where the audio does not start with it, both decoders play it.
        {"VBRI after bytes that are no frame", Concat({testing::PatternBytes(90, 4), testing::VbriFrame(20, 8340),
                                                       testing::CbrFrames(20)}),
         ExactEvery{0.1}, Refusal::DecodersDiffer},
        {"free format of two lengths",
         Concat({testing::FreeFrames(30), testing::FreeFrames(30, 700)}), ExactParts{2}, Refusal::FreeFormat},
        {"span past the end", Source(40), ExactSpan{5.0, 6.0}, Refusal::SpanPastEnd},
        // 40 frames are 1.04 s: a second track at 2 s names audio the file does not have.
        {"track past the end", Source(40),
         ExactTracks{{{dir.File("t1.mp3"), 0, {}, {}}, {dir.File("t2.mp3"), 150, {}, {}}}}, Refusal::SpanPastEnd},
        {"size below a piece", Source(40), ExactSize{1500}, Refusal::SizeTooSmall},
        {"a step shorter than a sample", Source(40), ExactEvery{1e-9}, Refusal::RangeEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.input);
        const Listing before = ListingOf(dir.path());
        const ExactResult result = SplitExact({path, c.rule, "mp3"});
        ASSERT_TRUE(result.error.has_value());
        EXPECT_TRUE(IsRefusal(*result.error, c.refusal)) << FailureText(*result.error);
        EXPECT_TRUE(result.pieces.empty());
        EXPECT_EQ(ListingOf(dir.path()), before);
    }
}

// A cut near the start of a large file reads the bytes near its span only
// (the reads grow from a small first one), when the source's information
// frame gives its count soundly; the record then says the count is claimed.
// A claim that does not agree with the file's size is walked to the end and
// counted. Either way the piece's frames are the same.
TEST_F(ExactSplit, ACutNearTheStartReadsOnlyNearItsSpanWhenTheClaimedCountIsSound) {
    constexpr std::uint32_t count = 25000;   // about 10 MB
    struct Case {
        const char* what;
        std::uint32_t bytesOfFrames;   // the frames the byte count covers
        bool claimed;
    };
    const Case cases[] = {
        {"sound", count, true},
        {"a byte count one frame short", count - 1, false},
    };
    Bytes firstMusic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes info = SourceInfoFrameWithBytes(count, c.bytesOfFrames);
        const Bytes input = Concat({info, testing::CbrFrames(count), testing::Id3v1Tag()});
        const std::string path = Write(input);
        FileFaults counting;
        const ExactResult cut = SplitExact({path, ExactSpan{1.0, 2.0}, "mp3"}, FileAccess{&counting});
        ASSERT_FALSE(cut.error.has_value()) << FailureText(*cut.error);
        ASSERT_EQ(cut.pieces.size(), 1u);
        if (c.claimed) {
            EXPECT_LT(counting.BytesRead(), std::uint64_t{256} << 10) << "the file has " << input.size();
        } else {
            EXPECT_GE(counting.BytesRead(), input.size() - 128);
        }
        const Scanned piece = ScanBytes(testing::ReadFileBytes(cut.pieces[0].path));
        const Bytes& silent = piece.frames[1];
        const auto record = ParsePieceRecord(std::span(silent).subspan(BodyStart(*format::ParseHeader(silent))));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->sourceFrames, count);
        EXPECT_EQ(record->sourceFramesClaimed, c.claimed);
        Bytes music;
        for (std::size_t i = 2; i < piece.frames.size(); ++i) {
            music.insert(music.end(), piece.frames[i].begin(), piece.frames[i].end());
        }
        if (firstMusic.empty()) {
            firstMusic = music;
        } else {
            EXPECT_EQ(music, firstMusic);
        }
        std::filesystem::remove(cut.pieces[0].path);
    }
}

TEST_F(ExactSplit, AFailedReadOrWriteAnywhereFailsTheRunAndLeavesNothing) {
    const Bytes input = Source(600);
    const std::string path = Write(input);
    const Listing before = ListingOf(dir.path());
    const ExactRule rules[] = {ExactEvery{3.0}, ExactParts{3}, ExactSize{80000}, ExactSpan{1.0, 9.0}};
    testing::FaultTally tally;
    for (const ExactRule& rule : rules) {
        const ExactRequest request{path, rule, "mp3"};
        FileFaults counting;
        const ExactResult clean = SplitExact(request, FileAccess{&counting});
        ASSERT_FALSE(clean.error.has_value());
        Listing cleanFiles = ListingOf(dir.path());
        for (const auto& piece : clean.pieces) std::filesystem::remove(piece.path);
        for (const FaultCall call : {FaultCall::Read, FaultCall::Write}) {
            for (std::uint64_t n = 1; n <= counting.Calls(call); ++n) {
                SCOPED_TRACE(::testing::Message() << (call == FaultCall::Read ? "read " : "write ") << n);
                FileFaults faults(FaultPoint{call, n, FaultEffect::Fail, EIO});
                const ExactResult result = SplitExact(request, FileAccess{&faults});
                ++tally.points;
                const Listing after = ListingOf(dir.path());
                if (!result.error) {
                    ++tally.successes;
                    if (after != cleanFiles) ++tally.wrongSuccesses;
                    for (const auto& piece : result.pieces) std::filesystem::remove(piece.path);
                    continue;
                }
                if (after != before) ++tally.leftovers;
                EXPECT_EQ(after, before) << FailureText(*result.error);
            }
        }
    }
    testing::Print("sample-exact pieces (native reads and writes)", tally);
    EXPECT_GT(tally.points, 0u);
    EXPECT_EQ(tally.wrongSuccesses, 0u);
    EXPECT_EQ(tally.leftovers, 0u);
}

}   // namespace
}   // namespace vorlix::frames
