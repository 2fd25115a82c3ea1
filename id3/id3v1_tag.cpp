#include "id3/id3v1_tag.h"

#include <array>
#include <cstring>
#include <optional>

#include "base/byte_stream.h"
#include "format/id3.h"

namespace vorlix {
namespace {

// Field offsets within the 128-byte tag.
constexpr std::size_t kTitleOffset = 3;
constexpr std::size_t kArtistOffset = 33;
constexpr std::size_t kAlbumOffset = 63;
constexpr std::size_t kYearOffset = 93;
constexpr std::size_t kCommentOffset = 97;
constexpr std::size_t kGenreOffset = 127;

// ID3v1.1: a zero at comment byte 28 turns comment byte 29 into the track number.
constexpr std::size_t kTrackMarkerIndex = 28;
constexpr std::size_t kTrackIndex = 29;

// Copies a whole field, bytes after its first zero included, so that an
// unchanged tag is written back byte for byte. The byte after the field stays zero.
void TakeField(char* field, std::size_t width, std::span<const std::uint8_t> block, std::size_t offset) {
    std::memcpy(field, block.data() + offset, width);
    field[width] = '\0';
}

// Stores a text of at most width bytes and zero-fills the rest of the field.
void StoreText(char* field, std::size_t width, const char* text) {
    std::size_t length = 0;
    if (text != nullptr) {
        while (length < width && text[length] != '\0') ++length;
        std::memcpy(field, text, length);
    }
    std::memset(field + length, 0, width + 1 - length);
}

}   // namespace

bool IsId3v1Tag(std::span<const std::uint8_t> block) { return format::IsId3v1Marker(block); }

std::optional<Id3v1Tag> Id3v1Tag::Parse(std::span<const std::uint8_t, kId3v1TagSize> block) {
    if (!IsId3v1Tag(block)) return std::nullopt;
    Id3v1Tag tag;
    std::memcpy(tag.magic, kId3v1Marker, 3);
    TakeField(tag.title, kTextWidth, block, kTitleOffset);
    TakeField(tag.artist, kTextWidth, block, kArtistOffset);
    TakeField(tag.album, kTextWidth, block, kAlbumOffset);
    TakeField(tag.year, kYearWidth, block, kYearOffset);
    TakeField(tag.comment, kTextWidth, block, kCommentOffset);
    tag.genre[0] = block[kGenreOffset];
    tag.DeriveTrack();
    return tag;
}

void Id3v1Tag::DeriveTrack() {
    track = comment[kTrackMarkerIndex] == '\0' ? static_cast<std::uint8_t>(comment[kTrackIndex]) : 0;
}

void Id3v1Tag::SetFields(const char* newTitle, const char* newArtist, const char* newAlbum, const char* newYear,
                         const char* newComment, std::uint8_t newGenre, std::uint8_t newTrack) {
    StoreText(title, kTextWidth, newTitle);
    StoreText(artist, kTextWidth, newArtist);
    StoreText(album, kTextWidth, newAlbum);
    StoreText(year, kYearWidth, newYear);
    StoreText(comment, kTextWidth, newComment);
    genre[0] = newGenre;
    genre[1] = 0;
    track = newTrack;
}

Id3v1Block Id3v1Tag::Render() const {
    Id3v1Block block{};
    std::memcpy(block.data(), kId3v1Marker, 3);
    std::memcpy(block.data() + kTitleOffset, title, kTextWidth);
    std::memcpy(block.data() + kArtistOffset, artist, kTextWidth);
    std::memcpy(block.data() + kAlbumOffset, album, kTextWidth);
    std::memcpy(block.data() + kYearOffset, year, kYearWidth);
    std::memcpy(block.data() + kCommentOffset, comment, kTextWidth);
    if (track != 0) {
        block[kCommentOffset + kTrackMarkerIndex] = 0;
        block[kCommentOffset + kTrackIndex] = track;
    }
    block[kGenreOffset] = genre[0];
    return block;
}

Id3v1Read ReadId3v1Tag(const char* path, FileAccess access) {
    Id3v1Read read;
    Id3v1Block block{};
    ByteStream file(path, StreamMode::ReadBinary, access);
    // A file shorter than a tag fails the seek: it has none.
    const std::size_t got = file.Seek(-static_cast<std::int64_t>(kId3v1TagSize), SeekOrigin::End)
                                ? file.ReadBlock(block)
                                : 0;
    read.error = file.IoError();
    if (read.error || got < kId3v1TagSize) return read;
    read.block = block;
    if (const std::optional<Id3v1Tag> tag = Id3v1Tag::Parse(block)) {
        read.found = true;
        read.tag = *tag;
    }
    return read;
}

void MergeId3v1Read(Id3v1Tag& kept, const Id3v1Read& read) {
    if (read.found) {
        kept = read.tag;
        return;
    }
    // No whole block: the fields keep what they hold, as for a block that is
    // no tag, so the editor shows the tag read or set before.
    if (!read.block) return;
    const Id3v1Block& block = *read.block;
    if (block[0] == 0) {
        // Only the first byte of each text is cleared: the rest is kept as it was.
        kept.magic[0] = kept.title[0] = kept.artist[0] = kept.album[0] = kept.year[0] = kept.comment[0] = '\0';
        kept.genre[0] = 0;
        kept.track = 0;
        return;
    }
    std::memcpy(kept.magic, block.data(), 3);
    kept.magic[3] = '\0';
}

TagWritten WriteId3v1Tag(const char* path, const Id3v1Tag& tag, FileAccess access, const FileSnapshot* expected) {
    // Taken first, so that the tag looked at below is of the file written.
    const std::optional<FileSnapshot> now = SnapshotOf(path);
    if (!now) return {InPlaceOutcome::Failed, LastFileError()};
    if (expected != nullptr && *now != *expected) return {InPlaceOutcome::Changed, {}};
    // Over the tag the file ends in now, else after it: the file itself
    // decides, whatever was read of it before.
    const Id3v1Read read = ReadId3v1Tag(path, access);
    if (read.error) return {InPlaceOutcome::Failed, read.error};
    const auto size = static_cast<std::uint64_t>(now->size);
    const Id3v1Block block = tag.Render();
    const ByteRange range{read.found ? size - kId3v1TagSize : size, block};
    const InPlaceResult written = WriteInPlace(path, std::span(&range, 1), &*now, access);
    return {written.outcome, written.error};
}

}   // namespace vorlix
