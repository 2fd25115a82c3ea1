// The ID3v1 tag: the last 128 bytes of an MP3 file, and its in-memory record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

// On-disk layout: marker, title, artist, album, year, comment, genre byte.
inline constexpr std::size_t kId3v1TagSize = 128;
inline constexpr char kId3v1Marker[] = "TAG";

bool IsId3v1Tag(std::span<const std::uint8_t> block);

// What a read of the tags at the end of a file gave. A failed read is never
// taken for a file without a tag: found is then false and error says why.
struct TagRead {
    bool found = false;   // the file ends in a tag
    FileError error;      // why the file could not be opened or read; code 0 when it was read
    explicit operator bool() const { return found; }
    // There, but not to be read (no permission, not a regular file, a failed
    // read). A missing file is not: it has no tag, as one that never existed.
    bool Unreadable() const { return error && !error.IsMissing(); }
};

// What a write of a tag gave: code 0 when every byte reached the file.
struct TagWritten {
    FileError error;
    bool Done() const { return !error; }
};

struct Id3v1Tag {
    static constexpr std::size_t kTextWidth = 30;   // title, artist, album, comment
    static constexpr std::size_t kYearWidth = 4;

    char magic[4] = {};
    char title[31] = {};
    char artist[31] = {};
    char album[31] = {};
    char year[5] = {};
    char comment[31] = {};
    std::uint8_t track = 0;
    std::uint8_t genre[2] = {};
    bool present = false;   // the file read last ends in a tag; true after every Write

    Id3v1Tag() { Parse({}); }
    bool Parse(std::span<const std::uint8_t> block);   // an empty span clears the record
    void DeriveTrack();
    void SetFields(const char* newTitle, const char* newArtist, const char* newAlbum, const char* newYear,
                   const char* newComment, std::uint8_t newGenre, std::uint8_t newTrack);
    // The 128 bytes the record is written as: the marker from the constant,
    // the track (when not 0) in comment bytes 28 and 29.
    std::array<std::uint8_t, kId3v1TagSize> Block() const;
    // Writes the block over the file's last 128 bytes when present is set,
    // else after its last byte; present is set afterwards in every case.
    // Only an existing regular file is written: a missing name is never
    // created. An appended tag that does not land whole (a full disk) is
    // taken back, so the file keeps its size and bytes; an overwrite that
    // fails is reported as it is.
    TagWritten Write(const char* path, FileAccess access = {});
};

// Reads the file's tag into the record. Not found (present cleared, the
// fields kept) when the file does not end in a whole tag, or when it cannot
// be opened or read; the error tells these apart.
TagRead ReadId3v1Tag(const char* path, Id3v1Tag& tag, FileAccess access = {});

}   // namespace vorlix
