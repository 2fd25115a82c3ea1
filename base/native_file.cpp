// What the native file layer does the same on every system: the faults
// before each call, the loop of reads, the bounds of a write, and the texts
// of its own causes. The system calls themselves are in system_unix.cpp and
// system_win.cpp.
#include "base/native_file.h"

#include <algorithm>

#include "base/file_faults.h"
#include "base/system_calls.h"

namespace vorlix {
namespace {

// One read or write call moves at most this much: Windows' calls count in
// 32 bits, and Linux moves no more than about 2 GiB in one.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

// Gives null for a code of the system, which tells Reason to ask the system for its wording.
const char* OwnReason(int code) {
    switch (code) {
    case FileError::kNotRegular:
        return "not a regular file (a FIFO, device or the like)";
    case FileError::kFolder:
        return "is a folder";
    case FileError::kLink:
        return "is a symbolic link";
    case FileError::kShortRead:
        return "the file ended before its size";
    default:
        return nullptr;
    }
}

}   // namespace

std::string FileError::Reason() const {
    if (const char* own = OwnReason(code)) return own;
    return SystemReason(code);
}

FileError FaultedCall(FileFaults* faults, FaultCall call) {
    if (faults == nullptr) return {};
    return FileError{faults->BeforeCall(call)};
}

FileError ErrorForKind(FileKind kind) {
    switch (kind) {
    case FileKind::Regular:
        return {};
    case FileKind::Folder:
        return FileError{FileError::kFolder};
    case FileKind::Link:
        return FileError{FileError::kLink};
    case FileKind::Other:
        return FileError{FileError::kNotRegular};
    case FileKind::Missing:
        return MissingNameError();
    case FileKind::Unknown:
        break;
    }
    return FileError{IoErrorCode()};
}

FileResult<std::size_t> ReadNativeFile(NativeFile file, std::uint8_t* data, std::size_t size, FileFaults* faults) {
    std::size_t done = 0;
    while (done < size) {
        if (const FileError faulted = FaultedCall(faults, FaultCall::Read)) return NoCount(faulted);
        const auto got = SystemRead(file, data + done, std::min(size - done, kMaxCall));
        if (!got) return got;
        if (*got == 0) break;
        if (faults != nullptr) faults->GotBytes(*got);
        done += *got;
    }
    return {done, {}};
}

FileResult<std::size_t> WriteNativeFile(NativeFile file, const std::uint8_t* data, std::size_t size,
                                        FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Write)) return NoCount(faulted);
    std::size_t allowed = std::min(size, kMaxCall);
    if (faults != nullptr) allowed = static_cast<std::size_t>(faults->WritableBytes(allowed));
    if (allowed == 0 && size > 0) return NoCount(NoSpaceError());
    const auto put = SystemWrite(file, data, allowed);
    if (put && faults != nullptr) faults->Wrote(*put);
    return put;
}

}   // namespace vorlix
