#include "stream/segment_copier.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "stream/raw_io.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kSyncFirst = 0xFF;
constexpr std::uint8_t kSyncSecondAbove = 0xE0;
// The plain phase goes by reads and writes of this size; a kernel-side copy
// (copy_file_range) measured slower here for pieces of about a megabyte.
constexpr std::size_t kBlockSize = 256 * 1024;
// The extension usually ends within one frame, so its first reads are small
// and grow only while no sync turns up.
constexpr std::size_t kFirstScanRead = 4 * 1024;

// The piece file, opened at its first byte.
class PieceFile {
public:
    explicit PieceFile(const PathBuffer& name) : name_(name) {}

    void Write(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        if (!Ready()) {
            complete_ = false;
            return;
        }
        if (!stream_.WriteBlock(bytes)) complete_ = false;
    }

    SegmentResult Finish() {
        if (state_ == State::Open && !stream_.Flush()) complete_ = false;
        stream_.Close();
        return SegmentResult{state_ == State::Open, complete_};
    }

private:
    enum class State { NotCreated, Open, Unwritable };

    bool Ready() {
        if (state_ == State::NotCreated) {
            state_ = !name_.empty() && stream_.Open(name_.c_str(), StreamMode::WriteBinary) ? State::Open
                                                                                           : State::Unwritable;
        }
        return state_ == State::Open;
    }

    const PathBuffer& name_;
    ByteStream stream_;
    State state_ = State::NotCreated;
    bool complete_ = true;
};

// Reads the input through its descriptor with its own read-ahead; Finish
// leaves the input positioned after the last byte consumed and, when a read
// found the end, in the end-of-file state, as byte-wise reads would.
class InputCursor {
public:
    InputCursor(ByteStream& input, std::uint8_t* buffer) : input_(input), buffer_(buffer) {
        usable_ = input.IsOpen() && !input.Failed();
        if (usable_) fd_ = input.SynchronizedDescriptor();
        usable_ = fd_ >= 0;
    }

    bool AtEnd() const { return !usable_ || hitEnd_; }
    std::span<const std::uint8_t> Available() const { return {buffer_ + pos_, end_ - pos_}; }
    void Consume(std::size_t count) { pos_ += count; }

    // Refills an empty buffer with up to want bytes; false at the end.
    bool Refill(std::size_t want) {
        if (AtEnd()) return false;
        pos_ = 0;
        end_ = ReadDescriptor(fd_, {buffer_, std::min(want, kBlockSize)});
        if (end_ == 0) hitEnd_ = true;
        return end_ > 0;
    }
    bool NextByte(std::uint8_t& byte, std::size_t want) {
        if (pos_ == end_ && !Refill(want)) return false;
        byte = buffer_[pos_++];
        return true;
    }

    void Finish() {
        if (!usable_) return;
        SeekDescriptorBy(fd_, -static_cast<std::int64_t>(end_ - pos_));
        pos_ = end_ = 0;
        if (hitEnd_) {
            std::uint8_t ignored;
            input_.ReadByte(ignored);   // finds no byte and sets the stream's end-of-file state
        }
    }

private:
    ByteStream& input_;
    std::uint8_t* buffer_;
    int fd_ = -1;
    bool usable_ = false;
    bool hitEnd_ = false;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The plain phase: at least one byte, then on to count bytes, without looking
// for frame syncs.
void CopyPlain(InputCursor& input, PieceFile& piece, std::uint64_t count) {
    std::uint64_t left = std::max<std::uint64_t>(count, 1);
    while (left > 0) {
        // No further than the phase needs: the extension phase reads on in small steps.
        if (!input.Refill(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockSize)))) return;
        const auto bytes = input.Available();
        piece.Write(bytes);
        input.Consume(bytes.size());
        left -= bytes.size();
    }
}

// The extension phase: on to the next frame sync within the budget of count
// bytes (a pair counts two and is never split), the sync itself held back.
void CopyToNextSync(InputCursor& input, PieceFile& piece, std::uint64_t count, SyncCarry& carry) {
    // Held below the signed limit: a count that runs to the end is UINT64_MAX.
    std::int64_t budget = static_cast<std::int64_t>(std::clamp<std::uint64_t>(count, 1, INT64_MAX));
    std::size_t readSize = kFirstScanRead;
    while (budget > 0) {
        if (input.Available().empty()) {
            if (!input.Refill(readSize)) return;
            readSize = std::min(readSize * 2, kBlockSize);
        }
        const auto bytes = input.Available();
        const std::size_t scan = static_cast<std::size_t>(std::min<std::int64_t>(budget, bytes.size()));
        const void* found = std::memchr(bytes.data(), kSyncFirst, scan);
        if (found == nullptr) {
            piece.Write(bytes.first(scan));
            input.Consume(scan);
            budget -= static_cast<std::int64_t>(scan);
            continue;
        }
        const std::size_t before = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        piece.Write(bytes.first(before));
        input.Consume(before + 1);
        budget -= static_cast<std::int64_t>(before);
        std::uint8_t second;
        if (!input.NextByte(second, readSize)) {
            // A lone 0xFF ends the input and the piece; nothing is held back.
            piece.Write(std::span<const std::uint8_t>(&kSyncFirst, 1));
            return;
        }
        if (second > kSyncSecondAbove) {
            carry.secondByte = second;
            carry.pending = true;
            return;
        }
        const std::uint8_t pair[2] = {kSyncFirst, second};
        piece.Write(pair);
        budget -= 2;
    }
}

}  // namespace

SegmentResult CopySegment(ByteStream& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry) {
    PieceFile piece(pieceName);
    if (carry.pending) {
        const std::uint8_t carried[2] = {kSyncFirst, carry.secondByte};
        piece.Write(carried);
        carry.pending = false;
    }
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
    InputCursor cursor(input, buffer.get());
    CopyPlain(cursor, piece, byteCount);
    if (syncCheck) CopyToNextSync(cursor, piece, byteCount, carry);
    cursor.Finish();
    return piece.Finish();
}

}  // namespace vorlix
