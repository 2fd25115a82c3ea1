// Bytes at 64-bit offsets, as the layout readers take them: a file, or bytes
// in memory for tests and fuzzing.
#pragma once

#include <cstdint>
#include <span>

#include "base/native_file.h"

namespace vorlix::format {

// What one read gave.
struct ReadResult {
    std::size_t count = 0;   // fewer than asked only at the end of the source
    FileError error;         // set: the read failed (count is then 0)
};

// A read that failed, and where: a layout read through it is not the file's.
struct ReadFailure {
    std::uint64_t offset = 0;
    FileError error;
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

}   // namespace vorlix::format
