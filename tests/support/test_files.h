// Files for tests: a temporary folder that removes itself, and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::testing {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file in the folder, as a native string.
    std::string File(std::string_view name) const { return (path_ / std::string(name)).string(); }

private:
    std::filesystem::path path_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
void WriteFileText(const std::string& path, std::string_view text);
Bytes ReadFileBytes(const std::string& path);   // empty when missing
bool FileExists(const std::string& path);
Bytes BytesOf(std::string_view text);
// size bytes of a repeatable pattern without 0xFF, so that no frame sync occurs by chance.
Bytes PatternBytes(std::size_t size, std::uint32_t seed = 1);
// A frame header FF FB 90 64 every 418 bytes from the first, over what the bytes hold.
void PutFrameHeaders(Bytes& bytes);
// MP3-like frames: those headers over a payload without 0xFF.
Bytes FrameLikeBytes(std::size_t size, std::uint32_t seed = 3);
Bytes Concat(std::initializer_list<Bytes> parts);

// Bytes placed at an offset of a sparse file.
struct Mark {
    std::uint64_t offset = 0;
    Bytes bytes;
};
// A sparse file of size bytes, zero but for the marks: files of 4 GiB and
// more cost no disk. Gives false when the file system cannot hold one.
bool WriteSparseFile(const std::string& path, std::uint64_t size, const std::vector<Mark>& marks);
// count bytes from offset on (fewer at the end of the file).
Bytes ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t count);
// Whether the file is size bytes long and holds the marks and zeros between
// them, checked in the marks and at a few places in between, so that a file
// of gigabytes is not read whole.
::testing::AssertionResult HoldsSparseContent(const std::string& path, std::uint64_t size,
                                              const std::vector<Mark>& marks);

}   // namespace vorlix::testing
