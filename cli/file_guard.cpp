#include "cli/file_guard.h"

#include "cli/standard_input.h"

namespace vorlix::cli {

namespace {

FileError Cause(const RewriteGuard& guard) {
    return guard.FailureRecord() ? guard.FailureRecord()->cause : FileError{};
}

}   // namespace

std::string GuardRefusal(const RewriteGuard& guard, bool writing) {
    switch (guard.Outcome()) {
    case GuardOutcome::Ready:
        return {};
    case GuardOutcome::InUse:
        if (!writing) return {};
        return std::string(kInUseText) + "; nothing was changed";
    case GuardOutcome::LockFailed:
        if (!writing) return {};
        return "cannot be locked for writing: " + Cause(guard).Reason() + "; nothing was changed";
    case GuardOutcome::NotRecovered:
        return "an interrupted write of an earlier run could not be undone: " + Cause(guard).Reason();
    }
    return "failed";
}

bool GuardRefuses(Output& output, const std::string& file, const RewriteGuard& guard, bool writing) {
    const std::string refusal = GuardRefusal(guard, writing);
    if (refusal.empty()) return false;
    output.Fail(file, refusal);
    return true;
}

std::string SettleForReading(const std::string& file) {
    if (file == "-") return {};
    static FolderLooks looks;
    const RewriteGuard guard(file.c_str(), looks);
    return GuardRefusal(guard, false);
}

bool SettledForReading(Output& output, const std::vector<std::string>& files) {
    bool settled = true;
    for (const std::string& file : files) {
        const std::string refusal = SettleForReading(file);
        if (refusal.empty()) continue;
        output.Fail(file, refusal);
        settled = false;
    }
    return settled;
}

std::string SettledPath(const std::string& file, FileReport& report) {
    std::string refusal;
    std::string path = ReadablePath(file, refusal);
    if (!path.empty()) refusal = SettleForReading(file);
    report.Refuse(refusal);
    if (report.Failed()) path.clear();
    return path;
}

std::string NotWrittenInPlaceText(const InPlaceResult& written) {
    const std::string reason = written.Cause() ? written.Cause().Reason() : "failed";
    switch (written.outcome) {
    case InPlaceOutcome::Done:
        break;
    case InPlaceOutcome::Changed:
        return kChangedSinceReadText;
    case InPlaceOutcome::Failed:
        return "the tag could not be written: " + reason + "; the file is as it was";
    case InPlaceOutcome::NotRestored:
        return "the tag could not be written: " + reason +
               "; its old bytes could not be put back yet, the next run on the file puts them back";
    }
    return reason;
}

}   // namespace vorlix::cli
