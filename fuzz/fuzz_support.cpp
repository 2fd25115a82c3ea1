/*
 * Gives fuzz targets real files to work on and a way to stop on a broken expectation. Scratch
 * paths share one folder, created on first use and remembered until the exit handler deletes it.
 * Failed setup or writes abort, while failed reads and removals go unreported.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::fuzzing {

namespace {

std::string folder;

void RemoveFolder() {
    std::error_code ignored;
    // The error_code overload keeps file errors from throwing, as an exception leaving an exit
    // handler would terminate the process.
    std::filesystem::remove_all(folder, ignored);
}

}   // namespace

const std::string& ScratchFolder() {
    if (folder.empty()) {
        struct stat info {};
        const bool shm = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0;
        std::string pattern =
            (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) + "/vorlix-fuzz-XXXXXX";
        // mkdtemp fills in the X's in place, so pattern then holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::atexit(RemoveFolder);
    }
    return folder;
}

std::string ScratchFile(const char* name) { return ScratchFolder() + "/" + name; }

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    // One write may take only part: if 60 of 100 bytes go through, the next call offers 40 from
    // offset 60.
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

Bytes ReadWholeFile(const std::string& path) {
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const auto n = ::read(fd, chunk, sizeof chunk);
        // End of file and a read error both stop here, keeping the bytes gathered so far.
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

void CheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

}   // namespace vorlix::fuzzing
