// Copies one piece file from an open input, optionally extended to the next
// frame sync, which is held back so that the next piece begins with it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_source.h"
#include "base/path_buffer.h"
#include "base/path_names.h"
#include "base/failure.h"

namespace vorlix {

class StagingFolder;

// An input that pieces are cut from, front to back: the file, read to the
// size it had when opened (one cut short while its pieces are made fails
// there, as a failed read does; one that grew gives its new bytes), and
// where the next piece begins. The piece operations keep one for each input.
struct PieceInput {
    explicit PieceInput(const char* path, FileAccess access = {}) : file(path, access) {}

    InputFile file;
    std::uint64_t offset = 0;   // the next piece's first byte
    bool ended = false;         // a read found the end of the file
    bool beforeStart = false;   // the piece was to start before the file: it gets nothing
    FileError error;            // a read failed: nothing more is cut from it

    // No piece can take a byte of it any more.
    bool Done() const { return !file.IsOpen() || ended || beforeStart || error; }
};

// The frame sync held back between consecutive pieces of one operation: each
// piece-writing operation has its own, so a sync held back by one never lands
// in the output of another.
struct SyncCarry {
    bool pending = false;
    std::uint8_t secondByte = 0;   // the first byte of a frame sync is always 0xFF
};

struct SegmentResult {
    bool created = false;   // the piece took its name, whole (it received a byte)
    bool complete = true;   // every byte meant for it reached it (false also when it could not be created)
    bool listed = false;    // it received bytes but is one of the files it may not replace: left as it was
    FileError readError;    // a read of the input failed during the copy: the piece was removed
    FileError writeError;   // the piece could not be created, written or named: nothing of it is left
    FailureStep writeStep = FailureStep::Write;   // which of the three, with writeError
    std::uint64_t consumed = 0;   // the input bytes the copy consumed (a carried sync is not one)
};

// The block that pieces are copied through. An operation that writes many
// pieces keeps one for all of them: under Wine, a fresh block for each piece
// costs as much as copying it.
class SegmentBuffer {
public:
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    static constexpr std::size_t kReserve = 2;   // room for a carried sync before the block

    SegmentBuffer() : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(kReserve + kBlockSize)) {}
    std::uint8_t* data() { return bytes_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// A piece file is created only when it receives a byte (a carried sync or a
// byte of the input); a name that cannot be created (an empty one included),
// that is a folder or no file at all, or that is one of the kept files,
// consumes the piece's bytes all the same. The piece is written under a
// temporary name (base/new_file.h) and takes its name only when whole: a
// piece whose input fails to read, or that cannot be written, leaves nothing,
// and an existing file or link of its name is replaced, never written
// through. Only a read that this copy makes counts as the input's failure: an
// input that is done (not opened, ended, a start before the file) gives only
// the carry. The copy moves the input's offset past the bytes it consumed
// (to where a failed read began), and marks it ended or failed.
// With temporaries, the piece's temporary is made in that folder of the
// run's own beside it (base/new_file.h).
SegmentResult CopySegment(PieceInput& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry, SegmentBuffer& buffer, const FileIdentitySet* kept = nullptr,
                          const StagingFolder* temporaries = nullptr);
// The same with a block of its own, for a single piece.
SegmentResult CopySegment(PieceInput& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry);

// The byte count of a signed 32-bit cut size or span: a negative one runs to
// the end of the input, also of one of 4 GiB and more.
inline std::uint64_t ByteCountOf(std::int64_t value) {
    return value < 0 ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

}   // namespace vorlix
