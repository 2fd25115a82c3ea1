#include "frames/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorlix::frames {
namespace {

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}   // namespace

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return count;
}

InputFile::InputFile(const std::string& path) : file_(OpenNativeFile(path.c_str(), NativeAccess::Read)) {
    if (file_ == kNoNativeFile) return;
    const std::int64_t size = NativeFileSize(file_);
    size_ = size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

InputFile::~InputFile() { CloseNativeFile(file_); }

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (file_ == kNoNativeFile) return 0;
    if (offset != position_ && SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start) < 0) {
        return 0;
    }
    const long long got = ReadNativeFile(file_, out.data(), out.size());
    position_ = offset + static_cast<std::uint64_t>(got > 0 ? got : 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

OutputFile::OutputFile(const std::string& target) : target_(target), temporary_(target + ".partial") {
    file_ = OpenNativeFile(temporary_.c_str(), NativeAccess::WriteTruncate);
    created_ = file_ != kNoNativeFile;
    failed_ = !created_;
}

OutputFile::~OutputFile() { Discard(); }

// A write call may take fewer bytes than given: the rest goes in further calls.
bool OutputFile::WriteAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const long long put = WriteNativeFile(file_, bytes.data(), bytes.size());
        if (put <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (file_ == kNoNativeFile) return false;
    if (!WriteAll(bytes)) failed_ = true;
    position_ += bytes.size();
    return !failed_;
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (file_ == kNoNativeFile || SeekNativeFile(file_, static_cast<std::int64_t>(offset), SeekOrigin::Start) < 0) {
        return false;
    }
    if (!WriteAll(bytes) || SeekNativeFile(file_, static_cast<std::int64_t>(position_), SeekOrigin::Start) < 0) {
        failed_ = true;
    }
    return !failed_;
}

bool OutputFile::Close() {
    if (file_ == kNoNativeFile) return !failed_;
    CloseNativeFile(file_);
    file_ = kNoNativeFile;
    return !failed_;
}

bool OutputFile::Commit() {
    if (!Close() || !ReplaceFile(temporary_, target_)) return false;
    committed_ = true;
    return true;
}

void OutputFile::Discard() {
    CloseNativeFile(file_);
    file_ = kNoNativeFile;
    // Only a file this object made is removed: a failed open made nothing.
    if (created_ && !committed_) std::remove(temporary_.c_str());
}

}   // namespace vorlix::frames
