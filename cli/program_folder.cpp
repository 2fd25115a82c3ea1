#include "cli/program_folder.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vorlix::cli {

std::string GenreFilePath() {
#if defined(_WIN32)
    char module[MAX_PATH + 1] = {};
    const DWORD stored = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (stored == 0 || stored >= MAX_PATH) return "genre.ini";
    const std::filesystem::path program(module);
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "genre.ini";
#endif
    return (program.parent_path() / "genre.ini").string();
}

}   // namespace vorlix::cli
