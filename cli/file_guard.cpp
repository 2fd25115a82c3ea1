#include "cli/file_guard.h"

namespace vorlix::cli {

bool GuardRefuses(Output& output, const std::string& file, const RewriteGuard& guard, bool writing) {
    switch (guard.Outcome()) {
    case GuardOutcome::Ready:
        return false;
    case GuardOutcome::InUse:
        output.Fail(file, std::string(kInUseText) + "; nothing was changed");
        return true;
    case GuardOutcome::LockFailed:
        if (!writing) return false;
        output.Fail(file, "cannot be locked for writing: " + guard.Error().Reason() + "; nothing was changed");
        return true;
    case GuardOutcome::NotRecovered:
        output.Fail(file, "an interrupted write of an earlier run could not be undone: " + guard.Error().Reason());
        return true;
    }
    return true;
}

}   // namespace vorlix::cli
