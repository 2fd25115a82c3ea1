// The copy between two open files inside the kernel, for the operations that
// copy bytes unchanged.
#pragma once

#include <cstdint>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

// Copies up to count bytes from in to out inside the kernel, from and to
// both files' offsets. Gives the number copied (0 at the end of the input),
// kKernelCopyUnsupported when the system cannot do it for these files
// (nothing was copied by the failing call; the caller copies by blocks
// instead), or kKernelCopyFailed and the cause when a read or write failed.
// An access with faults is never copied by the kernel: the block path, whose
// calls the faults count, does it. Windows has no such copy between handles:
// it is always unsupported there.
inline constexpr std::int64_t kKernelCopyUnsupported = -1;
inline constexpr std::int64_t kKernelCopyFailed = -2;
FileResult<std::int64_t> KernelCopy(NativeFile in, NativeFile out, std::uint64_t count, FileAccess access);

}   // namespace vorlix
