// The ID3v1 tag: the last 128 bytes of an MP3 file, and its in-memory record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlix {

// On-disk layout: marker, title, artist, album, year, comment, genre byte.
inline constexpr std::size_t kId3v1TagSize = 128;
inline constexpr char kId3v1Marker[] = "TAG";

bool IsId3v1Tag(std::span<const std::uint8_t> block);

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
    // Gives whether the whole tag reached the file (nobody needs to be told
    // but the lyrics dialog, which puts the file back when it did not).
    bool Write(const char* path);
};

// Reads the file's tag into the record; false (present cleared, the fields
// kept) when the file does not end in a whole tag.
bool ReadId3v1Tag(const char* path, Id3v1Tag& tag);

}   // namespace vorlix
