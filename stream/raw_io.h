// File-level reads, seeks and the kernel-side copy that the block paths of
// the stream operations use on a ByteStream's synchronized file.
#pragma once

#include <cstdint>
#include <span>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

// Reads up to dest.size() bytes (retrying short reads); gives the count (0 at
// the end of the file), or the cause when a read failed. The stream's access
// comes along, so that its faults meet these reads too.
FileResult<std::size_t> ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest, FileAccess access);
// Moves the file's offset by delta from where it is; fails with the cause
// when the system refused. The move goes through the access's faults.
FileDone SeekDescriptorBy(NativeFile file, std::int64_t delta, FileAccess access);
// Copies up to count bytes from in to out inside the kernel, from and to
// both files' offsets. Gives the number copied (0 at the end of the input),
// kKernelCopyUnsupported when the system cannot do it for these files
// (nothing was copied by the failing call; the caller copies by blocks
// instead), or kKernelCopyFailed and the cause when a read or write failed.
// An access with faults is never copied by the kernel: the block path, whose
// calls the faults count, does it.
inline constexpr std::int64_t kKernelCopyUnsupported = -1;
inline constexpr std::int64_t kKernelCopyFailed = -2;
FileResult<std::int64_t> KernelCopy(NativeFile in, NativeFile out, std::uint64_t count, FileAccess access);

}   // namespace vorlix
