#include "stream/raw_io.h"

namespace vorlix {

long long ReadDescriptor(NativeFile file, std::span<std::uint8_t> dest, FileAccess access) {
    return ReadNativeFile(file, dest.data(), dest.size(), access.faults);
}

bool SeekDescriptorBy(NativeFile file, std::int64_t delta, FileAccess access) {
    return delta == 0 || SeekNativeFile(file, delta, SeekOrigin::Current, access.faults) >= 0;
}

}   // namespace vorlix
