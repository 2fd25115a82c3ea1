// The one way every operation reads a file's bytes: reads at 64-bit offsets
// from a source of known size. InputFile reads a file through the system's
// own calls (base/native_file.h) and the fault layer; MemorySource gives
// bytes in memory, for tests and fuzzing. A reader keeps its own position:
// the source has no read-ahead, no end-of-file state and no sticky error.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

class ByteStream;

// What one read gave.
struct ReadResult {
    std::size_t count = 0;   // fewer than asked only at the end of the source
    FileError error;         // set: the read failed (count is then 0)
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to out.size() bytes at offset.
    virtual ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

    // Reads out.size() bytes at offset, all of which lie within Size(): code
    // 0 when they were read, the read's error, or kShortRead when the source
    // ended before (a file cut short while it is read).
    FileError ReadFully(std::uint64_t offset, std::span<std::uint8_t> out);
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A regular file opened for reading, its size taken when opened. A read past
// that size reads on to the file's end now (a file that grew gives its new
// bytes); a reader that must not take them stops at Size(). Reads at the
// offset where the last one ended make no seek.
class InputFile : public ByteSource {
public:
    // Its reads go through the access's faults, when it has any.
    explicit InputFile(const char* path, FileAccess access = {});
    explicit InputFile(const std::string& path, FileAccess access = {}) : InputFile(path.c_str(), access) {}
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return file_ != kNoNativeFile; }
    // Why the file could not be opened (or its size not be learnt).
    FileError OpenError() const { return openError_; }
    // It opened, but its size could not be learnt: the failure is of a read, not of the opening.
    bool SizeUnknown() const { return sizeUnknown_; }
    FileAccess Access() const { return access_; }
    std::uint64_t Size() const override { return size_; }
    ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
    // Copies up to count bytes from offset on to the end of out inside the
    // kernel (base/kernel_copy.h), out's pending bytes written first. Gives
    // the number copied (0 at the end of the file), or kKernelCopyUnsupported
    // (a failed output included, whose own write then tells) or
    // kKernelCopyFailed: the caller goes on by blocks from where it stopped.
    std::int64_t CopyInKernel(std::uint64_t offset, ByteStream& out, std::uint64_t count);

private:
    NativeFile file_ = kNoNativeFile;
    FileAccess access_;
    FileError openError_;
    bool sizeUnknown_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

}   // namespace vorlix
