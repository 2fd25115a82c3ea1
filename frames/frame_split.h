// Splitting, extracting and cutting on frame boundaries. Every piece of a
// Layer III stream starts with an information frame of its own (its frame
// count, byte count and table); no information frame of the input is copied
// (its own at the start, nor that of an encoding appended to it).
// The bytes before the first frame (the ID3v2 tag) go with the first frame,
// those after the last (the trailing tags) with the last, and bytes between
// frames that are no frame with the frame before them: apart from the
// information frames, the pieces joined are the input byte for byte.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frames/file_io.h"
#include "frames/frame_error.h"
#include "frames/piece_writer.h"   // PieceName, the name of every numbered piece

namespace vorlix::frames {

// The splits (BySize, ByTime, IntoParts) leave no piece too short to open:
// common players take a piece for MPEG audio only when two frames follow
// its information frame, so where the stream has them every piece holds at
// least two, but where the size limit leaves room for one frame only.

// Pieces of at most maxBytes bytes. The tags do not count: the first piece
// holds the leading tags besides, the last the trailing ones, so that a
// large cover picture does not leave the first piece a single frame. A
// piece holds at least one frame. When the last piece would hold one frame,
// it and the piece before share their frames, the earlier taking half
// (rounded up) or the few more that leave the later within maxBytes.
struct BySize {
    std::uint64_t maxBytes = 0;
};
// Pieces of the given duration; each cut on the frame boundary nearest to
// it, but that a piece holds two frames at least, and a tail of fewer than
// ten frames joins the piece before it.
struct ByTime {
    double seconds = 0;
};
// That many pieces of equal duration, to one frame (fewer when the stream
// has fewer than two frames a piece); a last piece of fewer than ten frames
// joins the piece before it.
struct IntoParts {
    std::uint32_t parts = 0;
};
// One piece from the first frame at or after offset, of at most maxBytes bytes.
struct FromOffset {
    std::uint64_t offset = 0;
    std::uint64_t maxBytes = 0;
};
// One piece from the frame boundary nearest to from to the one nearest to to (seconds).
struct TimeSpan {
    double from = 0;
    double to = 0;
};

using SplitRule = std::variant<BySize, ByTime, IntoParts, FromOffset, TimeSpan>;

struct SplitRequest {
    std::string input;
    SplitRule rule;
    std::string extension = "mp3";
    // The pieces' folder is the run's own (base/new_file.h's StagingFolder),
    // where nobody looks before the run places them: each piece takes its
    // name there once whole, and the run keeps nothing of it but its
    // figures. A failure then leaves the pieces named before it there, for
    // the folder's owner to remove with the folder.
    bool stagingFolder = false;
    // The one piece's own name, where a run of one piece (a cut, an
    // extract) knows it before it starts: the piece is written beside it
    // under a temporary name and takes it when whole, replacing a file of
    // that name only with replace. Empty: the pieces are named after input.
    std::string output = {};
    bool replace = true;
};

// What the run keeps of a piece once it is written: a few figures, no name
// (SplitResult::PiecePath works it out again).
struct PieceInfo {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;   // audio frames, the information frame not counted
    double start = 0;           // seconds into the input
    double seconds = 0;
    bool infoFrame = false;   // the piece starts with an information frame
};

struct SplitResult {
    // None when error is set: nothing is left behind (but for a piece that
    // had replaced a file of its name when a later piece could not take its
    // own: its name would hold nothing otherwise).
    // A deque: a run of many pieces grows it without moving what it holds.
    std::deque<PieceInfo> pieces;
    std::optional<Failure> error;
    // The rule of the pieces' names: the request's input and extension, or its output.
    std::string input;
    std::string extension;
    std::string output = {};

    // The name of pieces[index] (PieceName, numbered from 1; the output's for a piece of its own).
    std::string PiecePath(std::size_t index) const;
};

// Any failure (a read of the input, a write, a name) ends the run with no
// piece and no temporary file left; pieces replace files of their names only
// when all of them are complete, each flushed to the disk first.
// Every file is reached through access (base/file_faults.h).
SplitResult SplitFrames(const SplitRequest& request, FileAccess access = {});
// The same on a source already open; request.input names the pieces.
SplitResult SplitFrames(ByteSource& input, const SplitRequest& request, FileAccess access = {});

}   // namespace vorlix::frames
