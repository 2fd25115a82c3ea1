#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

// The fields of a frame header as the header display prints them, named so.
struct FrameHeaderFields {
    int version = 0;
    int layer = 0;
    int error = 0;
    int br_index = 0;
    int fr_index = 0;
    int padding = 0;
    int ext = 0;
    int mode = 0;
    int mode_ext = 0;
    int copyright = 0;
    int original = 0;
    int emphasis = 0;
};

// The first frame header of a file, as the header display shows it.
struct FrameHeaderView {
    std::uint8_t bytes[4] = {};   // bytes past the end of the file stay 00
    std::int64_t position = 0;    // the sync's offset; in a file without one, that of its last byte
    FrameHeaderFields fields;
    bool usable = false;   // what DecodeFrameHeader found; an unusable header is shown too
};

struct FrameHeaderRead {
    std::optional<FrameHeaderView> view;   // nothing when no byte was read at the position (an empty file)
    FileError error;                       // the file could not be opened (a FIFO or device is refused at once) or read
};
// Searches and reads through one opening of the file.
FrameHeaderRead ReadFirstFrameHeader(const char* path, FileAccess access = {});
// "header: %02x %02x %02X %02x (position)\r\nversion:..., ..." as the text box shows it.
std::string FormatFrameHeader(const FrameHeaderView& view);
// The number of bytes up to and including the first frame sync's 0xFF (its
// offset plus 1), or the file's length when there is none. A leading ID3v2
// tag is passed over, by the header display's rule of format/id3.h (any
// version, the footer flag in every version): the search starts after it,
// and the count still runs from the start of the file. 0 for a file that cannot be opened; -1 when a
// read, a seek or the size failed (what was counted up to it says nothing).
std::int64_t FindFirstSync(const char* path, FileAccess access = {});
// Fills fields with the twelve fields of the four bytes, as read. 1 when the
// header is usable (sample-rate index below 3, bitrate index 1 to 14, layer
// code not 0): layer then becomes the layer's number (4 minus the code) and
// error 1 when a CRC follows the header. 0 otherwise, with layer and error
// as read. The sync and the version are not checked.
int DecodeFrameHeader(const std::uint8_t (&bytes)[4], FrameHeaderFields& fields);

}   // namespace vorlix
