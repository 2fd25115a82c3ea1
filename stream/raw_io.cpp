#include "stream/raw_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorlix {

std::size_t ReadDescriptor(int fd, std::span<std::uint8_t> dest) {
    std::size_t done = 0;
    while (done < dest.size()) {
        const std::size_t chunk = std::min<std::size_t>(dest.size() - done, 1u << 30);
        const auto n = ::read(fd, dest.data() + done, static_cast<unsigned>(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool SeekDescriptorBy(int fd, std::int64_t delta) {
    if (delta == 0) return true;
#if defined(_WIN32)
    return _lseeki64(fd, delta, SEEK_CUR) >= 0;
#else
    return ::lseek(fd, static_cast<off_t>(delta), SEEK_CUR) >= 0;
#endif
}

std::int64_t KernelCopy(int inFd, int outFd, std::uint64_t count) {
#if defined(__linux__)
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    for (;;) {
        const ssize_t n = ::copy_file_range(inFd, nullptr, outFd, nullptr, chunk, 0);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
#else
    (void)inFd;
    (void)outFd;
    (void)count;
    return -1;
#endif
}

}  // namespace vorlix
