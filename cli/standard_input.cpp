#include "cli/standard_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/new_file.h"
#include "cli/native_path.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "base/wide_text.h"
#endif

namespace vorlix::cli {
namespace {

struct Spool {
    std::unique_ptr<StagingFolder> folder;
    std::string path;
    std::string error;
};

std::string TemporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return {};
#if defined(_WIN32)
    return Utf8Of(folder) + "\\";
#else
    return Utf8Of(folder) + "/";
#endif
}

Spool& SpoolOfStandardInput() {
    static Spool spool;
    static std::once_flag once;
    std::call_once(once, [] {
        spool.folder = std::make_unique<StagingFolder>(TemporaryFolder());
        if (!spool.folder->IsOpen()) {
            spool.error = "standard input cannot be kept in the temporary folder: " + spool.folder->Error().Reason();
            return;
        }
        const std::string path = spool.folder->Inside("standard-input.mp3");
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
        std::FILE* out = _wfopen(Utf8ToWide(path).value_or(std::wstring()).c_str(), L"wb");
#else
        std::FILE* out = std::fopen(path.c_str(), "wb");
#endif
        if (out == nullptr) {
            spool.error = "standard input cannot be kept: " + std::string(std::strerror(errno));
            return;
        }
        std::vector<char> block(1 << 20);
        bool failed = false;
        for (;;) {
            const std::size_t count = std::fread(block.data(), 1, block.size(), stdin);
            if (count > 0 && std::fwrite(block.data(), 1, count, out) != count) failed = true;
            if (count < block.size()) break;
        }
        if (std::ferror(stdin)) spool.error = "standard input cannot be read: " + std::string(std::strerror(errno));
        if (std::fclose(out) != 0 || failed) spool.error = "standard input cannot be kept: " + std::string(std::strerror(errno));
        if (spool.error.empty()) spool.path = path;
    });
    return spool;
}

}   // namespace

std::string ReadablePath(const std::string& file, std::string& error) {
    if (file != "-") return file;
    const Spool& spool = SpoolOfStandardInput();
    error = spool.error;
    return spool.path;
}

}   // namespace vorlix::cli
