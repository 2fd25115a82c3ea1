// The pieces a CUE sheet makes of one input: one a TRACK, named by its
// number and title in the input's folder, with tags made from the sheet.
//
// Names: "<NN> <title>.mp3", the number in two digits or as many as the
// highest track number needs, so that the names sort in track order and no
// two of them are alike. A track without a TITLE is named "Track NN", so
// that "01 Track 01.mp3" still tells what it is in a folder of other files.
// Characters no file name may hold on Linux or Windows (/ \ : * ? " < > |
// and control characters) become '_' on both systems, so that a sheet gives
// the same names everywhere; on Windows a character without an exact form in
// the system's code page becomes '_' too. A title is cut, between two
// characters, so that the name stays within 255 bytes and the whole path
// within the 259 bytes every path of the program keeps to (PathBuffer).
//
// Tags: an ID3v2.4 tag in UTF-8, in full (TIT2 the TITLE, TPE1 the track's
// PERFORMER or else the sheet's, TALB the sheet's TITLE, TDRC REM DATE,
// TRCK "n/last", TCON REM GENRE, and the pictures of the input's own ID3v2
// tag), and an ID3v1.1 tag with the same texts in code page 932, the window
// program's encoding, each cut between two characters to its field (a
// character code page 932 has no code for is written as '?': the ID3v2 tag
// holds it), the year the first four bytes of REM DATE, the track number
// (none above 255) and the genre byte of the genre file's entry whose name
// REM GENRE is (in any case of ASCII letters), else 255 (no genre).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "format/cue_sheet.h"
#include "format/id3v2_tag.h"
#include "frames/exact_split.h"
#include "id3/genre_table.h"
#include "cli/placement.h"

namespace vorlix::cli {

struct CueTracks {
    frames::ExactTracks tracks;   // none when failure is set
    std::vector<TrackFields> fields;   // of each track, for a name template
    // Why the sheet gives no pieces, of the sheet or the input: a read that
    // failed, or a refusal ("line 7: TRACK 3 has no INDEX 01").
    std::optional<Failure> failure;
};

// Reads the sheet and the input's pictures; the genre file is looked for as
// the tag command looks for it (FindGenreFile), and without one every piece
// gets genre 255. Fails, naming the file, when the sheet or the input cannot
// be read, the sheet is refused (format/cue_sheet.h, the line named), a
// piece's name does not fit beside the input, or a piece would be named as
// the input itself.
CueTracks LoadCueTracks(const std::string& input, const std::string& cueFile, FileAccess access = {});
CueTracks LoadCueTracks(const std::string& input, const std::string& cueFile, const GenreTable& genres,
                        FileAccess access = {});

// The texts of one piece's tags, in UTF-8.
struct PieceTexts {
    std::string title;
    std::string artist;
    std::string album;
    std::string date;
    std::string genre;
    std::uint32_t track = 0;    // 0: none
    std::uint32_t tracks = 0;   // the highest track number; 0: none
};

struct PieceTags {
    std::vector<std::uint8_t> leading;    // the ID3v2.4 tag (empty when it has no frame)
    std::vector<std::uint8_t> trailing;   // the 128-byte ID3v1 tag
};

PieceTags RenderPieceTags(const PieceTexts& texts, std::span<const format::Id3v2Frame> pictures,
                          const GenreTable& genres);
// The texts of track `index` (counted from 0) of a parsed sheet.
PieceTexts CueTrackTexts(const format::CueSheet& sheet, std::size_t index);
// The path of track `index`'s piece beside the input; empty when even the
// number alone would not fit a path there.
std::string CueTrackPath(const std::string& input, const format::CueSheet& sheet, std::size_t index);
// The genre byte for a genre name (UTF-8): its entry in the table, else 255.
std::uint8_t GenreByte(const std::string& genre, const GenreTable& genres);

}   // namespace vorlix::cli
