// The template reader on small scripts: the parts of the resource language it
// reads, and the scripts it refuses.
#include <gtest/gtest.h>

#include <string>

#include "res/dialog_template.h"

namespace vorlix {
namespace {

// Feeds short scripts to ParseDialogTemplate together with this header and a template name, and
// checks either the fields of the template returned or that none is returned. The header supplies
// the numbers for symbolic control IDs: a plain decimal, a hexadecimal one with odd spacing and a
// trailing comment, and a parenthesised value that must not count as a number. An unknown name and
// a refused script both give an empty result, so the refusal test first shows that its base script
// is readable.
constexpr const char* kHeader =
    "#pragma once\n"
    "#define IDC_ONE   1001\n"
    "  #  define IDC_HEX 0x10  // hex\n"
    "#define NOT_A_NUMBER (5)\n";

// One script combines the accepted forms: comments, a continued define, resources to pass over,
// both spellings of an ID and a statement spread over two lines.
TEST(TemplateReader, ReadsHeaderStatementsAndControls) {
    const std::string script =
        "// comment\n"
        "#include <winresrc.h>\n"
        "#define IGNORED \\\n"
        "    continued\n"
        "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n"
        "102 ICON \"x.ico\"\n"
        "/* a block\n comment */ Dlg DIALOGEX 1, 2, 300, 400, 7\n"
        "STYLE WS_POPUP | DS_SETFONT\n"
        "EXSTYLE WS_EX_TOOLWINDOW\n"
        "CAPTION \"say \"\"hi\"\"\"\n"
        "FONT 9, \"Font Name\", 400, 0, 0x80\n"
        "{\n"
        "  CONTROL \"a,b|c\", IDC_ONE, \"Button\", BS_PUSHBUTTON|WS_TABSTOP, 10, 20, 30, 40\n"
        "  CONTROL \"\", -1, \"Static\",\n"
        "          SS_LEFT , 0, 0, 5, 6, WS_EX_STATICEDGE\n"
        "  CONTROL \"\", IDC_STATIC, \"Edit\", 0x80, -3, 0, 1, 1\n"
        "  control \"x\", IDC_HEX, \"ListBox\", LBS_NOTIFY, 0, 0, 1, 1\n"
        "}\n";
    // Asked for in lower case: names match without regard to case, and the result keeps the
    // script's own spelling.
    const auto d = ParseDialogTemplate(script, kHeader, "dlg");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->name, "Dlg");
    // The line has a fifth number, 7, which must be accepted without disturbing the four
    // coordinates.
    EXPECT_EQ(d->x, 1);
    EXPECT_EQ(d->y, 2);
    EXPECT_EQ(d->width, 300);
    EXPECT_EQ(d->height, 400);
    // The EXSTYLE statement is accepted too, but its name must not turn up among the styles.
    EXPECT_EQ(d->styles, (std::vector<std::string>{"WS_POPUP", "DS_SETFONT"}));
    // A doubled quote inside a string stands for one quote.
    EXPECT_EQ(d->caption, "say \"hi\"");
    EXPECT_EQ(d->fontSize, 9);
    EXPECT_EQ(d->fontName, "Font Name");
    EXPECT_EQ(d->language, "LANG_JAPANESE, SUBLANG_DEFAULT");
    ASSERT_EQ(d->controls.size(), 4u);

    const ControlTemplate& first = d->controls[0];
    EXPECT_EQ(first.id, 1001);
    // Commas and bars inside quotes belong to the text and separate nothing.
    EXPECT_EQ(first.text, "a,b|c");
    EXPECT_EQ(first.windowClass, "Button");
    EXPECT_EQ(first.styles, (std::vector<std::string>{"BS_PUSHBUTTON", "WS_TABSTOP"}));
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 20);
    EXPECT_EQ(first.width, 30);
    EXPECT_EQ(first.height, 40);

    EXPECT_EQ(d->controls[1].id, -1);
    // The statement goes on over a line break, and the extended style after the coordinates is not
    // added to this list.
    EXPECT_EQ(d->controls[1].styles, (std::vector<std::string>{"SS_LEFT"}));
    EXPECT_EQ(d->controls[1].height, 6);
    // IDC_STATIC resolves to -1 although kHeader does not define it; other undefined names are
    // refused, as the case with IDC_NONE shows.
    EXPECT_EQ(d->controls[2].id, -1);
    // A numeric style is kept as the text written, not converted.
    EXPECT_EQ(d->controls[2].styles, (std::vector<std::string>{"0x80"}));
    EXPECT_EQ(d->controls[2].x, -3);
    // The keyword is in lower case here, and the ID comes from the indented define with a comment
    // after its value.
    EXPECT_EQ(d->controls[3].id, 0x10);
    EXPECT_EQ(d->controls[3].text, "x");
}

// A LANGUAGE statement holds for the templates after it; one inside a
// template's header holds for that template only.
TEST(TemplateReader, LanguageAppliesToTheTemplatesAfterIt) {
    const std::string script =
        "A DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n"
        "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n"
        "B DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n"
        "C DIALOGEX 0, 0, 1, 1\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nBEGIN\nEND\n"
        "D DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n"
        "LANGUAGE 9, 1\n"
        "E DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n";
    // A comes before the first statement and has no language. C's own statement must not reach D,
    // which has the Japanese setting again, and E shows that numbers are kept as text.
    const struct {
        const char* name;
        const char* language;
    } cases[] = {
        {"A", ""},
        {"B", "LANG_JAPANESE, SUBLANG_DEFAULT"},
        {"C", "LANG_ENGLISH, SUBLANG_ENGLISH_US"},
        {"D", "LANG_JAPANESE, SUBLANG_DEFAULT"},
        {"E", "9, 1"},
    };
    for (const auto& c : cases) {
        const auto d = ParseDialogTemplate(script, kHeader, c.name);
        ASSERT_TRUE(d.has_value()) << c.name;
        EXPECT_EQ(d->language, c.language) << c.name;
        EXPECT_TRUE(d->controls.empty());
    }
}

// The two names differ only in case, so they count as the same name and the earlier template wins.
TEST(TemplateReader, FirstOfTwoTemplatesWithOneNameAndUnknownNames) {
    const std::string script =
        "X DIALOGEX 0, 0, 1, 1\nCAPTION \"first\"\nBEGIN\nEND\n"
        "x DIALOGEX 0, 0, 1, 1\nCAPTION \"second\"\nBEGIN\nEND\n";
    const auto d = ParseDialogTemplate(script, kHeader, "X");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->caption, "first");
    EXPECT_FALSE(ParseDialogTemplate(script, kHeader, "Y").has_value());
    EXPECT_FALSE(ParseDialogTemplate(script, kHeader, "").has_value());
    // An empty script holds no template, so it gives the same empty result as an unknown name.
    EXPECT_FALSE(ParseDialogTemplate("", kHeader, "X").has_value());
}

// Resources that are not dialogs (files, version information, string
// tables) are passed over, nested blocks included.
TEST(TemplateReader, SkipsOtherResources) {
    // The nested blocks mix BEGIN and END with braces. If the nesting were miscounted, the
    // skipping would stop too early or swallow the dialog at the end.
    const std::string script =
        "1 24 \"vorlix.exe.manifest\"\n"
        "IDI_X ICON \"x.ico\"\n"
        "1 VERSIONINFO\nFILEVERSION 1,72,0,0\nBEGIN\n"
        "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"041104b0\"\n    {\n"
        "      VALUE \"FileDescription\", \"x\"\n    }\n  END\nEND\n"
        "STRINGTABLE\nBEGIN\n  1, \"one\"\nEND\n"
        "D DIALOGEX 0, 0, 1, 1\nBEGIN\nCONTROL \"t\", 5, \"Edit\", 0, 0, 0, 1, 1\nEND\n";
    const auto d = ParseDialogTemplate(script, kHeader, "D");
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->controls.size(), 1u);
    EXPECT_EQ(d->controls[0].text, "t");
    // Two resources in the script are named 1, but neither is a dialog, so the name must not be
    // found.
    EXPECT_FALSE(ParseDialogTemplate(script, kHeader, "1").has_value());
}

// Anything outside the subset makes the whole script unreadable, even for a
// template before the fault, so that a half-read script is never laid out.
TEST(TemplateReader, RefusesScriptsOutsideTheSubset) {
    // Stands in front of each faulty tail and is the template asked for, so a reader that stopped
    // at the first match would fail these cases.
    const std::string good = "OK DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n";
    const struct {
        const char* why;
        const char* tail;
    } cases[] = {
        {"unterminated string", "T DIALOGEX 0,0,1,1\nCAPTION \"abc\nBEGIN\nEND\n"},
        {"backslash escape", "T DIALOGEX 0,0,1,1\nCAPTION \"a\\nb\"\nBEGIN\nEND\n"},
        {"unterminated comment", "/* never closed\n"},
        {"unknown symbolic ID", "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\", IDC_NONE, \"Edit\", 0, 0,0,1,1\nEND\n"},
        {"ID from a define that is not a number",
         "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\", NOT_A_NUMBER, \"Edit\", 0, 0,0,1,1\nEND\n"},
        {"missing comma", "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\" 5, \"Edit\", 0, 0,0,1,1\nEND\n"},
        {"too few coordinates", "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\", 5, \"Edit\", 0, 0,0,1\nEND\n"},
        {"class not quoted", "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\", 5, Edit, 0, 0,0,1,1\nEND\n"},
        {"short control statement", "T DIALOGEX 0,0,1,1\nBEGIN\nPUSHBUTTON \"x\", 5, 0,0,1,1\nEND\n"},
        {"NOT in a style", "T DIALOGEX 0,0,1,1\nBEGIN\nCONTROL \"\", 5, \"Edit\", NOT WS_BORDER, 0,0,1,1\nEND\n"},
        {"dangling bar", "T DIALOGEX 0,0,1,1\nSTYLE WS_POPUP |\nBEGIN\nEND\n"},
        {"unknown header statement", "T DIALOGEX 0,0,1,1\nMENU M\nBEGIN\nEND\n"},
        {"older template form", "T DIALOG 0,0,1,1\nBEGIN\nEND\n"},
        {"block resource never closed", "1 VERSIONINFO\nBEGIN\nBLOCK \"x\"\nBEGIN\nEND\n"},
        {"resource without a type", "T\n"},
        {"no END", "T DIALOGEX 0,0,1,1\nBEGIN\n"},
        {"number glued to a word", "T DIALOGEX 0,0,1,1x\nBEGIN\nEND\n"},
        {"coordinate out of range", "T DIALOGEX 0,0,70000,1\nBEGIN\nEND\n"},
        {"foreign character", "T DIALOGEX 0,0,1,1\nSTYLE (WS_POPUP)\nBEGIN\nEND\n"},
        {"LANGUAGE without comma", "LANGUAGE LANG_JAPANESE SUBLANG_DEFAULT\n"},
    };
    // Without this check the cases below could pass merely because the good part was unreadable.
    ASSERT_TRUE(ParseDialogTemplate(good, kHeader, "OK").has_value());
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseDialogTemplate(good + c.tail, kHeader, "OK").has_value()) << c.why;
    }
}

}   // namespace
}   // namespace vorlix
