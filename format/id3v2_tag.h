// ID3v2 tags as the pieces of a CUE sheet carry them: a version 2.4 tag of
// text frames in UTF-8 and the pictures of the source, and the reader that
// takes those pictures out of the source's leading tag.
//
// The reader knows versions 2.3 and 2.4. Version 2.2 tags (three-letter
// frame IDs, a picture frame "PIC" with an image format in place of a MIME
// type) give no pictures: their frames would need converting, not copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/byte_source.h"

namespace vorlix::format {

// A frame's body as version 2.4 stores it without frame flags: no
// unsynchronisation, no group byte, no data length indicator.
struct Id3v2Frame {
    std::string id;   // four characters
    std::vector<std::uint8_t> body;
};

// The texts of a 2.4 tag, in UTF-8. An empty text gives no frame.
struct Id3v2Texts {
    std::string title;       // TIT2
    std::string artist;      // TPE1
    std::string album;       // TALB
    std::string date;        // TDRC, a time stamp (yyyy, yyyy-MM-dd, ...)
    std::string track;       // TRCK, "n" or "n/total"
    std::string genre;       // TCON
};

// The largest body a tag's syncsafe size can give.
inline constexpr std::uint32_t kId3v2MaxBodySize = 0x0FFFFFFF;

// A version 2.4 tag: the header, the text frames (encoding byte 3, UTF-8),
// then the given frames (pictures) in their order, without padding. A frame
// that would take the tag past kId3v2MaxBodySize is left out. Nothing at all
// (an empty result) when there is no frame to write.
std::vector<std::uint8_t> RenderId3v24Tag(const Id3v2Texts& texts, std::span<const Id3v2Frame> frames = {});

// The picture frames (APIC) of the ID3v2 tag at the start of tag, with the
// tag's and each frame's unsynchronisation undone and its group byte and
// data length indicator removed, ready to be written into a 2.4 tag (the
// body of a 2.3 picture is a valid 2.4 body). Frames that are compressed
// or encrypted are skipped, and the reading stops at padding, at bytes that
// are no frame header and at a frame that runs past the tag. Version 2.4
// sizes are syncsafe; a size that cannot be one (a byte with its top bit
// set), or one whose syncsafe reading leads to no frame where the plain
// reading does, is read as plain, as some writers store them.
std::vector<Id3v2Frame> ReadId3v2Pictures(std::span<const std::uint8_t> tag);

struct PictureRead {
    std::vector<Id3v2Frame> pictures;
    std::optional<ReadFailure> error;   // a read failed: pictures is empty
};

// The pictures of the ID3v2 tag at the start of source (none without one).
PictureRead ReadLeadingPictures(ByteSource& source);

}   // namespace vorlix::format
