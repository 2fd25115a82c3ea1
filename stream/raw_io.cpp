#include "stream/raw_io.h"

namespace vorlix {

FileResult<std::size_t> ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest, FileAccess access) {
    return ReadNativeFile(file, dest.data(), dest.size(), access.faults);
}

FileDone SeekDescriptorBy(NativeFile file, std::int64_t delta, FileAccess access) {
    if (delta == 0) return {};
    return {SeekNativeFile(file, delta, SeekOrigin::Current, access.faults).error};
}

}   // namespace vorlix
