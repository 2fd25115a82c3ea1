// The dialog templates as data, read from the resource script itself, so that
// the resource compiler, the scripted backend and the template tests share one
// source. Only the subset of the resource language that vorlix.rc uses is read:
// DIALOGEX headers with STYLE, CAPTION, FONT and LANGUAGE, and one generic
// CONTROL statement per control.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

struct ControlTemplate {
    int id = 0;
    std::string text;                 // UTF-8, as in the script
    std::string windowClass;          // "Button", "Edit", "Static", "ListBox"
    std::vector<std::string> styles;  // symbolic names as written
    int x = 0, y = 0, width = 0, height = 0;
};

struct DialogTemplate {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> styles;
    std::string caption;
    int fontSize = 0;
    std::string fontName;
    std::string language;             // as written, e.g. "LANG_JAPANESE, SUBLANG_DEFAULT"
    std::vector<ControlTemplate> controls;   // template order = tab order
};

// Reads the named template (matched regardless of case) from the resource
// script and header that the build names.
std::optional<DialogTemplate> LoadDialogTemplate(std::string_view name);

}  // namespace vorlix
