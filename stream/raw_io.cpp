#include "stream/raw_io.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace vorlix {

FileResult<std::size_t> ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest, FileAccess access) {
    return ReadNativeFile(file, dest.data(), dest.size(), access.faults);
}

FileDone SeekDescriptorBy(NativeFile file, std::int64_t delta, FileAccess access) {
    if (delta == 0) return {};
    return {SeekNativeFile(file, delta, SeekOrigin::Current, access.faults).error};
}

FileResult<std::int64_t> KernelCopy(NativeFile in, NativeFile out, std::uint64_t count, FileAccess access) {
    if (access.faults != nullptr) return {kKernelCopyUnsupported, {}};
#if defined(__linux__)
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    for (;;) {
        const ssize_t n = ::copy_file_range(static_cast<int>(in), nullptr, static_cast<int>(out), nullptr, chunk, 0);
        if (n >= 0) return {static_cast<std::int64_t>(n), {}};
        if (errno == EINTR) continue;
        // Only these say that the kernel cannot copy between these files;
        // anything else (EIO, ENOSPC) is a failure of the copy itself.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
            errno == EPERM || errno == ETXTBSY) {
            return {kKernelCopyUnsupported, {}};
        }
        return {kKernelCopyFailed, FileError{errno}};
    }
#else
    (void)in;
    (void)out;
    (void)count;
    return {kKernelCopyUnsupported, {}};
#endif
}

}   // namespace vorlix
