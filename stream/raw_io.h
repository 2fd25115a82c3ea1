// File-level reads, seeks and the kernel-side copy that the block paths of
// the stream operations use on a ByteStream's synchronized file.
#pragma once

#include <cstdint>
#include <span>

#include "base/native_file.h"

namespace vorlix {

// Reads up to dest.size() bytes (retrying short reads); gives the count (0 at
// the end of the file), or -1 when a read failed (LastFileError() says why).
long long ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest);
// Moves the file's offset by delta from where it is.
bool SeekDescriptorBy(NativeFile file, std::int64_t delta);
// Copies up to count bytes from in to out inside the kernel, from and to
// both files' offsets. Gives the number copied (0 at the end of the input),
// kKernelCopyUnsupported when the system cannot do it for these files
// (nothing was copied by the failing call; the caller copies by blocks
// instead), or kKernelCopyFailed when a read or write failed (LastFileError()).
inline constexpr std::int64_t kKernelCopyUnsupported = -1;
inline constexpr std::int64_t kKernelCopyFailed = -2;
std::int64_t KernelCopy(NativeFile in, NativeFile out, std::uint64_t count);

}   // namespace vorlix
