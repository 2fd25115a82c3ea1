// A file that an operation could not open, read, write or rename: the step
// that failed, the system's cause and, for a failed read, where in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/native_file.h"
#include "base/path_buffer.h"

namespace vorlix {

// What the operation was doing with the file when it failed.
enum class FailureStep : std::uint8_t {
    Open,     // an input could not be opened: missing, refused, or no regular file
    Read,     // a read of an input failed
    Create,   // an output could not be created, or its name is no place for a file
    Write,    // a write to an output did not land
    Commit,   // a whole output could not take its name
    Rename,   // the system refused to rename the file
    Name,     // a name to be built would not fit a path; no system call was made
};

struct FileFailure {
    std::string path;
    FileError error;   // code 0 only for Name, or a write the system did not fault
    FailureStep step = FailureStep::Open;
    // The byte of the file at which a read failed (PlaceOfFailedRead); empty
    // where no place in the file tells anything (opening, creating, naming).
    std::optional<std::uint64_t> offset;
    bool operator==(const FileFailure&) const = default;
};

// The offset of a read that failed at a stream's position (where the failed
// read began). A read that fails at the very start, or a position the system
// cannot give, names no place worth telling: only the file is named.
inline std::optional<std::uint64_t> PlaceOfFailedRead(std::int64_t position) {
    if (position <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

// "longer than N bytes", N the limit of every name the program keeps on
// this system (kMaxPathBytes: 777 on Windows, 259 elsewhere).
inline std::string LongerThanNameLimit() { return "longer than " + std::to_string(kMaxPathBytes) + " bytes"; }

// "cannot be read", "cannot be created", ...
inline std::string StepText(FailureStep step) {
    switch (step) {
    case FailureStep::Open:
        return "cannot be opened";
    case FailureStep::Read:
        return "cannot be read";
    case FailureStep::Create:
        return "cannot be created";
    case FailureStep::Write:
        return "cannot be written";
    case FailureStep::Commit:
        return "cannot take its name";
    case FailureStep::Rename:
        return "cannot be renamed";
    case FailureStep::Name:
        return "the name would be " + LongerThanNameLimit();
    }
    return "failed";
}

// The system's reason, or the step's own text when the system names none.
inline std::string FailureReason(const FileFailure& failure) {
    return failure.error ? failure.error.Reason() : StepText(failure.step);
}

}   // namespace vorlix
