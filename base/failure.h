// What an operation could not do, as every layer passes it up: the step that
// failed, the system's cause, where in the file, and which file. It is the
// one record of a failure, returned as a value; a result that has outcomes
// of its own (a rewrite restored, or kept in its backup) carries it for the
// cause. Its texts are the one table below, which the front ends turn into
// their messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/native_file.h"

namespace vorlix {

// What the operation was doing with the file when it failed.
enum class FailureStep : std::uint8_t {
    Open,      // an input could not be opened: missing, refused, or no regular file
    Read,      // a read of an input failed or ended before its size
    Create,    // an output could not be created, or its name is no place for a file
    Write,     // a write to an output did not land
    Commit,    // a whole output could not take its name
    Rename,    // the system refused to rename the file
    Remove,    // a temporary the run no longer needs could not be removed
    Name,      // a name to be built would not fit a path; no system call was made
    Refused,   // the bytes were read but are not what the operation takes (refusal says why)
};

struct Failure {
    std::string file;   // empty: the input the operation was given
    FileError cause;    // the system's; code 0 where the system was not asked or named none
    FailureStep step = FailureStep::Open;
    // The byte of the file at which a read or write failed, or where the
    // refused bytes lie; empty where no place in the file tells anything
    // (opening, creating, naming).
    std::optional<std::uint64_t> offset;
    // For Refused: why, in the refusing layer's own words ("holds no MPEG
    // audio frames", "line 7: TRACK 3 has no INDEX 01").
    std::string refusal;
    bool operator==(const Failure&) const = default;
};

// The bytes of file refused, for the reason given.
inline Failure Refused(std::string file, std::string refusal, std::optional<std::uint64_t> offset = std::nullopt) {
    return Failure{std::move(file), {}, FailureStep::Refused, offset, std::move(refusal)};
}

// A file another program replaced or changed since the operation read it:
// nothing was written over that change.
inline Failure ChangedSinceRead(std::string file, FileError cause = {}) {
    Failure failure = Refused(std::move(file), "another program replaced or changed the file since it was read");
    failure.cause = cause;
    return failure;
}

// A step of file that failed by the system's cause.
inline Failure StepFailed(std::string file, FailureStep step, FileError cause,
                          std::optional<std::uint64_t> offset = std::nullopt) {
    return Failure{std::move(file), cause, step, offset, {}};
}

// The offset of a read that failed at a stream's position (where the failed
// read began). A read that fails at the very start, or a position the system
// cannot give, names no place worth telling: only the file is named.
inline std::optional<std::uint64_t> PlaceOfFailedRead(std::int64_t position) {
    if (position <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

// "longer than N bytes", N the limit of every name the program keeps on
// this system (kMaxPathBytes: 777 on Windows, 259 elsewhere).
std::string LongerThanNameLimit();
// "cannot be read", "cannot be created", ...: the one table of the steps' texts.
std::string StepText(FailureStep step);
// What failed, and the system's reason when it gave one:
// "cannot be read: Input/output error", "holds no MPEG audio frames".
std::string FailureText(const Failure& failure);
// The system's reason, or the step's own text when the system names none.
std::string FailureReason(const Failure& failure);

}   // namespace vorlix
