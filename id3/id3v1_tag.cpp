#include "id3/id3v1_tag.h"

#include <array>
#include <cstring>
#include <optional>

#include "base/byte_source.h"
#include "format/id3.h"

namespace vorlix {
namespace {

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

std::optional<Id3v1Tag> Id3v1Tag::Parse(std::span<const std::uint8_t, format::kId3v1Size> block) {
    if (!format::IsId3v1Marker(block)) return std::nullopt;
    Id3v1Tag tag;
    std::memcpy(tag.magic, format::kId3v1Marker, format::kId3v1MarkerSize);
    TakeField(tag.title, format::kId3v1TextWidth, block, format::kId3v1TitleOffset);
    TakeField(tag.artist, format::kId3v1TextWidth, block, format::kId3v1ArtistOffset);
    TakeField(tag.album, format::kId3v1TextWidth, block, format::kId3v1AlbumOffset);
    TakeField(tag.year, format::kId3v1YearWidth, block, format::kId3v1YearOffset);
    TakeField(tag.comment, format::kId3v1TextWidth, block, format::kId3v1CommentOffset);
    tag.genre[0] = block[format::kId3v1GenreOffset];
    tag.DeriveTrack();
    return tag;
}

void Id3v1Tag::DeriveTrack() {
    track = comment[format::kId3v1TrackMarkerIndex] == '\0'
                ? static_cast<std::uint8_t>(comment[format::kId3v1TrackIndex])
                : 0;
}

void Id3v1Tag::SetFields(const char* newTitle, const char* newArtist, const char* newAlbum, const char* newYear,
                         const char* newComment, std::uint8_t newGenre, std::uint8_t newTrack) {
    StoreText(title, format::kId3v1TextWidth, newTitle);
    StoreText(artist, format::kId3v1TextWidth, newArtist);
    StoreText(album, format::kId3v1TextWidth, newAlbum);
    StoreText(year, format::kId3v1YearWidth, newYear);
    StoreText(comment, format::kId3v1TextWidth, newComment);
    genre[0] = newGenre;
    genre[1] = 0;
    track = newTrack;
}

Id3v1Block Id3v1Tag::Render() const {
    Id3v1Block block{};
    std::memcpy(block.data(), format::kId3v1Marker, format::kId3v1MarkerSize);
    std::memcpy(block.data() + format::kId3v1TitleOffset, title, format::kId3v1TextWidth);
    std::memcpy(block.data() + format::kId3v1ArtistOffset, artist, format::kId3v1TextWidth);
    std::memcpy(block.data() + format::kId3v1AlbumOffset, album, format::kId3v1TextWidth);
    std::memcpy(block.data() + format::kId3v1YearOffset, year, format::kId3v1YearWidth);
    std::memcpy(block.data() + format::kId3v1CommentOffset, comment, format::kId3v1TextWidth);
    if (track != 0) {
        block[format::kId3v1CommentOffset + format::kId3v1TrackMarkerIndex] = 0;
        block[format::kId3v1CommentOffset + format::kId3v1TrackIndex] = track;
    }
    block[format::kId3v1GenreOffset] = genre[0];
    return block;
}

Id3v1Read ReadId3v1Tag(const char* path, FileAccess access) {
    Id3v1Read read;
    Id3v1Block block{};
    InputFile file(path, access);
    if (!file.IsOpen()) {
        read.failure = StepFailed(path, FailureStep::Open, file.OpenError());
        return read;
    }
    // A file shorter than a tag has none.
    if (file.Size() < format::kId3v1Size) return read;
    const ReadResult got = file.ReadAt(file.Size() - format::kId3v1Size, block);
    if (got.error) {
        read.failure = StepFailed(path, FailureStep::Read, got.error);
        return read;
    }
    if (got.count < format::kId3v1Size) return read;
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

InPlaceResult WriteId3v1Tag(const char* path, const Id3v1Tag& tag, FileAccess access, const FileSnapshot* expected) {
    // Taken first, so that the tag looked at below is of the file written.
    const auto now = SnapshotOf(path);
    if (!now) return {InPlaceOutcome::Failed, StepFailed(path, FailureStep::Open, now.error)};
    if (expected != nullptr && *now != *expected) return {InPlaceOutcome::Changed, ChangedSinceRead(path)};
    // Over the tag the file ends in now, else after it: the file itself
    // decides, whatever was read of it before.
    const Id3v1Read read = ReadId3v1Tag(path, access);
    if (read.failure) return {InPlaceOutcome::Failed, read.failure};
    const auto size = static_cast<std::uint64_t>(now->size);
    const Id3v1Block block = tag.Render();
    const ByteRange range{read.found ? size - format::kId3v1Size : size, block};
    return WriteInPlace(path, std::span(&range, 1), &*now, access);
}

}   // namespace vorlix
