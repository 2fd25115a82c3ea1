#include "frames/frame_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace vorlix::frames {
namespace {

// A frame operation names a place only where one helps: where a read or a
// write stopped, where the audio should have begun, where decoders part.
TEST(FrameFailure, KeepsTheOffsetOnlyWhereAPlaceTellsSomething) {
    struct Case {
        const char* name;
        Failure failure;
        std::optional<std::uint64_t> offset;
    };
    const Case cases[] = {
        {"a failed read", FrameFailure(FailureStep::Read, 4096, {}, FileError{EIO}), 4096},
        {"a read that failed at the start", FrameFailure(FailureStep::Read, 0, {}, FileError{EIO}), 0},
        {"a failed write", FrameFailure(FailureStep::Write, 77, "out.mp3", FileError{ENOSPC}), 77},
        {"an input that cannot be opened", FrameFailure(FailureStep::Open, 12, {}, FileError{ENOENT}), std::nullopt},
        {"a piece that cannot take its name", FrameFailure(FailureStep::Commit, 12, "p.mp3", FileError{EIO}),
         std::nullopt},
        {"a name too long", FrameFailure(FailureStep::Name, 12, {}, {}), std::nullopt},
        {"no frames after the tags", FrameFailure(Refusal::NoFrames, 50), 50},
        {"decoders that part", FrameFailure(Refusal::DecodersDiffer, 900), 900},
        {"an empty span", FrameFailure(Refusal::RangeEmpty, 50), std::nullopt},
        {"a stream of another layer", FrameFailure(Refusal::StreamsDiffer, 50, "b.mp3"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failure.offset, c.offset);
    }
}

TEST(FrameFailure, ARefusalIsToldInItsOwnWordsAndKnownByThem) {
    const Failure refused = FrameFailure(Refusal::FreeFormat, 0, "in.mp3");
    EXPECT_EQ(refused.step, FailureStep::Refused);
    EXPECT_EQ(refused.file, "in.mp3");
    EXPECT_FALSE(refused.cause);
    EXPECT_EQ(FailureText(refused), "free-format stream: not supported");
    EXPECT_TRUE(IsRefusal(refused, Refusal::FreeFormat));
    EXPECT_FALSE(IsRefusal(refused, Refusal::NoFrames));
    EXPECT_FALSE(IsRefusal(FrameFailure(FailureStep::Read, 0, {}, FileError{EIO}), Refusal::FreeFormat));
}

}   // namespace
}   // namespace vorlix::frames
