/*
 * Reads a CUE sheet into a CueSheet, or stops at the first fault. ParseCueSheet decodes the bytes
 * to UTF-8, cuts the text into lines and feeds them in order to one Parser, whose End must follow
 * the last line. The helpers work on views into the decoded text and eat words from the front of a
 * line; what is kept is copied into strings. The Parser fills the sheet as it goes, with the last
 * track in the list being the one that TITLE, PERFORMER and INDEX lines apply to.
 */
#include "format/cue_sheet.h"

#include <cstdio>
#include <string_view>

#include "text/cp932_text.h"

namespace vorlix::format {
namespace {

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

struct Text {
    std::string utf8;
    CueEncoding encoding = CueEncoding::Utf8;
    bool exact = true;
};

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (!NextUtf8Character(bytes, at)) return false;
    }
    return true;
}

// UTF-8 with every byte that begins no character read as U+FFFD.
Text ReadUtf8Replacing(std::string_view bytes) {
    Text text{{}, CueEncoding::Utf8WithBom};
    text.utf8.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t from = at;
        // A successful read moves at, so the bytes from the old position up to it are one
        // character and are copied as they stand.
        if (NextUtf8Character(bytes, at)) {
            text.utf8.append(bytes.substr(from, at - from));
            continue;
        }
        AppendUtf8(text.utf8, kReplacementCharacter);
        text.exact = false;
        ++at;
    }
    return text;
}

// The order matters: the mark settles the encoding before any check, and code page 932 is tried
// only after strict UTF-8 fails. A sheet of plain ASCII counts as Utf8.
Text Decode(std::span<const std::uint8_t> bytes) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string_view mark(reinterpret_cast<const char*>(kByteOrderMark), sizeof kByteOrderMark);
    if (all.starts_with(mark)) return ReadUtf8Replacing(all.substr(mark.size()));
    if (IsUtf8(all)) return {std::string(all), CueEncoding::Utf8};
    Utf8Reading reading = Cp932ToUtf8(all);
    return {std::move(reading.utf8), CueEncoding::Cp932, reading.exact};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next blank-separated word of rest, rest moved past it.
std::string_view NextWord(std::string_view& rest) {
    // On an exhausted line the word is empty, which callers see as an unknown keyword or a missing
    // number.
    rest = TrimBlanks(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// A value: quoted (to the next quote, or the line's end when none follows),
// or the rest of the line. rest keeps what follows a quoted value.
std::string_view NextValue(std::string_view& rest, bool& quoted) {
    rest = TrimBlanks(rest);
    quoted = !rest.empty() && rest.front() == '"';
    if (!quoted) {
        const std::string_view value = rest;
        rest = {};
        return value;
    }
    rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    // Without a closing quote, close is npos and substr takes everything left. With one, "My Song"
    // WAVE yields My Song and leaves WAVE, with its blank, in rest.
    const std::string_view value = rest.substr(0, close);
    rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    return value;
}

std::string Value(std::string_view rest) {
    bool quoted = false;
    return std::string(NextValue(rest, quoted));
}

// Only word is folded to upper case, so keyword has to be given in capitals.
bool SameKeyword(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        if (c != keyword[i]) return false;
    }
    return true;
}

// Decimal digits only, of at most maxDigits digits (so that no value overflows).
std::optional<std::uint64_t> Number(std::string_view digits, std::size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// mm:ss:ff in 75ths of a second; the minutes may run past 99 (a long file).
std::optional<std::uint64_t> CueTime(std::string_view text) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // Nine digits of minutes, times 60 and 75, stay far within 64 bits.
    const auto minutes = Number(text.substr(0, first), 9);
    const auto seconds = Number(text.substr(first + 1, second - first - 1), 2);
    const auto frames = Number(text.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= kCueFramesPerSecond) return std::nullopt;
    // 01:02:03 is (60 + 2) * 75 + 3 = 4653.
    return (*minutes * 60 + *seconds) * kCueFramesPerSecond + *frames;
}

// The reverse of CueTime for messages: 4653 gives 01:02:03.
std::string TimeText(std::uint64_t cueFrames) {
    const std::uint64_t seconds = cueFrames / kCueFramesPerSecond;
    char text[40];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(cueFrames % kCueFramesPerSecond));
    return text;
}

// Keeps what must be remembered between lines: the line count, where FILE was, and whether the
// open track has its INDEX 01. A track is open from its TRACK line until the next one or End, and
// its completeness is checked at that point. After an error no further line should be fed.
class Parser {
public:
    explicit Parser(CueSheet& sheet) : sheet_(sheet) {}

    std::optional<CueError> Line(std::string_view line) {
        // Counted before anything is looked at, so blank and ignored lines count too and messages
        // match the sheet.
        ++line_;
        std::string_view rest = line;
        const std::string_view keyword = NextWord(rest);
        if (SameKeyword(keyword, "TITLE")) {
            (InTrack() ? sheet_.tracks.back().title : sheet_.title) = Value(rest);
        } else if (SameKeyword(keyword, "PERFORMER")) {
            (InTrack() ? sheet_.tracks.back().performer : sheet_.performer) = Value(rest);
        } else if (SameKeyword(keyword, "REM")) {
            Remark(rest);
        } else if (SameKeyword(keyword, "FILE")) {
            return File(rest);
        } else if (SameKeyword(keyword, "TRACK")) {
            return Track(rest);
        } else if (SameKeyword(keyword, "INDEX")) {
            return Index(rest);
        }
        return std::nullopt;
    }

    std::optional<CueError> End() {
        if (sheet_.tracks.empty()) return CueError{0, "the sheet has no TRACK"};
        return TrackComplete();
    }

private:
    bool InTrack() const { return !sheet_.tracks.empty(); }
    CueError Error(std::string message) const { return {line_, std::move(message)}; }

    void Remark(std::string_view rest) {
        const std::string_view name = NextWord(rest);
        if (SameKeyword(name, "DATE")) sheet_.date = Value(rest);
        if (SameKeyword(name, "GENRE")) sheet_.genre = Value(rest);
    }

    std::optional<CueError> File(std::string_view rest) {
        // Lines count from 1, so 0 stands for no FILE line yet.
        if (fileLine_ != 0) {
            return Error("a second FILE line (the first is on line " + std::to_string(fileLine_) +
                         "): a sheet of more than one audio file cannot be split from one file");
        }
        fileLine_ = line_;
        bool quoted = false;
        std::string_view name = NextValue(rest, quoted);
        // An unquoted value took the whole line, type included. my song.wav WAVE is split at its
        // last blank into my song.wav and WAVE; a single word is all name and leaves the type
        // empty.
        if (!quoted) {
            // FILE name with spaces.wav WAVE: the type is the last word.
            const std::size_t blank = name.find_last_of(" \t");
            rest = blank == std::string_view::npos ? std::string_view{} : name.substr(blank + 1);
            name = TrimBlanks(blank == std::string_view::npos ? name : name.substr(0, blank));
        }
        sheet_.file = std::string(name);
        sheet_.fileType = std::string(NextWord(rest));
        return std::nullopt;
    }

    std::optional<CueError> TrackComplete() const {
        if (!InTrack() || haveIndex01_) return std::nullopt;
        const CueTrack& track = sheet_.tracks.back();
        // Gives the track's own line, as the lack is noticed only later, at the next TRACK or the
        // end.
        return CueError{track.line, "TRACK " + std::to_string(track.number) + " has no INDEX 01"};
    }

    std::optional<CueError> Track(std::string_view rest) {
        // Must come before the new track is added, which would make it the last one and clear
        // haveIndex01_.
        if (auto incomplete = TrackComplete()) return incomplete;
        // Nine digits at most, so the value fits the 32-bit number below.
        const auto number = Number(NextWord(rest), 9);
        if (!number) return Error("TRACK without a track number");
        // Gaps are allowed: 1 then 5 passes, 5 then 5 does not.
        if (InTrack() && *number <= sheet_.tracks.back().number) {
            return Error("TRACK " + std::to_string(*number) + " after TRACK " +
                         std::to_string(sheet_.tracks.back().number) + ": track numbers must increase");
        }
        CueTrack track;
        track.number = static_cast<std::uint32_t>(*number);
        track.line = line_;
        sheet_.tracks.push_back(std::move(track));
        haveIndex01_ = false;
        return std::nullopt;
    }

    std::optional<CueError> Index(std::string_view rest) {
        if (!InTrack()) return Error("INDEX before the first TRACK");
        const std::string_view numberText = NextWord(rest);
        const std::string_view timeText = NextWord(rest);
        const auto number = Number(numberText, 2);
        if (!number) return Error("INDEX without an index number 00-99");
        const auto time = CueTime(timeText);
        if (!time) {
            std::string message = "\"";
            message.append(timeText).append("\" is not a time mm:ss:ff (seconds below 60, frames below 75)");
            return Error(std::move(message));
        }
        // Tested after the time, so an INDEX 00 with a malformed time still refuses the sheet
        // although its value is not used.
        if (*number != 1) return std::nullopt;
        CueTrack& track = sheet_.tracks.back();
        if (haveIndex01_) return Error("a second INDEX 01 in TRACK " + std::to_string(track.number));
        const std::size_t count = sheet_.tracks.size();
        if (count > 1) {
            // The track before is sure to have its INDEX 01, since Track refuses to open a new one
            // otherwise. The comparison uses index01, not start, which is 0 for the first track
            // whatever was written.
            const CueTrack& before = sheet_.tracks[count - 2];
            if (*time <= before.index01) {
                return Error("INDEX 01 " + TimeText(*time) + " of TRACK " + std::to_string(track.number) +
                             " is not after " + TimeText(before.index01) + ", that of TRACK " +
                             std::to_string(before.number));
            }
        }
        track.index01 = *time;
        // Audio before the first INDEX 01 goes with track 1, so that none is lost.
        track.start = count == 1 ? 0 : *time;
        haveIndex01_ = true;
        return std::nullopt;
    }

    // Filled in place and not owned; it must outlive the parser.
    CueSheet& sheet_;
    std::uint32_t line_ = 0;
    std::uint32_t fileLine_ = 0;
    // Belongs to the last track and means nothing while there is none.
    bool haveIndex01_ = false;
};

}   // namespace

std::string CueError::Text() const {
    return line == 0 ? message : "line " + std::to_string(line) + ": " + message;
}

CueReading ParseCueSheet(std::span<const std::uint8_t> bytes) {
    CueReading reading;
    // The lines below are views into this text, so it has to stay alive and unchanged until
    // parsing ends.
    const Text text = Decode(bytes);
    reading.sheet.encoding = text.encoding;
    reading.sheet.exactText = text.exact;
    Parser parser(reading.sheet);
    std::string_view rest = text.utf8;
    // A line end at the very end of the text starts no further line, while an empty line in
    // between is passed on and counted.
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // Steps over the line end, or to the end of the text when the last line has none.
        std::size_t next = end == std::string_view::npos ? rest.size() : end + 1;
        // CR LF is one line end.
        if (end != std::string_view::npos && rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
        rest.remove_prefix(next);
        if (auto error = parser.Line(line)) {
            // The sheet goes back as far as it was filled; error is what tells the caller not to
            // use it.
            reading.error = std::move(error);
            return reading;
        }
    }
    reading.error = parser.End();
    return reading;
}

}   // namespace vorlix::format
