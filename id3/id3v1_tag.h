// The ID3v1 tag: the last 128 bytes of an MP3 file, and its fields as a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/failure.h"
#include "base/file_faults.h"
#include "base/in_place_write.h"
#include "base/native_file.h"
#include "format/id3.h"

namespace vorlix {

// The 128 bytes of a tag, laid out as format/id3.h gives them.
using Id3v1Block = std::array<std::uint8_t, format::kId3v1Size>;

// What a read of the tags at the end of a file gave. A failed read is never
// taken for a file without a tag: found is then false and failure says why.
struct TagRead {
    bool found = false;   // the file ends in a tag
    // Why the file could not be opened or read (base/failure.h); none when it was read.
    std::optional<Failure> failure;
    explicit operator bool() const { return found; }
    // The system's cause of the failure; code 0 when the file was read.
    FileError Cause() const { return failure ? failure->cause : FileError{}; }
    // There, but not to be read (no permission, not a regular file, a failed
    // read). A missing file is not: it has no tag, as one that never existed.
    bool Unreadable() const { return Cause() && !Cause().IsMissing(); }
};

// The tag's fields as a value: what a 128-byte block holds, and the block
// it is written as. Where the block goes in a file is the file operations'
// choice (WriteId3v1Tag), never the record's.
struct Id3v1Tag {
    char magic[4] = {};   // the first three bytes of the block taken in last ("TAG" for a tag)
    char title[format::kId3v1TextWidth + 1] = {};
    char artist[format::kId3v1TextWidth + 1] = {};
    char album[format::kId3v1TextWidth + 1] = {};
    char year[format::kId3v1YearWidth + 1] = {};
    char comment[format::kId3v1TextWidth + 1] = {};
    std::uint8_t track = 0;
    std::uint8_t genre[2] = {};

    // The fields of a block that is a tag (marker "TAG"), each with all of
    // its bytes so that an unchanged tag renders byte for byte; none for any
    // other block.
    static std::optional<Id3v1Tag> Parse(std::span<const std::uint8_t, format::kId3v1Size> block);
    void DeriveTrack();
    void SetFields(const char* newTitle, const char* newArtist, const char* newAlbum, const char* newYear,
                   const char* newComment, std::uint8_t newGenre, std::uint8_t newTrack);
    // The 128 bytes the record is written as: the marker from the constant,
    // the track (when not 0) in comment bytes 28 and 29.
    Id3v1Block Render() const;
};

// What the last 128 bytes of a file were. found (a tag) gives tag; a file
// shorter than a tag, or one that could not be read, has no block.
struct Id3v1Read : TagRead {
    std::optional<Id3v1Block> block;
    Id3v1Tag tag;
};

// Reads the last 128 bytes of the file. Not found when they are no tag, or
// when the file is shorter than a tag or cannot be opened or read; the error
// tells these apart.
Id3v1Read ReadId3v1Tag(const char* path, FileAccess access = {});

// What a run keeps over its reads: a tag replaces every field; a block whose
// first byte is zero empties the texts (their first byte only: the rest is
// kept as it was) and sets genre and track to 0; any other block leaves the
// fields of the tag read or set before, with its first three bytes as magic;
// a read that got no block changes nothing.
void MergeId3v1Read(Id3v1Tag& kept, const Id3v1Read& read);

// Writes the tag over the 128 bytes the file ends in when they are a tag,
// else after the file's last byte, journaled (WriteInPlace): a write that
// fails, a full disk included, leaves the file with its old bytes and size,
// and one that is killed is undone by the next run's RecoverInPlaceWrites.
// Only an existing regular file is written: a missing name is never
// created. expected: the snapshot taken before the file was read (null: the
// file as it is now); a file replaced or changed since is not written
// (Changed). Gives what the write came to, as a write in place does: Done
// when every byte reached the file, else the outcome and its failure.
InPlaceResult WriteId3v1Tag(const char* path, const Id3v1Tag& tag, FileAccess access = {},
                            const FileSnapshot* expected = nullptr);

}   // namespace vorlix
