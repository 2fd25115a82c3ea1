#include "job/input_list.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/byte_stream.h"
#include "base/code_page.h"
#include "base/native_file.h"
#include "base/new_file.h"
#include "text/cp932_text.h"

namespace vorlix {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A name's code page 932 form, exactly (names are never mapped), or nothing.
std::optional<std::string> Cp932Form(std::string_view name) {
    Cp932Encoding encoded = Utf8ToCp932(name);
    if (!encoded.Ok()) return std::nullopt;
    return std::move(encoded.bytes);
}

// The name's UTF-16 units; bytes that are not UTF-8 count as U+FFFD each.
std::u16string Utf16Units(std::string_view name) {
    std::u16string units;
    for (std::size_t at = 0; at < name.size();) {
        const auto character = NextUtf8Character(name, at);
        if (!character) ++at;
        const char32_t c = character.value_or(kReplacementCharacter);
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

// The names' code page 932 forms in plain byte-wise string order (unsigned
// bytes, the shorter text first when it begins the other), which is the order
// the list has always had; a name without such a form after every name with
// one, and among themselves by their UTF-16 texts, as the system orders them.
bool Greater(const PathBuffer& a, const PathBuffer& b) {
    const auto formA = Cp932Form(a.view());
    const auto formB = Cp932Form(b.view());
    if (formA && formB) return std::strcmp(formA->c_str(), formB->c_str()) > 0;
    if (formA || formB) return formB.has_value();
    return Utf16Units(a.view()) > Utf16Units(b.view());
}

// The list file is code page 932, or UTF-8 when it begins with a byte order
// mark, which is then passed; a file of code page 932 is read from its start.
bool SkipUtf8Bom(ByteStream& file) {
    std::uint8_t start[3] = {};
    if (file.ReadBlock(start) == kUtf8Bom.size() && std::memcmp(start, kUtf8Bom.data(), kUtf8Bom.size()) == 0) {
        return true;
    }
    // A short file only met its end; a failed read leaves the stream failed,
    // and the list empty, as for any unreadable list file.
    if (file.IoError()) return false;
    file.ClearState();
    file.Seek(0, SeekOrigin::Start);
    return false;
}

// A line of the list file as a name: UTF-8 as it is, code page 932 taken to
// UTF-8 (a code of no character as U+FFFD). The UTF-8 form of a code page 932
// line of a whole name fits the buffer; a longer line is cut between characters.
void StoreLine(PathBuffer& entry, std::string_view line, bool utf8) {
    const std::string name = utf8 ? std::string(line) : Cp932ToUtf8(line).utf8;
    if (entry.Assign(name)) return;
    std::size_t length = PathBuffer::kMaxLength;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    entry.Assign(std::string_view(name).substr(0, length));
}

void OrderPair(InputList& list, int a, int b) {
    if (!Greater(list.entries[a], list.entries[b])) return;
    PathBuffer swap = list.entries[a];
    list.entries[a] = list.entries[b];
    list.entries[b] = swap;
}

void Pass(InputList& list, int from, int last) {
    for (int j = from; j < last; ++j) OrderPair(list, j, j + 1);
}

// The UTF-8 bytes of text whose code page 932 form fits limit bytes, cut
// between characters; the UTF-8 form is counted for a text without one.
std::size_t ExtensionLength(std::string_view text, std::size_t limit) {
    if (!Utf8ToCp932(text).Ok()) return WholeCharacterLength(text, limit);
    std::size_t at = 0;
    std::size_t counted = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const auto character = NextUtf8Character(text, next);
        const auto code = character ? Cp932Code(*character) : std::nullopt;
        const std::size_t width = code && *code > 0xFF ? 2 : 1;
        if (counted + width > limit) break;
        counted += width;
        at = next;
    }
    return at;
}

}   // namespace

void SetPieceExtension(JobSettings& settings, std::string_view text) {
    const std::size_t n = ExtensionLength(text, JobSettings::kExtensionLimit);
    std::memcpy(settings.pieceExtension, text.data(), n);
    settings.pieceExtension[n] = '\0';
}

void LoadInputList(const PathBuffer& listFilePath, InputList& list, JobSettings& settings) {
    SetPieceExtension(settings, "mp3");
    settings.cutSize = 1000000;
    settings.outputPath.Assign("vorlix.mp3");

    ByteStream file(listFilePath.c_str(), StreamMode::ReadText);
    const bool utf8 = SkipUtf8Bom(file);
    for (int i = 0; i < kMaxInputFiles; ++i) {
        // At most a path buffer's length in bytes, which a whole name always
        // fits in; a longer line goes on as the next entry after the one
        // character that the skip below drops.
        char line[PathBuffer::kSize];
        const std::size_t n = file.ReadLine(std::span<char>(line, sizeof line));
        if (n == 0) break;
        StoreLine(list.entries[i], std::string_view(line, n), utf8);
        list.count = i + 1;
        file.SkipChar();
    }
}

void SaveInputList(const PathBuffer& listFilePath, const InputList& list, int count, FileAccess access) {
    // Something that is not a file under the list file's name (a folder, a
    // device) is not replaced by a list.
    const FileKind kind = KindOfPath(listFilePath.c_str());
    if (kind == FileKind::Folder || kind == FileKind::Other) return;
    // The new list takes the name only when all of it is on the disk, so a
    // full disk or a failed write leaves the old list as it was.
    // Code page 932, as the list has always been written, when every name
    // has an exact form there; otherwise UTF-8, marked by a byte order mark.
    std::string lines;
    bool utf8 = false;
    for (int i = 0; i < count && i < kMaxInputFiles && !list.entries[i].empty(); ++i) {
        const auto form = Cp932Form(list.entries[i].view());
        if (!form) utf8 = true;
        lines += form.value_or("") + "\r\n";
    }
    if (utf8) {
        lines = std::string(kUtf8Bom);
        for (int i = 0; i < count && i < kMaxInputFiles && !list.entries[i].empty(); ++i) {
            lines += std::string(list.entries[i].view()) + "\r\n";
        }
    }
    NewFile file(std::string(listFilePath.view()), access);
    if (!file.IsOpen()) return;
    // A failed write ends here: the temporary file goes with `file`.
    if (!file.Stream().WriteText(lines)) return;
    file.Commit(CommitMode::Replace);
}

void SortInputList(InputList& list, int first, int last) {
    if (first < 0 || last >= kMaxInputFiles) return;
    if (first >= last) return;
    if (first + 1 == last) {
        OrderPair(list, first, last);
        return;
    }
    SortInputList(list, first + 1, last);
    Pass(list, first, last);
}

}   // namespace vorlix
