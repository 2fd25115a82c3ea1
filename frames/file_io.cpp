#include "frames/file_io.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorlix::frames {
namespace {

bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::uint64_t SizeOf(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
    const __int64 size = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(file);
#endif
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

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

InputFile::InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ == nullptr) return;
    // Reads are large blocks into the caller's buffer: a stdio buffer would only add a copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    size_ = SizeOf(file_);
    position_ = size_;
}

InputFile::~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (file_ == nullptr) return 0;
    if (offset != position_ && !SeekTo(file_, offset)) return 0;
    const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    position_ = offset + got;
    return got;
}

OutputFile::OutputFile(const std::string& target) : target_(target), temporary_(target + ".partial") {
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
    created_ = file_ != nullptr;
    failed_ = !created_;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) return false;
    if (bytes.empty()) return true;
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    position_ += put;
    if (put != bytes.size()) failed_ = true;
    return !failed_;
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr || !SeekTo(file_, offset)) return false;
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (put != bytes.size() || !SeekTo(file_, position_)) failed_ = true;
    return !failed_;
}

bool OutputFile::Close() {
    if (file_ == nullptr) return !failed_;
    if (std::fflush(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

bool OutputFile::Commit() {
    if (!Close() || !ReplaceFile(temporary_, target_)) return false;
    committed_ = true;
    return true;
}

void OutputFile::Discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    // Only a file this object made is removed: a failed open made nothing.
    if (created_ && !committed_) std::remove(temporary_.c_str());
}

}   // namespace vorlix::frames
