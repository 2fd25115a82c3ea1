// File-level reads and seeks that the block paths of the stream operations
// use on a ByteStream's synchronized file.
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

}   // namespace vorlix
