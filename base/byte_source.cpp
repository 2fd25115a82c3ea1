#include "base/byte_source.h"

#include <algorithm>
#include <cstring>

#include "base/byte_stream.h"
#include "base/kernel_copy.h"

namespace vorlix {

FileError ByteSource::ReadFully(std::uint64_t offset, std::span<std::uint8_t> out) {
    const ReadResult read = ReadAt(offset, out);
    if (read.error) return read.error;
    return read.count == out.size() ? FileError{} : FileError{FileError::kShortRead};
}

ReadResult MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return {};
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return {count, {}};
}

InputFile::InputFile(const char* path, FileAccess access)
    : file_(OpenNativeFile(path, NativeAccess::Read)), access_(access) {
    if (file_ == kNoNativeFile) {
        openError_ = LastFileError();
        return;
    }
    const std::int64_t size = NativeFileSize(file_, access_.faults);
    if (size < 0) {
        openError_ = LastFileError();
        sizeUnknown_ = true;
        CloseNativeFile(file_);
        file_ = kNoNativeFile;
        return;
    }
    size_ = static_cast<std::uint64_t>(size);
}

InputFile::~InputFile() { CloseNativeFile(file_); }

ReadResult InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (file_ == kNoNativeFile) return {0, openError_ ? openError_ : FileError{IoErrorCode()}};
    if (offset != position_) {
        if (SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start, access_.faults) < 0) {
            return {0, LastFileError()};
        }
        position_ = offset;
    }
    const long long got = ReadNativeFile(file_, out.data(), out.size(), access_.faults);
    if (got < 0) {
        // Where the file offset stands after a failed read is not known.
        position_ = UINT64_MAX;
        return {0, LastFileError()};
    }
    position_ = offset + static_cast<std::uint64_t>(got);
    return {static_cast<std::size_t>(got), {}};
}

std::int64_t InputFile::CopyInKernel(std::uint64_t offset, ByteStream& out, std::uint64_t count) {
    // The faults count only the block path's calls.
    if (file_ == kNoNativeFile || access_.faults != nullptr) return kKernelCopyUnsupported;
    const NativeFile target = out.SynchronizedDescriptor();
    if (out.Failed()) return kKernelCopyUnsupported;
    if (offset != position_) {
        if (SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start) < 0) {
            return kKernelCopyUnsupported;
        }
        position_ = offset;
    }
    const std::int64_t copied = KernelCopy(file_, target, count, access_);
    if (copied < 0) {
        // Where the file offset stands after a failed copy is not known.
        position_ = UINT64_MAX;
        return copied;
    }
    position_ += static_cast<std::uint64_t>(copied);
    out.AdvanceAfterDirectTransfer(copied);
    return copied;
}

}   // namespace vorlix
