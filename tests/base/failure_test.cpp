#include "base/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/path_buffer.h"

namespace vorlix {
namespace {

Failure Of(FailureStep step, FileError cause = {}, std::string_view refusal = {}) {
    return Failure{"a.mp3", cause, step, std::nullopt, std::string(refusal)};
}

// Every layer's message comes from this one table: the step, and the
// system's reason after it when the system gave one; a refusal is told in
// the refusing layer's words.
TEST(Failure, TextIsTheStepAndTheSystemsReason) {
    const std::string limit = "longer than " + std::to_string(kMaxPathBytes) + " bytes";
    const std::string io = FileError{EIO}.Reason();
    struct Case {
        const char* name;
        Failure failure;
        std::string text;     // FailureText
        std::string reason;   // FailureReason
    };
    const Case cases[] = {
        {"a failed read", Of(FailureStep::Read, FileError{EIO}), "cannot be read: " + io, io},
        {"a commit the system refused", Of(FailureStep::Commit, FileError{EIO}), "cannot be given its name: " + io, io},
        {"a commit without the system's word", Of(FailureStep::Commit), "cannot be given its name",
         "cannot be given its name"},
        {"a name over the limit", Of(FailureStep::Name), "the new name would be " + limit,
         "the new name would be " + limit},
        {"a refusal", Of(FailureStep::Refused, {}, "holds nothing to cut"), "holds nothing to cut", "holds nothing to cut"},
        {"a removal", Of(FailureStep::Remove, FileError{EACCES}), "cannot be removed: " + FileError{EACCES}.Reason(),
         FileError{EACCES}.Reason()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureText(c.failure), c.text);
        EXPECT_EQ(FailureReason(c.failure), c.reason);
    }
}

TEST(Failure, OnlyAReadPastTheStartNamesItsPlace) {
    EXPECT_EQ(PlaceOfFailedRead(-1), std::nullopt) << "a position the system cannot give";
    EXPECT_EQ(PlaceOfFailedRead(0), std::nullopt) << "the very start";
    EXPECT_EQ(PlaceOfFailedRead(4096), std::optional<std::uint64_t>(4096));
}

}   // namespace
}   // namespace vorlix
