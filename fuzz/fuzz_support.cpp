#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::fuzzing {

int RecordingPlatform::GetItemText(WindowHandle, int, std::span<char> buffer) {
    if (!buffer.empty()) buffer[0] = '\0';
    return 0;
}

void RecordingPlatform::SetItemText(WindowHandle, int id, const char* text) {
    lastItemId = id;
    lastItemText = text != nullptr ? text : "";
}

void RecordingPlatform::ShowMessageBox(WindowHandle, const char* text, const char* caption, MessageIcon) {
    ++messageBoxes;
    lastMessageText = text != nullptr ? text : "";
    lastMessageCaption = caption != nullptr ? caption : "";
}

int RecordingPlatform::DroppedFileName(DropHandle, unsigned, std::span<char> buffer) {
    if (!buffer.empty()) buffer[0] = '\0';
    return 0;
}

int RecordingPlatform::ModuleFileName(std::span<char> buffer) {
    const std::string exe = ScratchFolder() + "/vorlix.exe";
    if (buffer.empty()) return 0;
    const std::size_t n = std::min(exe.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), exe.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

RecordingPlatform& FuzzPlatform() {
    static RecordingPlatform* platform = [] {
        auto* p = new RecordingPlatform;
        SetPlatform(p);
        return p;
    }();
    return *platform;
}

namespace {

std::string folder;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

const std::string& ScratchFolder() {
    if (folder.empty()) {
        struct stat info {};
        const bool shm = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0;
        std::string pattern = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                              "/vorlix-fuzz-XXXXXX";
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

}  // namespace vorlix::fuzzing
