#include "id3/id3v1_tag.h"

#include <array>
#include <cstring>

#include "base/byte_stream.h"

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

bool IsId3v1Tag(std::span<const std::uint8_t> block) {
    return block.size() >= 3 && std::memcmp(block.data(), kId3v1Marker, 3) == 0;
}

bool Id3v1Tag::Parse(std::span<const std::uint8_t> block) {
    if (block.empty() || block[0] == 0) {
        // Only the first byte of each text is cleared: the rest is kept as it was.
        magic[0] = title[0] = artist[0] = album[0] = year[0] = comment[0] = '\0';
        genre[0] = 0;
        track = 0;
    } else {
        const std::size_t markerLength = block.size() < 3 ? block.size() : 3;
        std::memset(magic, 0, sizeof magic);
        std::memcpy(magic, block.data(), markerLength);
        // A block shorter than a whole tag is never taken as one.
        if (block.size() >= kId3v1TagSize && IsId3v1Tag(block)) {
            TakeField(title, kTextWidth, block, kTitleOffset);
            TakeField(artist, kTextWidth, block, kArtistOffset);
            TakeField(album, kTextWidth, block, kAlbumOffset);
            TakeField(year, kYearWidth, block, kYearOffset);
            TakeField(comment, kTextWidth, block, kCommentOffset);
            genre[0] = block[kGenreOffset];
            genre[1] = 0;
            DeriveTrack();
        }
    }
    const auto marker = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(magic), 3);
    present = IsId3v1Tag(marker) && block.size() >= kId3v1TagSize;
    return present;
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

std::array<std::uint8_t, kId3v1TagSize> Id3v1Tag::Block() const {
    std::array<std::uint8_t, kId3v1TagSize> block{};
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

TagWritten Id3v1Tag::Write(const char* path, FileAccess access) {
    const bool overwrite = present;
    present = true;
    ByteStream file(path, StreamMode::UpdateBinary, access);
    if (file.Failed()) return {file.IoError() ? file.IoError() : FileError{IoErrorCode()}};
    const std::int64_t size = file.Position();
    // Over the old tag, which a file shorter than a tag cannot hold: it
    // changed since it was read, and nothing is written.
    if (overwrite && !file.Seek(-static_cast<std::int64_t>(kId3v1TagSize), SeekOrigin::End)) {
        return {file.IoError() ? file.IoError() : FileError{FileError::kShortRead}};
    }
    if (file.WriteBlock(Block()) && file.Flush()) {
        if (!file.Close()) return {file.IoError() ? file.IoError() : LastFileError()};
        return {};
    }
    const FileError error = file.IoError() ? file.IoError() : FileError{IoErrorCode()};
    // Part of an appended tag (a full disk takes what fits) would be found
    // by no reader and hide the end of the audio: the file gets its size back.
    if (!overwrite) TruncateNativeFile(file.SynchronizedDescriptor(), size);
    return {error};
}

TagRead ReadId3v1Tag(const char* path, Id3v1Tag& tag, FileAccess access) {
    std::array<std::uint8_t, kId3v1TagSize> block{};
    ByteStream file(path, StreamMode::ReadBinary, access);
    // A file shorter than a tag fails the seek: it has none.
    const std::size_t got = file.Seek(-static_cast<std::int64_t>(kId3v1TagSize), SeekOrigin::End)
                                ? file.ReadBlock(block)
                                : 0;
    if (file.IoError() || got < kId3v1TagSize) {
        // No whole tag could be read: the fields keep what they hold, as for a
        // file whose last bytes are not a tag, so the editor shows the tag read
        // or set before.
        tag.present = false;
        return {false, file.IoError()};
    }
    return {tag.Parse(block), {}};
}

}   // namespace vorlix
