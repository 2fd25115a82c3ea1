#include "stream/raw_io.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace vorlix {

std::size_t ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest) {
    const long long got = ReadNativeFile(file, dest.data(), dest.size());
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool SeekDescriptorBy(NativeFile file, std::int64_t delta) {
    return delta == 0 || SeekNativeFile(file, delta, SeekOrigin::Current) >= 0;
}

std::int64_t KernelCopy(NativeFile in, NativeFile out, std::uint64_t count) {
#if defined(__linux__)
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    for (;;) {
        const ssize_t n = ::copy_file_range(static_cast<int>(in), nullptr, static_cast<int>(out), nullptr, chunk, 0);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
#else
    (void)in;
    (void)out;
    (void)count;
    return -1;
#endif
}

}   // namespace vorlix
