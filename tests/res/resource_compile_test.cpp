// The resource script as the resource compiler sees it: compiled to a binary
// .res file, every dialog must carry the same numbers, styles and texts that
// the template reader gives (so the Windows program and the headless tests lay
// out the same dialogs), in Japanese, and the icon must be one 32x32 image in
// 16 colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "res/dialog_template.h"
#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;

// Runs a MinGW-w64 windres on the script, walks the entries of the resulting .res bytes and
// compares them field by field with what LoadDialogTemplate returns. The CompiledResources fixture
// does the compiling and leaves the bytes and a list of offsets into them; each test then opens a
// Reader on one resource's data. Each read moves the Reader on, so the order of calls in a test is
// the binary layout itself, and a field that is not compared must still be read. The IconFile
// tests use the same Reader on the committed .ico and need no resource compiler.
const std::string kSourceDir = VORLIX_SOURCE_DIR;

// The Windows values of the style names the script uses.
const std::map<std::string, std::uint32_t> kStyleValues = {
    {"WS_POPUP", 0x80000000u},
    {"WS_CHILD", 0x40000000u},
    {"WS_VISIBLE", 0x10000000u},
    {"WS_DISABLED", 0x08000000u},
    {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u},
    {"WS_VSCROLL", 0x00200000u},
    {"WS_HSCROLL", 0x00100000u},
    {"WS_SYSMENU", 0x00080000u},
    {"WS_GROUP", 0x00020000u},
    {"WS_TABSTOP", 0x00010000u},
    {"DS_MODALFRAME", 0x80u},
    {"DS_SETFONT", 0x40u},
    {"BS_PUSHBUTTON", 0x0u},
    {"BS_DEFPUSHBUTTON", 0x1u},
    {"BS_AUTOCHECKBOX", 0x3u},
    {"BS_GROUPBOX", 0x7u},
    {"BS_LEFTTEXT", 0x20u},
    {"ES_RIGHT", 0x2u},
    {"ES_MULTILINE", 0x4u},
    {"ES_AUTOVSCROLL", 0x40u},
    {"ES_AUTOHSCROLL", 0x80u},
    {"ES_READONLY", 0x800u},
    {"ES_WANTRETURN", 0x1000u},
    {"SS_LEFT", 0x0u},
    {"LBS_NOTIFY", 0x1u},
    {"LBS_USETABSTOPS", 0x80u},
    {"LBS_NOINTEGRALHEIGHT", 0x100u},
    {"LBS_WANTKEYBOARDINPUT", 0x400u},
    {"LBS_DISABLENOSCROLL", 0x1000u},
};

// ORs the values of the names together: WS_POPUP with DS_SETFONT gives 0x80000040, and an empty
// list gives 0.
std::optional<std::uint32_t> StyleValue(const std::vector<std::string>& names) {
    std::uint32_t value = 0;
    for (const std::string& name : names) {
        const auto found = kStyleValues.find(name);
        // An unknown name gives no value instead of a partial one. An empty optional equals no
        // number, so the comparison in the test fails until the name is added to kStyleValues.
        if (found == kStyleValues.end()) return std::nullopt;
        value |= found->second;
    }
    return value;
}

// Converts the UTF-16 of the .res file for comparison with the reader's byte strings. U+3042, for
// example, takes the three-byte branch and becomes E3 81 82.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // A surrogate pair is one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The ++i consumes the second half, and the bound on i + 1 keeps a high surrogate at the
        // very end from reading past the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Little-endian reader over a byte block; a read past the end marks it bad.
class Reader {
public:
    // Begin and end are offsets into the whole block, end exclusive. The block is held by
    // reference and must outlive the reader.
    Reader(const Bytes& bytes, std::size_t begin, std::size_t end) : bytes_(bytes), pos_(begin), end_(end) {}
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    // Padding is counted from base, not from the start of the block: with base 32, position 59
    // moves to 60. The step itself does not check the end; the next read does.
    void Align4(std::size_t base) {
        while ((pos_ - base) % 4 != 0) ++pos_;
    }
    // Low byte first: 34 12 gives 0x1234. A failed read returns 0 and the reads after it fail too,
    // so a caller can read a run of fields and check ok() once.
    std::uint16_t U16() {
        if (pos_ + 2 > end_) return Bad();
        const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    // The low half is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated.
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }
    // Coordinates are signed 16-bit values: 0xFFFD is -3.
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
    std::uint8_t U8() {
        if (pos_ + 1 > end_) return Bad();
        return bytes_[pos_++];
    }
    // Reads up to and including the zero unit, which is not part of the result. A missing
    // terminator also ends the loop, since the failed read gives 0.
    std::u16string String() {
        std::u16string s;
        while (ok_) {
            const char16_t c = U16();
            if (c == 0) break;
            s += c;
        }
        return s;
    }
    // A name or ordinal: 0xFFFF and a number, or a string.
    std::u16string NameOrOrdinal(int& ordinal) {
        // Reset on each call, so -1 afterwards means that a string was read, even if the caller
        // reuses the variable.
        ordinal = -1;
        // Only looks at the two bytes, so that a string keeps its first unit. FF FF 05 00 gives
        // ordinal 5 and an empty string.
        if (pos_ + 2 <= end_ && bytes_[pos_] == 0xFF && bytes_[pos_ + 1] == 0xFF) {
            U16();
            ordinal = U16();
            return {};
        }
        return String();
    }

private:
    // Moving to the end makes later reads fail as well, so nothing is picked up from the middle of
    // a field after an error.
    std::uint16_t Bad() {
        ok_ = false;
        pos_ = end_;
        return 0;
    }
    const Bytes& bytes_;
    std::size_t pos_;
    std::size_t end_;
    bool ok_ = true;
};

// One entry of the .res file. The type and the name are each either a number or a string; the
// number stays -1 when the string is used. The data range is in file offsets, end exclusive.
struct Resource {
    int type = -1;
    std::u16string typeName;
    int nameId = -1;
    std::u16string name;
    std::uint16_t language = 0;
    std::size_t dataBegin = 0, dataEnd = 0;
};

// Each entry is a header, its data and padding to four bytes. A malformed entry discards the whole
// list, not just itself, so that the fixture's check for an empty list catches it.
std::vector<Resource> ReadResources(const Bytes& file) {
    std::vector<Resource> out;
    std::size_t pos = 0;
    while (pos + 8 <= file.size()) {
        Reader r(file, pos, file.size());
        const std::uint32_t dataSize = r.U32();
        const std::uint32_t headerSize = r.U32();
        Resource res;
        res.typeName = r.NameOrOrdinal(res.type);
        res.name = r.NameOrOrdinal(res.nameId);
        // Names are made of two-byte units and can end off a four-byte boundary: 8 bytes of sizes,
        // a 4-byte type ordinal and the name "AB" with its zero end at 18, and the next field
        // starts at 20.
        r.Align4(pos);
        r.U32();   // data version
        r.U16();   // memory flags
        res.language = r.U16();
        // 32 is the header size when both names are ordinals: 8 bytes of sizes, 4 + 4 for the
        // names and 16 of fixed fields. The lower limit also makes pos advance on each round, so
        // the loop ends.
        if (!r.ok() || headerSize < 32) return {};
        // Counted from headerSize and not from the reader's position, because the last header
        // fields are left unread.
        res.dataBegin = pos + headerSize;
        res.dataEnd = res.dataBegin + dataSize;
        if (res.dataEnd > file.size()) return {};
        if (dataSize > 0) out.push_back(res);
        // Rounds up to a multiple of four: 101 becomes 104 and 104 stays. The mask is built as a
        // size_t so that the high bits of the offset survive.
        pos = (res.dataEnd + 3) & ~std::size_t{3};
    }
    return out;
}

// Changes ASCII letters only, which is enough to compare window class names without regard to
// case.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Windows' numbers for its predefined resource types. An icon is stored as a group that lists its
// images plus one separate resource for each image.
constexpr int kRtIcon = 3;
constexpr int kRtDialog = 5;
constexpr int kRtGroupIcon = 14;
constexpr std::uint16_t kJapanese = 0x0411;   // LANG_JAPANESE, SUBLANG_DEFAULT

// Compiles the script afresh for each test, in a directory of its own. The entries in resources_
// are offsets into file_, so the two belong together.
class CompiledResources : public ::testing::Test {
protected:
    void SetUp() override {
        std::string windres;
        for (const char* tool : {"x86_64-w64-mingw32-windres", "i686-w64-mingw32-windres"}) {
            if (testing::HaveCommand(tool)) {
                windres = tool;
                break;
            }
        }
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on a non-empty list.
        if (windres.empty()) GTEST_SKIP() << "no MinGW-w64 resource compiler installed";
        const std::string out = dir_.File("vorlix.res");
        // Code page 65001 makes windres read the script as UTF-8, and -O res asks for the .res
        // format instead of an object file.
        const std::string command = windres + " -c 65001 -I '" + kSourceDir + "/res' '" + kSourceDir +
                                    "/res/vorlix.rc' -O res -o '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        file_ = testing::ReadFileBytes(out);
        resources_ = ReadResources(file_);
        ASSERT_FALSE(resources_.empty());
    }

    testing::TempDir dir_;
    Bytes file_;
    std::vector<Resource> resources_;
};

TEST_F(CompiledResources, EveryDialogMatchesTheReaderAndIsJapanese) {
    int dialogs = 0;
    for (const Resource& res : resources_) {
        if (res.type != kRtDialog) continue;
        ++dialogs;
        const std::string name = Utf8(res.name);
        SCOPED_TRACE(name);
        EXPECT_EQ(res.language, kJapanese);
        const std::optional<DialogTemplate> want = LoadDialogTemplate(name);
        ASSERT_TRUE(want.has_value());

        Reader r(file_, res.dataBegin, res.dataEnd);
        EXPECT_EQ(r.U16(), 1);        // extended template version
        EXPECT_EQ(r.U16(), 0xFFFF);   // extended template signature
        r.U32();                      // help ID
        EXPECT_EQ(r.U32(), 0u);       // extended styles
        EXPECT_EQ(r.U32(), StyleValue(want->styles));
        // The count stands before the coordinates in the layout but is compared only after the
        // font fields, just before the controls are read.
        const std::uint16_t count = r.U16();
        EXPECT_EQ(r.S16(), want->x);
        EXPECT_EQ(r.S16(), want->y);
        EXPECT_EQ(r.S16(), want->width);
        EXPECT_EQ(r.S16(), want->height);
        int ordinal = 0;
        EXPECT_TRUE(r.NameOrOrdinal(ordinal).empty());   // no menu
        EXPECT_TRUE(r.NameOrOrdinal(ordinal).empty());   // the standard dialog class
        EXPECT_EQ(Utf8(r.String()), want->caption);
        EXPECT_EQ(r.U16(), want->fontSize);
        // The next three fields are not compared, but skipping their reads would shift the font
        // name.
        r.U16();   // weight
        r.U8();    // italic
        r.U8();    // character set
        EXPECT_EQ(Utf8(r.String()), want->fontName);
        ASSERT_TRUE(r.ok());

        // The loop reads one binary item for each expected control, so it makes sense only if the
        // counts agree.
        ASSERT_EQ(count, want->controls.size());
        // Numbers that stand for the standard window classes in a template. Any other number makes
        // at() throw, which fails the test.
        const std::map<int, std::string> classes = {
            {0x80, "BUTTON"}, {0x81, "EDIT"}, {0x82, "STATIC"}, {0x83, "LISTBOX"}};
        for (const ControlTemplate& c : want->controls) {
            SCOPED_TRACE(::testing::Message() << "control " << c.id << " \"" << c.text << '"');
            // Each control starts on a four-byte boundary, counted from the start of the template.
            r.Align4(res.dataBegin);
            r.U32();   // help ID
            EXPECT_EQ(r.U32(), 0u);
            std::vector<std::string> styles = c.styles;
            // The resource compiler adds these two to a CONTROL statement, while the reader lists
            // just the written styles. BS_PUSHBUTTON with WS_TABSTOP is therefore expected as
            // 0x50010000.
            styles.insert(styles.end(), {"WS_CHILD", "WS_VISIBLE"});
            EXPECT_EQ(r.U32(), StyleValue(styles));
            EXPECT_EQ(r.S16(), c.x);
            EXPECT_EQ(r.S16(), c.y);
            EXPECT_EQ(r.S16(), c.width);
            EXPECT_EQ(r.S16(), c.height);
            // The ID has 32 bits here; -1 is stored as 0xFFFFFFFF and needs the signed cast to
            // compare equal.
            EXPECT_EQ(static_cast<std::int32_t>(r.U32()), c.id);
            int classOrdinal = -1;
            const std::u16string className = r.NameOrOrdinal(classOrdinal);
            const std::string gotClass = classOrdinal >= 0 ? classes.at(classOrdinal) : Upper(Utf8(className));
            EXPECT_EQ(gotClass, Upper(c.windowClass));
            int textOrdinal = -1;
            EXPECT_EQ(Utf8(r.NameOrOrdinal(textOrdinal)), c.text);
            EXPECT_EQ(textOrdinal, -1);
            // A byte count of creation data follows the text. The bytes are read past so that the
            // next control is found.
            const std::uint16_t extra = r.U16();
            for (std::uint16_t k = 0; k < extra; ++k) r.U8();
            ASSERT_TRUE(r.ok());
        }
    }
    EXPECT_EQ(dialogs, 4);
}

TEST_F(CompiledResources, IconResource102IsOne32By32ImageIn16Colours) {
    const Resource* group = nullptr;
    int images = 0;
    for (const Resource& res : resources_) {
        // The pointer stays valid because the list does not change during the test.
        if (res.type == kRtGroupIcon) group = &res;
        if (res.type == kRtIcon) ++images;
    }
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->nameId, 102);
    EXPECT_EQ(group->language, kJapanese);
    EXPECT_EQ(images, 1);
    Reader r(file_, group->dataBegin, group->dataEnd);
    EXPECT_EQ(r.U16(), 0);
    EXPECT_EQ(r.U16(), 1);   // icon
    EXPECT_EQ(r.U16(), 1);   // one image
    EXPECT_EQ(r.U8(), 32);
    EXPECT_EQ(r.U8(), 32);
    EXPECT_EQ(r.U8(), 16);
    r.U8();
    EXPECT_EQ(r.U16(), 1);   // planes
    EXPECT_EQ(r.U16(), 4);   // bits per pixel
    EXPECT_TRUE(r.ok());
}

// The committed icon file: an ICO container with one 4-bit 32x32 BMP image,
// its 16-colour palette, the colour rows and the transparency mask.
TEST(IconFile, IsOne32By32ImageIn16ColoursWithItsMask) {
    const Bytes ico = testing::ReadFileBytes(kSourceDir + "/res/vorlix.ico");
    // 6 bytes of file header and 16 for the single directory entry, which is also why the image
    // must start at offset 22.
    ASSERT_GE(ico.size(), 22u);
    Reader r(ico, 0, ico.size());
    EXPECT_EQ(r.U16(), 0);
    EXPECT_EQ(r.U16(), 1);
    ASSERT_EQ(r.U16(), 1);
    EXPECT_EQ(r.U8(), 32);
    EXPECT_EQ(r.U8(), 32);
    EXPECT_EQ(r.U8(), 16);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.U16(), 1);
    EXPECT_EQ(r.U16(), 4);
    const std::uint32_t size = r.U32();
    const std::uint32_t offset = r.U32();
    ASSERT_EQ(offset, 22u);
    // 64 bytes of palette, 512 of colour rows (two pixels a byte) and 128 of mask (eight pixels a
    // byte). With the 40-byte header the image has 744 bytes and the file 766.
    const std::uint32_t palette = 16 * 4, colourRows = 32 * 16, maskRows = 32 * 4;
    ASSERT_EQ(size, 40 + palette + colourRows + maskRows);
    ASSERT_EQ(ico.size(), offset + size);

    Reader bmp(ico, offset, ico.size());
    EXPECT_EQ(bmp.U32(), 40u);
    EXPECT_EQ(bmp.U32(), 32u);
    EXPECT_EQ(bmp.U32(), 64u);   // colour rows and mask rows together
    EXPECT_EQ(bmp.U16(), 1);
    EXPECT_EQ(bmp.U16(), 4);
    EXPECT_EQ(bmp.U32(), 0u);   // uncompressed

    // A drawing, not a blank: several colours, and a mask that keeps the
    // corners clear but the centre opaque.
    std::set<int> colours;
    for (std::uint32_t i = 0; i < colourRows; ++i) {
        // Each byte holds two palette indexes, one in each half.
        const std::uint8_t b = ico[offset + 40 + palette + i];
        colours.insert(b >> 4);
        colours.insert(b & 0xF);
    }
    EXPECT_GE(colours.size(), 5u);
    const std::size_t mask = offset + 40 + palette + colourRows;
    const auto maskBit = [&](int x, int y) {   // rows run bottom-up, 4 bytes each
        // Pixel (16, 16) is in stored row 15, so byte 15 * 4 + 2 = 62 of the mask, top bit. A set
        // bit means transparent.
        return (ico[mask + (31 - y) * 4 + x / 8] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(maskBit(0, 0), 1);
    EXPECT_EQ(maskBit(31, 31), 1);
    EXPECT_EQ(maskBit(16, 16), 0);
}

// The committed icon is the generator's output.
TEST(IconFile, IsWhatTheGeneratorDraws) {
    if (!testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
    testing::TempDir dir;
    const std::string out = dir.File("icon.ico");
    const std::string command = "python3 '" + kSourceDir + "/scripts/make-icon.py' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Compared byte for byte, so a change to the script's drawing must be committed together with
    // a newly made icon.
    EXPECT_EQ(testing::ReadFileBytes(out), testing::ReadFileBytes(kSourceDir + "/res/vorlix.ico"));
}

}   // namespace
}   // namespace vorlix
