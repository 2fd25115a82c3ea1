// LoadInputList on a list file made of the input, compared with a reading of
// the same bytes by the list file's rules (code page 932, or UTF-8 after a
// byte order mark); then SaveInputList and a second load must give the same list.
#include <cstring>
#include <string>
#include <vector>

#include "job/input_list.h"
#include "text/cp932_text.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

namespace {

// Text mode: a CR LF pair reads as one line feed.
std::string AsText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

// Up to 40 lines of at most 259 characters; the first empty one ends the list;
// one character after each line is skipped.
std::vector<std::string> ReferenceList(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t position = 0;
    while (entries.size() < static_cast<std::size_t>(kMaxInputFiles)) {
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && end - position < PathBuffer::kMaxLength) ++end;
        if (end == position) break;
        entries.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    return entries;
}

// A code page 932 line as its UTF-8 name, cut between characters to what a
// path buffer holds.
std::string Utf8Name(const std::string& line) {
    std::string name = Cp932ToUtf8(line).utf8;
    if (name.size() <= PathBuffer::kMaxLength) return name;
    std::size_t length = PathBuffer::kMaxLength;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return name.substr(0, length);
}

// The records the list file is read into, fresh for each input.
InputList inputList;
JobSettings jobSettings;

std::vector<std::string> LoadedList() {
    std::vector<std::string> entries;
    for (int i = 0; i < inputList.count; ++i) entries.emplace_back(inputList.entries[i].c_str());
    return entries;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::string listPath = ScratchFile("vorlix.ini");
    WriteWholeFile(listPath, input);
    PathBuffer path;
    FUZZ_CHECK(path.Assign(listPath));

    inputList = InputList{};
    jobSettings = JobSettings{};
    LoadInputList(path, inputList, jobSettings);
    FUZZ_CHECK(std::strcmp(jobSettings.pieceExtension, "mp3") == 0);
    FUZZ_CHECK(jobSettings.cutSize == 1000000);
    FUZZ_CHECK(std::strcmp(jobSettings.outputPath.c_str(), "vorlix.mp3") == 0);
    FUZZ_CHECK(inputList.count >= 0 && inputList.count <= kMaxInputFiles);
    for (const PathBuffer& entry : inputList.entries) {
        FUZZ_CHECK(std::memchr(entry.text, '\0', sizeof entry.text) != nullptr);
    }

    // A NUL byte inside a line ends that entry's text where it stands.
    std::string text = AsText(input);
    const bool utf8 = text.starts_with("\xEF\xBB\xBF");
    if (utf8) text.erase(0, 3);
    std::vector<std::string> expected = ReferenceList(text);
    for (std::string& entry : expected) entry = (utf8 ? entry : Utf8Name(entry)).c_str();
    FUZZ_CHECK(LoadedList() == expected);

    // Written back and read again: the same entries, up to the first empty one
    // (which the writer never writes).
    const std::string savedPath = ScratchFile("saved.ini");
    PathBuffer saved;
    FUZZ_CHECK(saved.Assign(savedPath));
    SaveInputList(saved, inputList, inputList.count);
    std::vector<std::string> kept = LoadedList();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].empty()) {
            kept.resize(i);
            break;
        }
    }
    inputList = InputList{};
    LoadInputList(saved, inputList, jobSettings);
    FUZZ_CHECK(LoadedList() == kept);
    return 0;
}
