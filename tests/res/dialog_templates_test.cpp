// The four dialog templates, control by control, against tables typed from the
// dialogs' design: ID, class, text, position, size, styles and order.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "res/dialog_template.h"

namespace vorlix {
namespace {

using StyleSet = std::set<std::string>;

// Splits a list at its bars, so "SS_LEFT|WS_GROUP" gives the two names SS_LEFT and WS_GROUP.
// Without a further bar, substr takes the rest and the loop ends; an empty list gives an empty
// set. As a set, the result ignores order and drops repeats, so two style lists compare equal
// however they were written.
StyleSet Styles(std::string_view list) {
    StyleSet out;
    while (!list.empty()) {
        const std::size_t bar = list.find('|');
        out.insert(std::string(list.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        list.remove_prefix(bar + 1);
    }
    return out;
}

// One row of a dialog table, initialised by position, so the order of the members must stay in
// step with the rows below. An ID of -1 marks labels and group boxes and repeats within a dialog;
// the other IDs are unique within their own dialog only.
struct ExpectedControl {
    int id;
    const char* windowClass;
    const char* text;
    int x, y, width, height;
    const char* styles;
};

// The name serves both to look up the template and to name the test case; the controls stand in
// template order, which the test compares index by index.
struct ExpectedDialog {
    const char* name;
    int x, y, width, height;
    const char* caption;
    std::vector<ExpectedControl> controls;
};

// Style combinations by kind of control.
constexpr const char* kDefault = "BS_DEFPUSHBUTTON|WS_TABSTOP";
constexpr const char* kPush = "BS_PUSHBUTTON|WS_TABSTOP";
constexpr const char* kLabel = "SS_LEFT|WS_GROUP";
constexpr const char* kGroup = "BS_GROUPBOX";
constexpr const char* kField = "ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP";
constexpr const char* kRightField = "ES_RIGHT|ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP";

// Half-width katakana and ideographic spaces are spelled out, since they look
// like their full-width and ASCII neighbours.
#define DIALOG_TITLE "\uFF80\uFF9E\uFF72\uFF71\uFF9B\uFF78\uFF9E"   // ﾀﾞｲｱﾛｸﾞ
#define CANCEL_TEXT "\uFF77\uFF6C\uFF9D\uFF7E\uFF99"                // ｷｬﾝｾﾙ

// The row order matters: Windows creates controls in template order, and Tab moves through them in
// that order. So a group box may follow the buttons it surrounds, and rows must not be sorted by
// ID or position. Positions and sizes are in dialog units. Where a style list runs over two lines,
// the compiler joins the literals with nothing between, so "WS_" and "TABSTOP" become one name; a
// bar must be written out where two names meet.
const ExpectedDialog kMain{
    "VORLIX_JP",
    30,
    30,
    279,
    359,
    DIALOG_TITLE,
    {
        {1003, "Button", "実行", 208, 239, 50, 14, kDefault},
        {1000, "Button", "終了", 223, 329, 50, 14, kPush},
        {1001, "Edit", "", 7, 25, 266, 68,
         "ES_MULTILINE|ES_AUTOVSCROLL|ES_AUTOHSCROLL|ES_READONLY|ES_WANTRETURN|WS_VSCROLL|WS_HSCROLL|WS_BORDER|WS_"
         "TABSTOP"},
        {1002, "Edit", "", 110, 330, 111, 14, "ES_AUTOHSCROLL|ES_READONLY|WS_BORDER|WS_TABSTOP"},
        {1004, "Button", "ファイル", 238, 97, 35, 14, kDefault},
        {1005, "Button", "リストクリア", 7, 99, 50, 14, kDefault},
        {1007, "Edit", "", 7, 195, 228, 14, kField},
        {-1, "Static", "入力リスト", 7, 12, 38, 8, kLabel},
        {-1, "Static", "出力（結合）", 7, 184, 35, 8, kLabel},
        {1006, "Button", "ファイル", 238, 195, 35, 14, kDefault},
        {-1, "Button", "分割\u3000（連番で）", 7, 220, 98, 131, kGroup},
        {1008, "Edit", "", 48, 234, 34, 14, kField},
        {-1, "Static", "拡張子", 12, 237, 22, 8, kLabel},
        {1009, "Edit", "", 48, 252, 53, 14, kField},
        {-1, "Static", "カットサイズ", 11, 255, 36, 8, kLabel},
        {1010, "Button", "等分実行", 52, 285, 50, 14, kDefault},
        {-1, "Button", "入力すべて結合", 202, 220, 71, 44, kGroup},
        {1012, "Button", "mp3同期ヘッダチェック", 15, 271, 82, 10, "BS_AUTOCHECKBOX|BS_LEFTTEXT|WS_TABSTOP"},
        {1011, "Button", "実行", 209, 283, 50, 14, kDefault},
        {-1, "Button", "比較 (入力１と出力)", 202, 271, 71, 31, kGroup},
        {1013, "Edit", "", 7, 128, 266, 44,
         "ES_MULTILINE|ES_AUTOVSCROLL|ES_READONLY|ES_WANTRETURN|WS_VSCROLL|WS_BORDER|WS_TABSTOP"},
        {-1, "Static", "ファイル１先頭", 7, 117, 43, 8, kLabel},
        {1014, "Button", "再読み込み", 232, 173, 41, 14, kDefault},
        {1015, "Button", "同期ヘッダ検索", 163, 173, 59, 14, "BS_DEFPUSHBUTTON|WS_DISABLED|WS_TABSTOP"},
        {1016, "Button", "並べ替え", 60, 99, 40, 14, kDefault},
        {1017, "Button", "実行", 132, 232, 50, 14, kDefault},
        {-1, "Button", "名前変更 (入力リスト連番)", 109, 220, 88, 31, kGroup},
        {1018, "Button", "タグ編集", 141, 262, 50, 14, kDefault},
        {-1, "Button", "mp3", 109, 252, 88, 51, kGroup},
        {1026, "Button", "歌詞", 141, 280, 50, 14, kDefault},
        {1019, "Button", "一つ切り出し", 50, 316, 50, 14, kDefault},
        {1020, "Edit", "", 48, 300, 53, 14, kField},
        {-1, "Static", "開始位置", 10, 301, 36, 8, kLabel},
        {1021, "Button", "ヘッダ表示", 94, 174, 59, 14, kDefault},
        {1022, "Button", "時間で分割", 50, 335, 50, 14, kDefault},
    }};

// The last row of fields reads as one phrase from left to right: a label, field 1033, a label,
// field 1016, a label. In the table these pieces are not in reading order. ID 1016 is an edit
// field here but a button in the main dialog, so an ID means something only together with its
// dialog.
const ExpectedDialog kCutByTime{
    "CUTBYTIME",
    40,
    160,
    215,
    103,
    "時間分割",
    {
        {2, "Button", CANCEL_TEXT, 158, 82, 50, 14, kPush},
        {-1, "Static", "切り取り\u3000\u3000\u3000（00:00:00などと指定）", 7, 13, 100, 8, kLabel},
        {1031, "Edit", "", 42, 32, 56, 14, kRightField},
        {1032, "Button", "実行", 90, 82, 50, 14, kPush},
        {1033, "Edit", "", 42, 49, 56, 13, kRightField},
        {-1, "Static", "全体の長さ", 7, 35, 34, 8, kLabel},
        {-1, "Static", "指定", 7, 53, 15, 8, kLabel},
        {1016, "Edit", "", 122, 49, 56, 13, kRightField},
        {-1, "Static", "と", 102, 52, 8, 8, kLabel},
        {-1, "Static", "の間", 183, 51, 15, 8, kLabel},
    }};

// IDs 1 and 2 are the standard OK and Cancel IDs, which the Windows dialog manager sends for Enter
// and Escape. The comment field stands at x 46 while the fields above it stand at 47; the
// comparison is exact, so aligning them in the table would fail the test. The group box without
// text is only a frame.
const ExpectedDialog kTag{
    "MP3TAG",
    50,
    100,
    235,
    199,
    DIALOG_TITLE,
    {
        {1, "Button", "書き込む", 170, 151, 50, 14, kDefault},
        {2, "Button", CANCEL_TEXT, 170, 168, 50, 14, kPush},
        {1015, "Edit", "", 47, 41, 114, 14, kField},
        {-1, "Static", "title", 14, 45, 12, 8, kLabel},
        {1016, "Edit", "", 47, 59, 114, 14, kField},
        {-1, "Static", "artist", 14, 63, 16, 8, kLabel},
        {1017, "Edit", "", 47, 77, 114, 14, kField},
        {-1, "Static", "album", 14, 81, 18, 8, kLabel},
        {1018, "Edit", "", 47, 95, 37, 14, kRightField},
        {-1, "Static", "year", 14, 99, 14, 8, kLabel},
        {1002, "Edit", "", 46, 114, 114, 14, kField},
        {-1, "Static", "comment", 14, 118, 27, 8, kLabel},
        {1020, "Edit", "", 35, 13, 131, 14, "ES_AUTOHSCROLL|ES_READONLY|WS_BORDER|WS_TABSTOP"},
        {-1, "Static", "name", 13, 16, 16, 8, kLabel},
        {1021, "Edit", "", 26, 165, 27, 14, "ES_RIGHT|ES_AUTOHSCROLL|ES_READONLY|WS_BORDER|WS_TABSTOP"},
        {-1, "Static", "genre", 14, 151, 17, 8, kLabel},
        {1019, "Edit", "", 184, 77, 37, 14, kRightField},
        {-1, "Static", "track", 167, 81, 16, 8, kLabel},
        {1023, "Button", "play", 171, 12, 50, 14, kPush},
        {-1, "Button", "", 7, 33, 221, 159, kGroup},
        {1030, "ListBox", "", 59, 140, 103, 42,
         "LBS_NOTIFY|LBS_NOINTEGRALHEIGHT|LBS_DISABLENOSCROLL|LBS_USETABSTOPS|LBS_WANTKEYBOARDINPUT|WS_VSCROLL|WS_"
         "BORDER|WS_TABSTOP"},
    }};

// Shares ID 1020 with the MP3TAG dialog, but the field can be edited here and is read-only there.
// ID 1026 is the large text field here and a push button in the main dialog.
const ExpectedDialog kLyrics{
    "LYRICS",
    50,
    80,
    246,
    199,
    DIALOG_TITLE,
    {
        {1020, "Edit", "", 43, 0, 158, 14, kField},
        {-1, "Static", "file", 13, 3, 10, 8, kLabel},
        {1024, "Edit", "", 43, 19, 40, 14, kField},
        {-1, "Static", "lyrics3 size", 8, 22, 34, 8, kLabel},
        {1027, "Edit", "", 35, 40, 40, 14, kField},
        {-1, "Static", "name", 19, 43, 16, 8, kLabel},
        {1029, "Button", "次", 82, 40, 26, 14, kDefault},
        {1, "Button", "書き込み", 127, 40, 39, 14, kDefault},
        {3, "Button", "タグを外す", 168, 40, 39, 14, kDefault},
        {2, "Button", CANCEL_TEXT, 209, 40, 30, 14, kPush},
        {1026, "Edit", "", 7, 60, 232, 134,
         "ES_MULTILINE|ES_AUTOVSCROLL|ES_AUTOHSCROLL|ES_WANTRETURN|WS_VSCROLL|WS_HSCROLL|WS_BORDER|WS_TABSTOP"},
    }};

// GoogleTest finds this overload through the namespace of ExpectedDialog and prints the dialog's
// name in messages, where it would otherwise print the pointer's address.
void PrintTo(const ExpectedDialog* dialog, std::ostream* os) { *os << dialog->name; }

// The parameter is a pointer, so the tables are not copied for each case; they are namespace-scope
// constants and outlive the tests.
class DialogTemplates : public ::testing::TestWithParam<const ExpectedDialog*> {};

TEST_P(DialogTemplates, HeaderAndEveryControlMatchTheDesign) {
    const ExpectedDialog& want = *GetParam();
    const std::optional<DialogTemplate> got = LoadDialogTemplate(want.name);
    // Stops here if the template is not found, since the checks below dereference the optional.
    ASSERT_TRUE(got.has_value()) << want.name;

    EXPECT_EQ(got->name, want.name);
    EXPECT_EQ(got->x, want.x);
    EXPECT_EQ(got->y, want.y);
    EXPECT_EQ(got->width, want.width);
    EXPECT_EQ(got->height, want.height);
    // Compared as sets, so the order in which the template lists its styles does not matter.
    EXPECT_EQ(StyleSet(got->styles.begin(), got->styles.end()),
              Styles("WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|DS_SETFONT"));
    EXPECT_EQ(got->caption, want.caption);
    EXPECT_EQ(got->fontSize, 9);
    // The space between the full-width parts is an ASCII one, written as an escape to tell it from
    // an ideographic space. The escape ends at the full-width letter, which is not a hexadecimal
    // digit.
    EXPECT_EQ(got->fontName, "ＭＳ\x20Ｐゴシック");
    EXPECT_EQ(got->language, "LANG_JAPANESE, SUBLANG_DEFAULT");

    // Must be fatal: the loop indexes both lists by the expected count and would run past the end
    // of a shorter template.
    ASSERT_EQ(got->controls.size(), want.controls.size());
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
        const ExpectedControl& w = want.controls[i];
        const ControlTemplate& c = got->controls[i];
        // The index is needed next to the ID, because -1 is shared by many controls.
        SCOPED_TRACE(::testing::Message() << want.name << " control #" << i << " (ID " << w.id << ")");
        EXPECT_EQ(c.id, w.id);
        EXPECT_EQ(c.windowClass, w.windowClass);
        EXPECT_EQ(c.text, w.text);
        EXPECT_EQ(c.x, w.x);
        EXPECT_EQ(c.y, w.y);
        EXPECT_EQ(c.width, w.width);
        EXPECT_EQ(c.height, w.height);
        EXPECT_EQ(StyleSet(c.styles.begin(), c.styles.end()), Styles(w.styles));
        // The set comparison above cannot see a repeat: WS_BORDER listed twice still gives an
        // equal set, but the list is then one longer than the set.
        EXPECT_EQ(c.styles.size(), Styles(w.styles).size()) << "a style is listed twice";
    }
}

// Runs the test once per table, with the dialog's name as suffix, as in VORLIX_JP. GoogleTest
// accepts only letters, digits and underscores there, and the suffixes must differ, so a new
// dialog's name has to meet both rules.
INSTANTIATE_TEST_SUITE_P(AllFour, DialogTemplates, ::testing::Values(&kMain, &kCutByTime, &kTag, &kLyrics),
                         [](const auto& info) { return std::string(info.param->name); });

// The main dialog procedure names its template in lower case; names match
// regardless of case.
TEST(DialogTemplateNames, MatchRegardlessOfCaseAndUnknownNamesGiveNothing) {
    for (const char* name : {"vorlix_jp", "Vorlix_Jp", "cutbytime", "Mp3Tag", "lyrics"}) {
        EXPECT_TRUE(LoadDialogTemplate(name).has_value()) << name;
    }
    // Near misses show that the whole name must match: a mere beginning, a name with one more
    // character and one with a trailing space all give nothing, as does the empty name.
    for (const char* name : {"", "VORLIX", "VORLIX_JP2", "IDI_VORLIX", "LYRICS "}) {
        // The quotes make an empty name or a trailing space visible in the failure message.
        EXPECT_FALSE(LoadDialogTemplate(name).has_value()) << '"' << name << '"';
    }
}

}   // namespace
}   // namespace vorlix
