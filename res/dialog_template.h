// The dialog templates as data, read from the resource script itself, so that
// the resource compiler, the scripted backend and the template tests share one
// source. Only the subset of the resource language that vorlix.rc uses is read:
// LANGUAGE statements, DIALOGEX headers with STYLE, EXSTYLE, CAPTION, FONT and
// LANGUAGE, and one generic CONTROL statement per control. Other resources
// (icons and other files, version information, string tables), comments and
// preprocessor lines are skipped; anything else is a parse error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

struct ControlTemplate {
    int id = 0;
    std::string text;          // UTF-8, as in the script
    std::string windowClass;   // "Button", "Edit", "Static", "ListBox"
    // Symbolic names as written. The resource compiler adds WS_CHILD and
    // WS_VISIBLE to every CONTROL statement; they are not listed here.
    std::vector<std::string> styles;
    int x = 0, y = 0, width = 0, height = 0;
};

struct DialogTemplate {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> styles;
    std::string caption;
    int fontSize = 0;
    std::string fontName;
    std::string language;                    // as written, e.g. "LANG_JAPANESE, SUBLANG_DEFAULT"
    std::vector<ControlTemplate> controls;   // template order = tab order
};

// Resource names and keywords compare without regard to the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Reads the named template (matched regardless of case) from the resource
// script and header that the build names. Gives nothing for an unknown name,
// an unreadable file or a script that does not parse.
std::optional<DialogTemplate> LoadDialogTemplate(std::string_view name);

// The same, from the texts of a script and of the header that defines its
// symbolic control IDs ("#define NAME value" lines).
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view script, std::string_view header,
                                                  std::string_view name);

}   // namespace vorlix
