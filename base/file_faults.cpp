#include "base/file_faults.h"

#include <algorithm>
#include <cstdlib>

#include "base/native_file.h"
#include "base/system_calls.h"

namespace vorlix {

int FileFaults::BeforeCall(FaultCall call) {
    const std::uint64_t count = ++calls_[static_cast<int>(call)];
    if (point_.at == 0 || call != point_.call || count != point_.at) return 0;
    if (point_.effect == FaultEffect::Stop) EndProcessNow(kStoppedByFault);
    if (point_.effect == FaultEffect::Meddle) {
        if (meddling_) meddling_();
        return 0;
    }
    return point_.error != 0 ? point_.error : IoErrorCode();
}

std::uint64_t FileFaults::WritableBytes(std::uint64_t size) const {
    if (spaceLeft_ < 0) return size;
    // With 10 bytes left, a write of 16 may land 10; once Wrote has taken those off, the next gets
    // 0.
    return std::min<std::uint64_t>(size, static_cast<std::uint64_t>(spaceLeft_));
}

void FileFaults::Wrote(std::uint64_t count) {
    if (spaceLeft_ >= 0) spaceLeft_ -= static_cast<std::int64_t>(std::min<std::uint64_t>(count, spaceLeft_));
}

}   // namespace vorlix
