/*
 * Gives tests a temporary folder, whole-file reads and writes, repeatable MP3-like data and files
 * of gigabytes that take little disk. The sparse half works as a pair: WriteSparseFile places
 * marks in a file of zeros, and HoldsSparseContent later checks the same size and marks by
 * sampling through ReadFileRange. Those functions use file descriptors with explicit 64-bit
 * offsets, while the small-file helpers use streams and read everything into memory.
 */
#include "support/test_files.h"

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vorlix::testing {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string, and pattern holds the
    // real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave a folder read-only; make it writable again so it can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // The iterator enters a folder only when it is advanced, after the body has run, so a
    // subfolder without read permission is opened up before its entries are listed.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The higher bits are used because the low bits of a generator like this repeat after
        // short periods. The remainder by 255 turns a would-be 255 into 0.
        b = static_cast<std::uint8_t>((state >> 16) % 255);   // 0..254, never 0xFF
    }
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void PutFrameHeaders(Bytes& bytes) {
    // Only whole headers are written: 421 bytes get one at 0, while 422 bytes also get one at 418.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 418) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        bytes[at + 2] = 0x90;
        bytes[at + 3] = 0x64;
    }
}

Bytes FrameLikeBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes = PatternBytes(size, seed);
    PutFrameHeaders(bytes);
    return bytes;
}

bool WriteSparseFile(const std::string& path, std::uint64_t size, const std::vector<Mark>& marks) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // Growing the empty file leaves a hole that reads as zeros, which is why only the marks need
    // writing.
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const Mark& mark : marks) {
        // After a failure the remaining marks are skipped, and a short write counts as a failure.
        // A mark reaching past size would lengthen the file, so marks must end within it.
        ok = ok && ::pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)) ==
                       static_cast<ssize_t>(mark.bytes.size());
    }
    // close stands first so that the descriptor is released even when ok is already false.
    return ::close(fd) == 0 && ok;
}

Bytes ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t count) {
    Bytes bytes(count);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
    ::close(fd);
    // An error (-1) and an offset at or past the end (0) both give an empty result.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

::testing::AssertionResult HoldsSparseContent(const std::string& path, std::uint64_t size,
                                              const std::vector<Mark>& marks) {
    std::error_code error;
    const auto actual = std::filesystem::file_size(path, error);
    if (error || actual != size) {
        return ::testing::AssertionFailure() << path << " is " << actual << " bytes, not " << size;
    }
    for (const Mark& mark : marks) {
        // A mark cut short by the end of the file also fails here, since vectors of different
        // length are unequal.
        if (ReadFileRange(path, mark.offset, mark.bytes.size()) != mark.bytes) {
            return ::testing::AssertionFailure() << "the bytes at " << mark.offset << " changed";
        }
    }
    // Zeros around each mark and at the power-of-two offsets below the size,
    // where a 32-bit count would have stopped.
    std::vector<std::uint64_t> probes;
    for (const Mark& mark : marks) {
        if (mark.offset >= 16) probes.push_back(mark.offset - 16);
        probes.push_back(mark.offset + mark.bytes.size());
    }
    // For a size of 5 GiB the last probe is at 4 GiB, the first offset that does not fit in 32
    // bits.
    for (std::uint64_t at = 1; at < size; at <<= 1) probes.push_back(at);
    for (const std::uint64_t at : probes) {
        bool inMark = false;
        for (const Mark& mark : marks) {
            // A probe covers at to at + 15 and is dropped if it touches a mark, whose bytes need
            // not be zero. With a mark of 4 bytes at 130, the probe at 128 is dropped, but the one
            // at 114 ends at 129 and stays.
            inMark = inMark || (at + 16 > mark.offset && at < mark.offset + mark.bytes.size());
        }
        if (inMark || at >= size) continue;
        // Near the end the count is clipped to what the file still holds.
        const Bytes probe = ReadFileRange(path, at, static_cast<std::size_t>(std::min<std::uint64_t>(16, size - at)));
        for (std::uint8_t b : probe) {
            if (b != 0) return ::testing::AssertionFailure() << "a byte near " << at << " is no longer 0";
        }
    }
    return ::testing::AssertionSuccess();
}

}   // namespace vorlix::testing
