#include "cli/program_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/native_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vorlix::cli {
namespace {

constexpr char kGenreFileName[] = "genre.ini";

// The running program's folder; empty when the system does not say.
std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
    // Wide, and kept wide: a narrow path is taken in the ANSI code page.
    wchar_t module[MAX_PATH + 1] = {};
    const DWORD stored = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (stored == 0 || stored >= MAX_PATH) return {};
    return std::filesystem::path(module).parent_path();
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path();
#endif
}


}   // namespace

std::string GenreFile::MissingText() const {
    std::string text = std::string(kGenreFileName) + " is missing (looked for at ";
    for (std::size_t i = 0; i < searched.size(); ++i) {
        if (i > 0) text += i + 1 == searched.size() ? " and " : ", ";
        text += searched[i];
    }
    return text + ")";
}

std::vector<std::string> GenreFilePlaces() {
    std::vector<std::string> places;
    const std::filesystem::path folder = ProgramFolder();
    places.push_back(folder.empty() ? std::string(kGenreFileName) : Utf8Of(folder / kGenreFileName));
#if !defined(_WIN32)
    // An install moved as a whole, or made with a prefix or DESTDIR other
    // than the one the program was built for, has the data folder beside
    // its bin folder.
    if (!folder.empty()) places.push_back(Utf8Of(folder.parent_path() / "share" / "vorlix" / kGenreFileName));
#endif
#if defined(VORLIX_CLI_DATA_DIR)
    // Installed, the program lies in <prefix>/bin and the genre file in the data folder.
    const std::string installed = Utf8Of(std::filesystem::path(VORLIX_CLI_DATA_DIR) / kGenreFileName);
    if (std::find(places.begin(), places.end(), installed) == places.end()) places.push_back(installed);
#endif
    return places;
}

GenreFile FindGenreFile(const std::vector<std::string>& places) {
    GenreFile found;
    for (const std::string& place : places) {
        found.searched.push_back(place);
        std::error_code error;
        if (std::filesystem::is_regular_file(NativePath(place), error)) {
            found.path = place;
            return found;
        }
    }
    return found;
}

}   // namespace vorlix::cli
