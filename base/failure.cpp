#include "base/failure.h"

#include "base/path_buffer.h"

namespace vorlix {

std::string LongerThanNameLimit() { return "longer than " + std::to_string(kMaxPathBytes) + " bytes"; }

std::string StepText(FailureStep step) {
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
        return "cannot be given its name";
    case FailureStep::Rename:
        return "cannot be renamed";
    case FailureStep::Remove:
        return "cannot be removed";
    case FailureStep::Name:
        return "the new name would be " + LongerThanNameLimit();
    case FailureStep::Refused:
        return "is refused";
    }
    return "failed";
}

namespace {

// The step's text, or a refusal in the refusing layer's words.
std::string WhatFailed(const Failure& failure) {
    if (failure.step == FailureStep::Refused && !failure.refusal.empty()) return failure.refusal;
    return StepText(failure.step);
}

}   // namespace

std::string FailureText(const Failure& failure) {
    std::string text = WhatFailed(failure);
    if (failure.cause) text += ": " + failure.cause.Reason();
    return text;
}

std::string FailureReason(const Failure& failure) {
    return failure.cause ? failure.cause.Reason() : WhatFailed(failure);
}

}   // namespace vorlix
