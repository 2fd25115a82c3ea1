// A CUE sheet: the tracks of one audio file, each with its title, performer
// and start, and the album's title, performer, date and genre.
//
// The sheet's bytes are read as UTF-8 when they are UTF-8 (a byte order mark
// at the start is dropped) and as code page 932 otherwise, the encoding of
// the sheets Japanese Windows programs write. A sheet that starts with a
// byte order mark is UTF-8 by its own word: bytes in it that are not UTF-8
// read as U+FFFD rather than turning the whole sheet into code page 932.
//
// Lines end in LF, CR LF or CR; keywords are taken in any case; a value is
// either quoted (up to the next '"'; a sheet has no escapes) or the rest of
// the line, in both cases without the blanks that end the line (a quote left
// open, as some hand-written sheets have it, runs to the line's end). Lines of other
// keywords (SONGWRITER, FLAGS, ISRC, PREGAP, REM COMMENT, ...) are ignored.
// TITLE and PERFORMER before the first TRACK are the album's, after it the
// track's. INDEX 00 (the pregap) and INDEX 02 and above are ignored: a piece
// runs from one track's INDEX 01 to the next one's, so a pregap goes with
// the track before it.
//
// Audio before the first track's INDEX 01 (a hidden first track, or a sheet
// whose first INDEX 01 is not 00:00:00) belongs to track 1: its start is 0,
// whatever its INDEX 01 says, so that no audio is lost. The INDEX 01 as
// written is kept beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlix::format {

inline constexpr std::uint32_t kCueFramesPerSecond = 75;

enum class CueEncoding : std::uint8_t { Utf8, Utf8WithBom, Cp932 };

struct CueTrack {
    std::uint32_t number = 0;   // as the TRACK line gives it
    std::string title;          // UTF-8; empty when the track has no TITLE
    std::string performer;      // the track's own; empty when it has none
    std::uint64_t index01 = 0;  // INDEX 01, in 75ths of a second: (mm * 60 + ss) * 75 + ff
    std::uint64_t start = 0;    // where its piece starts: index01, but 0 for the first track
    std::uint32_t line = 0;     // of its TRACK line, counted from 1
};

struct CueSheet {
    CueEncoding encoding = CueEncoding::Utf8;
    // False when some bytes read as no character (shown as U+FFFD).
    bool exactText = true;
    std::string title;       // UTF-8, as every text below
    std::string performer;
    std::string date;        // REM DATE
    std::string genre;       // REM GENRE
    std::string file;        // the FILE line's name; empty when the sheet has none
    std::string fileType;    // the word after it (WAVE, MP3, ...)
    std::vector<CueTrack> tracks;   // in order, numbers and INDEX 01 strictly increasing
};

struct CueError {
    std::uint32_t line = 0;   // counted from 1; 0 for the sheet as a whole (no track)
    std::string message;
    // "line 7: ..." (or the message alone for line 0).
    std::string Text() const;
};

struct CueReading {
    CueSheet sheet;
    std::optional<CueError> error;   // set: the sheet is refused, and sheet is not to be used
};

// Refused: a sheet without a TRACK; a TRACK without INDEX 01, or with two;
// an INDEX before the first TRACK; a second FILE line (one sheet, one
// audio file); track numbers or INDEX 01 times that do not increase
// strictly (two pieces would share a name or a start); a TRACK without a
// number; an INDEX whose time is not mm:ss:ff with ss below 60 and ff below
// 75. The first fault in the sheet's order is given.
CueReading ParseCueSheet(std::span<const std::uint8_t> bytes);

}   // namespace vorlix::format
