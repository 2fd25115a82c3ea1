// ParseCueSheet on any bytes. A sheet it takes has tracks whose numbers and
// INDEX 01 times increase strictly, the first starting at 0 and every other
// at its INDEX 01, and texts that are UTF-8 whatever the bytes were; a sheet
// it refuses names a line the sheet has (or none).
#include <algorithm>
#include <string>
#include <string_view>

#include "format/cue_sheet.h"
#include "fuzz/fuzz_support.h"
#include "text/cp932_text.h"

using namespace vorlix;
using namespace vorlix::format;

namespace {

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!NextUtf8Character(text, at)) return false;
    }
    return true;
}

// Lines as the parser counts them: LF, CR LF and CR each end one.
std::uint32_t LineCount(std::span<const std::uint8_t> bytes) {
    std::uint32_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            ++lines;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        }
    }
    return bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r' ? lines : lines + 1;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const CueReading reading = ParseCueSheet(bytes);
    if (reading.error) {
        FUZZ_CHECK(!reading.error->message.empty());
        // Code page 932 bytes never hold a line end inside a character, so the lines are the bytes' own.
        FUZZ_CHECK(reading.error->line <= LineCount(bytes));
        FUZZ_CHECK(reading.error->Text().ends_with(reading.error->message));
        return 0;
    }
    const CueSheet& sheet = reading.sheet;
    FUZZ_CHECK(!sheet.tracks.empty());
    FUZZ_CHECK(sheet.tracks.front().start == 0);
    for (const std::string* text : {&sheet.title, &sheet.performer, &sheet.date, &sheet.genre, &sheet.file}) {
        FUZZ_CHECK(IsUtf8(*text));
    }
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueTrack& track = sheet.tracks[i];
        FUZZ_CHECK(IsUtf8(track.title) && IsUtf8(track.performer));
        FUZZ_CHECK(track.line >= 1 && track.line <= LineCount(bytes));
        if (i == 0) continue;
        const CueTrack& before = sheet.tracks[i - 1];
        FUZZ_CHECK(track.number > before.number);
        FUZZ_CHECK(track.index01 > before.index01);
        FUZZ_CHECK(track.start == track.index01);
        FUZZ_CHECK(track.line > before.line);
    }
    // Bytes that are UTF-8 without a mark are read as such.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (!all.starts_with("\xEF\xBB\xBF") && IsUtf8(all)) FUZZ_CHECK(sheet.encoding == CueEncoding::Utf8 && sheet.exactText);
    return 0;
}
