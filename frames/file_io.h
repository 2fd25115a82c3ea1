// Files as the frame operations use them: whole blocks read and written at
// 64-bit offsets through the system's own calls (base/native_file.h), and an
// output that takes its final name only when it is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/native_file.h"

namespace vorlix::frames {

// Bytes at 64-bit offsets: a file, or bytes in memory for tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to out.size() bytes at offset; gives how many were read
    // (fewer only at the end or on a read error).
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return file_ != kNoNativeFile; }
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    NativeFile file_ = kNoNativeFile;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

// Written under a temporary name in the target's folder; Commit() renames it
// to the target. Destroyed without a commit, the temporary file is removed,
// so a failed operation leaves no partial output. Close() ends the writing
// but keeps the temporary file, so that an operation of many outputs can
// give them their names only once all of them are complete.
class OutputFile {
public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return file_ != kNoNativeFile; }
    const std::string& target() const { return target_; }
    std::uint64_t Position() const { return position_; }
    bool Write(std::span<const std::uint8_t> bytes);
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Closes; false when a write did not reach the file.
    bool Close();
    // Closes when still open and renames; false when any of that failed
    // (the temporary file is then removed).
    bool Commit();

private:
    void Discard();
    bool WriteAll(std::span<const std::uint8_t> bytes);

    std::string target_;
    std::string temporary_;
    NativeFile file_ = kNoNativeFile;
    std::uint64_t position_ = 0;
    bool created_ = false;
    bool failed_ = false;
    bool committed_ = false;
};

}   // namespace vorlix::frames
