// ID3v2 tags: the one reader of every version (2.2, 2.3, 2.4) for every
// caller, the version 2.4 tag a CUE sheet's piece gets (text frames in UTF-8
// and the pictures of the source), and the pictures read for it.
//
// The pieces take pictures from 2.3 and 2.4 tags only. A 2.2 picture frame
// "PIC" (an image format in place of a MIME type) would need converting,
// not copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/byte_source.h"

namespace vorlix::format {

enum class Id3v2Encoding : std::uint8_t { Latin1 = 0, Utf16 = 1, Utf16Be = 2, Utf8 = 3 };
const char* Id3v2EncodingName(Id3v2Encoding encoding);   // "latin1", "utf16", "utf16be", "utf8"

// One text as a frame stores it: its declared encoding and its bytes,
// without the terminator (a UTF-16 text keeps its byte order mark).
struct Id3v2Text {
    Id3v2Encoding encoding = Id3v2Encoding::Latin1;
    std::string bytes;
};

// A Unicode text (UTF-16 with or without a byte order mark, UTF-16BE,
// UTF-8) in UTF-8. UTF-16 without a mark is taken as little-endian unless
// its zero bytes stand where big-endian Latin letters put them. exact is
// false when some bytes were no character (an odd last byte, an unpaired
// surrogate, bytes that are no UTF-8), each shown as U+FFFD. A Latin-1 text
// is read as Latin-1 here; the callers choose the reading of those.
struct Id3v2Decoded {
    std::string utf8;
    bool exact = true;
};
Id3v2Decoded DecodeId3v2Text(const Id3v2Text& text);

enum class Id3v2FrameKind : std::uint8_t {
    Text,       // T??? (T?? in 2.2) but TXXX: values
    UserText,   // TXXX, TXX: description, values
    Comment,    // COMM, COM: language, description, one value
    Lyrics,     // USLT, ULT: language, description, one value
    Picture,    // APIC, PIC: MIME type (the image format in 2.2), type, description, data
    Other,      // any other ID, by its size alone
};

// "front cover", "artist", ... for the 21 picture types; "other" beyond them.
const char* Id3v2PictureTypeName(std::uint8_t type);

// A frame as the reader found it.
struct Id3v2FrameRead {
    std::string id;   // as stored: three characters in 2.2, four after
    Id3v2FrameKind kind = Id3v2FrameKind::Other;
    // Where its header and body lie in the tag's bytes as stored (before the
    // whole tag's unsynchronisation is undone), from the tag's first byte.
    std::size_t storedOffset = 0;
    std::size_t storedSize = 0;
    std::uint8_t statusFlags = 0;   // the two flag bytes of 2.3 and 2.4 (none in 2.2)
    std::uint8_t formatFlags = 0;
    bool compressed = false;
    bool encrypted = false;
    std::optional<std::uint8_t> group;   // the group byte, when the frame is of a group
    // The content: unsynchronisation undone, the added header bytes taken
    // off, inflated. Empty for an encrypted frame, or one that did not inflate.
    std::vector<std::uint8_t> body;
    bool readable = true;   // false: encrypted, or a fault (in the tag's faults) spoils the body

    // Filled for the kinds that have them.
    std::vector<Id3v2Text> values;
    Id3v2Text description;
    std::string language;            // three bytes, as stored
    std::string mime;                // Latin-1; the three-letter image format in 2.2
    std::uint8_t pictureType = 0;
    std::size_t pictureOffset = 0;   // where the picture's data begins in body
    // Bytes of the content after body's end that were not read (a picture's
    // data, a large frame of another kind: ReadId3v2TagTexts); 0 for a frame
    // read whole. The content is body.size() + unread bytes.
    std::size_t unread = 0;
};

// An ID3v2 tag as the reader found it: what could be read, and the faults
// that kept the rest from being read, in words ("frame TIT2 runs past the
// tag's end"). The reader never reads past the bytes it is given.
struct Id3v2TagRead {
    std::uint8_t version = 0;    // 2, 3 or 4
    std::uint8_t revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t bodySize = 0;  // as the header gives it
    bool footer = false;
    std::size_t storedSize = 0;  // header, body and footer, as far as the bytes given hold them
    // The extended header as stored, from the tag's byte 10 (0 bytes without one).
    std::size_t extendedSize = 0;
    std::optional<std::uint32_t> crc;   // the CRC-32 the extended header holds
    // Where the frames end in the stored bytes: padding (or the end) follows.
    std::size_t framesEnd = 0;
    std::vector<Id3v2FrameRead> frames;
    std::vector<std::string> faults;
};

// The ID3v2 tag at the start of tag (a header, or a 2.4 footer's tag cut out
// whole); nothing when the bytes begin with no ID3v2 header.
std::optional<Id3v2TagRead> ReadId3v2Tag(std::span<const std::uint8_t> tag);

// The ID3v2 tag of size bytes at offset of source as a reader of its texts
// needs it: every frame header, every text-bearing frame and every small
// one read, a picture's head to the end of its description; the rest of a
// picture, and the larger frames of other kinds, left unread (their unread
// bytes counted, none of them held in memory). Its reading is that of the
// whole tag but for those bytes: every frame where the whole tag has it, of
// its size. Nothing (read it whole then) for a tag of less than 64 KiB, and
// where the layout needs every byte to find the frames: 2.2,
// unsynchronisation, an extended header, a footer, a frame compressed,
// encrypted or of other flags, a size no frame header gives, a fault.
struct Id3v2TextsRead {
    Id3v2TagRead tag;
    FileError error;   // a read failed: the tag is not set
};
// smallest: the size below which the tag is left to a whole read.
inline constexpr std::size_t kId3v2TextsReadFrom = std::size_t{64} << 10;
std::optional<Id3v2TextsRead> ReadId3v2TagTexts(ByteSource& source, std::uint64_t offset, std::size_t size,
                                                std::size_t smallest = kId3v2TextsReadFrom);

// What unsynchronisation does and undoes: a 00 after every FF that a
// synchronisation pattern (FF then E0 or more), a 00 or the end follows.
std::vector<std::uint8_t> Unsynchronise(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Resynchronise(std::span<const std::uint8_t> bytes);

// The body of a frame of a text-bearing kind (text, user text, comment,
// lyrics, picture) with its texts in Unicode: UTF-16 with a byte order mark
// in 2.2 and 2.3, UTF-8 in 2.4. Everything else of the frame (language, MIME
// type or image format, picture type, picture data) is as it was.
std::vector<std::uint8_t> RenderUnicodeFrameBody(const Id3v2FrameRead& frame, std::uint8_t version,
                                                 const std::string& description, const std::vector<std::string>& values);

// A frame's new content: the frame at index gets body (plain bytes, as
// Id3v2FrameRead::body holds them), or is left out of the tag (remove).
struct Id3v2Replacement {
    std::size_t frame = 0;
    std::vector<std::uint8_t> body;
    bool remove = false;
};

struct Id3v2Frame;

// The tag read from stored with the given frames replaced and everything
// else as it was: every other frame's stored bytes, in their order, the
// header's version and flags, the extended header (its CRC computed again,
// 2.3's padding size set), the footer. A replaced frame keeps its status
// flags and group, is written uncompressed and without a data length, and
// unsynchronised where the tag is (and in 2.4 where it was). The tag keeps
// its size when the frames fit in it with its padding; it grows by 1024
// bytes of padding beyond what they need otherwise. added: new frames (IDs
// of the tag's version, plain bodies, no flags) after the last frame, in
// their order. Empty when the result would be larger than a tag's size can say.
std::vector<std::uint8_t> RewriteId3v2Tag(std::span<const std::uint8_t> stored, const Id3v2TagRead& read,
                                          std::span<const Id3v2Replacement> replacements,
                                          std::span<const Id3v2Frame> added = {});

// The size of the tag RewriteId3v2Tag would make of the reading with the
// replacements, known without the tag's stored bytes (a dry run of a tag
// read for its texts): 0 when it would be larger than a tag's size can say.
// A replaced frame read in part (unread) keeps its unread bytes: its body
// is a rendering of the frame read (RenderUnicodeFrameBody), without them.
// Nothing where the size depends on bytes not at hand: a tag unsynchronised
// as a whole, a 2.3 extended header, a replaced frame read in part that is
// written unsynchronised.
std::optional<std::size_t> RewrittenId3v2Size(const Id3v2TagRead& read, std::span<const Id3v2Replacement> replacements);

// A tag of the version (2, 3 or 4) without frames: the start of a new tag,
// which RewriteId3v2Tag then gives frames.
std::vector<std::uint8_t> EmptyId3v2Tag(std::uint8_t version);

// A frame's body as version 2.4 stores it without frame flags: no
// unsynchronisation, no group byte, no data length indicator.
struct Id3v2Frame {
    std::string id;   // four characters (three in a 2.2 tag given to RewriteId3v2Tag)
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

// The picture frames (APIC) of a 2.3 or 2.4 tag at the start of tag, as
// ReadId3v2Tag gives their bodies, ready to be written into a 2.4 tag (the
// body of a 2.3 picture is a valid 2.4 body). Encrypted frames, and those
// that did not inflate, are skipped. The reading stops at padding, at bytes
// that are no frame header and at a frame that runs past the tag. Version
// 2.4 sizes are syncsafe; a size that cannot be one (a byte with its top bit
// set), or one whose syncsafe reading leads to no frame where the plain
// reading does, is read as plain, as some writers store them.
std::vector<Id3v2Frame> ReadId3v2Pictures(std::span<const std::uint8_t> tag);

struct PictureRead {
    std::vector<Id3v2Frame> pictures;
    std::optional<Failure> error;   // a read failed: pictures is empty
};

// The pictures of the ID3v2 tag at the start of source (none without one).
PictureRead ReadLeadingPictures(ByteSource& source);

}   // namespace vorlix::format
