// tag --v2: ID3v2 frames set from the command line, and lyrics --to-uslt:
// the Lyrics3 lyrics copied into a USLT frame, which today's players show.
// Every other frame keeps its stored bytes, and the tag its version; a file
// without a tag gets a new one at its start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/file_runner.h"
#include "cli/tag_text.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"

namespace vorlix::cli {

// The texts to set, in UTF-8; a field not given is left alone, an empty
// text takes its frame out of the tag.
struct Id3v2Fields {
    std::optional<std::string> title;     // TIT2 (TT2 in 2.2)
    std::optional<std::string> artist;    // TPE1
    std::optional<std::string> album;     // TALB
    std::optional<std::string> year;      // TDRC in 2.4; TYER in 2.3 (TYE in 2.2), four digits
    std::optional<std::string> comment;   // COMM, language "und", no description
    std::optional<std::string> track;     // TRCK, "n" or "n/total"
    std::optional<std::string> genre;     // TCON, the genre's name
    std::optional<std::string> lyrics;    // USLT, language "und", no description
};

struct Id3v2SetOptions {
    Id3v2Fields fields;
    std::uint8_t newVersion = 4;   // of the tag a file without one gets: 3 or 4
    bool dryRun = false;           // nothing is written; the report says what would change
    // lyrics --to-uslt: the lyrics are the file's own Lyrics3 lyrics, read
    // in this encoding (fields.lyrics is not used).
    std::optional<TagEncoding> lyricsFromLyrics3;
};

// The report of one file: its text lines, its JSON document {"file",
// "version", "new_tag", "set": [{"id", "text"}], "removed": [ID...],
// "written"}, counted as "changed".
FileReport SetId3v2Fields(const std::string& file, const Id3v2SetOptions& options);

// A file's Lyrics3 tag, read into tag after its ID3v1 tag (kept in id3v1
// when given), as the lyrics commands read them: the cause of the read
// that failed, none when both were read.
FileError ReadLyricsTags(const char* path, Lyrics3Tag& tag, Id3v1Tag* id3v1 = nullptr);

}   // namespace vorlix::cli
