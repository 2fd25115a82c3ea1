// The Windows entry point: the backend for this process, then the program.
#include "app/main_dialog.h"
#include "base/wide_text.h"
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// The command line after the program's name, as Windows gives it to WinMain:
// a quoted first token runs to its closing quote, any other to the first
// blank, and the blanks after it are skipped.
std::wstring_view ArgumentsOf(std::wstring_view line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        const std::size_t closing = line.find(L'"', 1);
        at = closing == std::wstring_view::npos ? line.size() : closing + 1;
    } else {
        while (at < line.size() && line[at] > L' ') ++at;
    }
    while (at < line.size() && line[at] <= L' ') ++at;
    return line.substr(at);
}

}   // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    static vorlix::Win32Platform platform(instance);
    // Taken wide: the ANSI command line holds a look-alike for a name outside the code page.
    const wchar_t* line = GetCommandLineW();
    const std::wstring_view wide = ArgumentsOf(line != nullptr ? line : L"");
    const std::optional<std::string> arguments = vorlix::WideToUtf8(wide);
    vorlix::RunVorlix(platform, arguments ? arguments->c_str() : vorlix::ShownUtf8(wide).c_str(),
                      arguments.has_value());
    return 0;
}
