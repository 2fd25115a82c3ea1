// Descriptor-level reads, seeks and the kernel-side copy that the block paths
// of the stream operations use on a ByteStream's synchronized descriptor.
#pragma once

#include <cstdint>
#include <span>

namespace vorlix {

// Reads up to dest.size() bytes (retrying short reads); gives the count, 0 at
// the end of the file or on an error.
std::size_t ReadDescriptor(int fd, std::span<std::uint8_t> dest);
// Moves the descriptor's offset by delta from where it is.
bool SeekDescriptorBy(int fd, std::int64_t delta);
// Copies up to count bytes from inFd to outFd inside the kernel, from and to
// both descriptors' offsets. Gives the number copied (0 at the end of the
// input), or -1 when the system cannot do it for these descriptors (nothing
// was copied by the failing call; the caller copies by blocks instead).
std::int64_t KernelCopy(int inFd, int outFd, std::uint64_t count);

}  // namespace vorlix
