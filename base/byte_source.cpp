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
    : access_(access) {
    const auto opened = OpenNativeFile(path, NativeAccess::Read);
    if (!opened) {
        openError_ = opened.error;
        return;
    }
    file_ = *opened;
    const auto size = NativeFileSize(file_, access_.faults);
    if (!size) {
        openError_ = size.error;
        sizeUnknown_ = true;
        (void)CloseNativeFile(file_);
        file_ = kNoNativeFile;
        return;
    }
    size_ = static_cast<std::uint64_t>(*size);
}

// A file only read: nothing of it can be lost by a failed close.
InputFile::~InputFile() { (void)CloseNativeFile(file_); }

ReadResult InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (file_ == kNoNativeFile) return {0, openError_ ? openError_ : FileError{IoErrorCode()}};
    if (offset != position_) {
        const auto moved = SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start, access_.faults);
        if (!moved) return {0, moved.error};
        position_ = offset;
    }
    const auto got = ReadNativeFile(file_, out.data(), out.size(), access_.faults);
    if (!got) {
        // Where the file offset stands after a failed read is not known.
        position_ = UINT64_MAX;
        return {0, got.error};
    }
    position_ = offset + *got;
    return {*got, {}};
}

std::int64_t InputFile::CopyInKernel(std::uint64_t offset, ByteStream& out, std::uint64_t count) {
    // The faults count only the block path's calls.
    if (file_ == kNoNativeFile || access_.faults != nullptr) return kKernelCopyUnsupported;
    const NativeFile target = out.SynchronizedDescriptor();
    if (out.Failed()) return kKernelCopyUnsupported;
    if (offset != position_) {
        if (!SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start)) {
            return kKernelCopyUnsupported;
        }
        position_ = offset;
    }
    const auto copied = KernelCopy(file_, target, count, access_);
    if (!copied || *copied < 0) {
        // Where the file offset stands after a refused or failed copy is not
        // known; the block path's reads and writes tell which side failed.
        position_ = UINT64_MAX;
        return copied ? *copied : kKernelCopyFailed;
    }
    position_ += static_cast<std::uint64_t>(*copied);
    out.AdvanceAfterDirectTransfer(*copied);
    return *copied;
}

}   // namespace vorlix
