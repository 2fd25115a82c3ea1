/*
 * Converts names to paths and back, through wide text on Windows and with the bytes unchanged
 * elsewhere.
 */
#include "cli/native_path.h"

#if defined(_WIN32)
#include "base/wide_text.h"
#endif

namespace vorlix::cli {

std::filesystem::path NativePath(const std::string& utf8) {
#if defined(_WIN32)
    return std::filesystem::path(Utf8ToWide(utf8).value_or(std::wstring()));
#else
    return std::filesystem::path(utf8);
#endif
}

std::string Utf8Of(const std::filesystem::path& path) {
#if defined(_WIN32)
    // A replaced unit is lost, so this text may not lead back to the same file.
    return ShownUtf8(path.wstring());
#else
    return path.string();
#endif
}

}   // namespace vorlix::cli
