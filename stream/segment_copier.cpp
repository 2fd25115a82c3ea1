#include "stream/segment_copier.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "base/new_file.h"
#include "format/sync_pair.h"

namespace vorlix {

namespace {

using format::kSyncFirst;
using format::kSyncSecondAbove;
constexpr std::size_t kBlockSize = SegmentBuffer::kBlockSize;
constexpr std::size_t kReserve = SegmentBuffer::kReserve;
// The extension usually ends within one frame: the plain phase reads this
// much beyond its count, so that the extension mostly finds its sync in the
// same block and the piece goes out in one write. Further reads start this
// small and grow only while no sync turns up.
constexpr std::size_t kFirstScanRead = 4 * 1024;

// The piece file, created under a temporary name at its first byte. Its
// name is looked at only when the piece cannot take it (the rename finds it
// taken, or the creation or a write fails): most names are new, and under
// Wine every look at a name that is not there reads the whole folder. What
// the name holds then decides as a look before the first byte would have:
// one of the kept files leaves the piece out, and a folder, FIFO or device
// makes it unwritable (a rename would replace a device node); its bytes,
// written to the temporary, go with it.
class PieceFile {
public:
    // The piece goes through the same access as its input.
    PieceFile(const PathBuffer& name, const FileIdentitySet* kept, FileAccess access,
              const StagingFolder* temporaries)
        : name_(name), kept_(kept), access_(access), temporaries_(temporaries) {}

    void Write(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        if (!Ready()) {
            complete_ = false;
            return;
        }
        // A failed write leaves its error in the stream, which the commit refuses.
        file_.Stream().WriteBlock(bytes);
    }

    SegmentResult Finish(FileError readError) {
        if (state_ == State::Open) {
            if (readError) {
                // The bytes after the failed read are unknown: a piece cut there would be taken for whole.
                file_.Discard();
                return {false, false, false, readError, {}, FailureStep::Write};
            }
            // New names are not flushed one by one (as a plain split does not), so
            // the copy keeps the disk's pace; a name that exists is replaced only
            // after its new contents are on the disk.
            if (file_.Commit(CommitMode::FlushIfReplacing, [this] { return NameRefusal(); })) {
                return {true, complete_, false, {}, {}, FailureStep::Write};
            }
            complete_ = false;
            if (state_ == State::Open) {
                writeError_ = file_.Error();
                // A write the stream held back can still fail in the commit's flush.
                writeStep_ = file_.RenameRefused() ? FailureStep::Commit : FailureStep::Write;
                state_ = State::Unwritable;
                NameRefusal();
            }
        }
        return {false, complete_, state_ == State::Kept, readError, writeError_, writeStep_};
    }

private:
    enum class State { NotCreated, Open, Unwritable, Kept };

    bool Ready() {
        if (state_ == State::NotCreated) state_ = OpenPiece();
        return state_ == State::Open;
    }

    State OpenPiece() {
        if (name_.empty()) return State::Unwritable;
        if (file_.Create(name_.c_str(), access_, temporaries_)) return State::Open;
        writeError_ = file_.Error();
        writeStep_ = FailureStep::Create;
        state_ = State::Unwritable;
        NameRefusal();
        return state_;
    }

    // What the piece's name holds, once, when the piece cannot take it: a
    // cause (and the piece's state) when the name refuses the piece, none
    // when it may be replaced.
    FileError NameRefusal() {
        if (nameLooked_) return {};
        nameLooked_ = true;
        const FileKind kind = KindOfPath(name_.c_str());
        if (kind == FileKind::Folder || kind == FileKind::Other) {
            writeError_ = ErrorForKind(kind);
            writeStep_ = FailureStep::Create;
            state_ = State::Unwritable;
            return writeError_;
        }
        if (kind != FileKind::Missing && kept_ != nullptr && kept_->Holds(name_.c_str())) {
            writeError_ = {};
            state_ = State::Kept;
            return FileError{FileError::kNotRegular};
        }
        return {};
    }

    const PathBuffer& name_;
    const FileIdentitySet* kept_;
    FileAccess access_;
    const StagingFolder* temporaries_;
    NewFile file_;
    FileError writeError_;
    FailureStep writeStep_ = FailureStep::Write;
    State state_ = State::NotCreated;
    bool complete_ = true;
    bool nameLooked_ = false;
};

// Reads the input at its offset with its own read-ahead and passes the
// bytes taken to the piece as one write for each block; Finish moves the
// input's offset past the bytes consumed (the read-ahead beyond them is read
// again by the next piece) and, when a read found the end, marks it ended,
// as byte-wise reads would.
class InputCursor {
public:
    InputCursor(PieceInput& input, PieceFile& piece, SegmentBuffer& buffer)
        : input_(input), piece_(piece), buffer_(buffer.data()), readAt_(input.offset), reading_(!input.Done()) {}

    bool AtEnd() const { return !reading_ || hitEnd_; }
    std::span<const std::uint8_t> Available() const { return {buffer_ + pos_, end_ - pos_}; }

    // Bytes that go out before the first byte of the input: a carried sync,
    // placed in front of the block so that the first write takes both.
    void Prepend(std::span<const std::uint8_t> bytes) {
        std::memcpy(buffer_ + kReserve - bytes.size(), bytes.data(), bytes.size());
        pending_ = kReserve - bytes.size();
    }
    // Consumes count available bytes for the piece.
    void Take(std::size_t count) {
        pos_ += count;
        consumed_ += count;
    }
    // Consumes count available bytes that the piece does not get.
    void Skip(std::size_t count) {
        Flush();
        pos_ += count;
        pending_ = pos_;
        consumed_ += count;
    }
    std::uint64_t Consumed() const { return consumed_; }
    // Hands the bytes taken so far to the piece.
    void Flush() {
        if (pending_ < pos_) piece_.Write({buffer_ + pending_, pos_ - pending_});
        pending_ = pos_;
    }

    // Refills an empty buffer with up to want bytes; false at the end.
    bool Refill(std::size_t want) {
        if (AtEnd()) return false;
        // Bytes before the block (a prepended sync) stay, to go out with it.
        if (pos_ != kReserve) {
            Flush();
            pending_ = kReserve;
        }
        pos_ = end_ = kReserve;
        const ReadResult got = input_.file.ReadAt(readAt_, {buffer_ + kReserve, std::min(want, kBlockSize)});
        if (got.error) {
            readError_ = got.error;
            hitEnd_ = true;
            return false;
        }
        end_ += got.count;
        readAt_ += got.count;
        if (got.count == 0) {
            hitEnd_ = true;
            // An end before the size the file had at the start: it was cut short.
            if (readAt_ < input_.file.Size()) readError_ = FileError{FileError::kShortRead};
        }
        return end_ > kReserve;
    }
    // The next byte, consumed without going to the piece; false at the end.
    bool NextByte(std::uint8_t& byte, std::size_t want) {
        if (pos_ == end_ && !Refill(want)) return false;
        byte = buffer_[pos_];
        Skip(1);
        return true;
    }

    FileError ReadError() const { return readError_; }

    void Finish() {
        Flush();
        input_.offset += consumed_;
        pos_ = end_ = pending_ = kReserve;
        if (readError_) {
            input_.error = readError_;
        } else if (hitEnd_) {
            input_.ended = true;
        }
    }

private:
    PieceInput& input_;
    PieceFile& piece_;
    std::uint8_t* buffer_;
    std::uint64_t readAt_;   // where the next read begins
    bool reading_;           // the input was not done when the copy began
    bool hitEnd_ = false;
    FileError readError_;
    std::uint64_t consumed_ = 0;
    std::size_t pos_ = kReserve;
    std::size_t end_ = kReserve;
    std::size_t pending_ = kReserve;   // the bytes taken but not yet written are [pending_, pos_)
};

// The plain phase: at least one byte, then on to count bytes, without looking
// for frame syncs. Its last read goes lookahead bytes further, for the
// extension phase.
void CopyPlain(InputCursor& input, std::uint64_t count, std::size_t lookahead) {
    std::uint64_t left = std::max<std::uint64_t>(count, 1);
    while (left > 0) {
        // Compared before adding: a count that runs to the end is UINT64_MAX.
        const std::size_t want =
            left >= kBlockSize ? kBlockSize : std::min(static_cast<std::size_t>(left) + lookahead, kBlockSize);
        if (!input.Refill(want)) return;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, input.Available().size()));
        input.Take(take);
        left -= take;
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
            input.Take(scan);
            budget -= static_cast<std::int64_t>(scan);
            continue;
        }
        const std::size_t before = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        input.Take(before);
        budget -= static_cast<std::int64_t>(before);
        std::uint8_t second;
        if (before + 1 < bytes.size()) {
            second = bytes[before + 1];
            if (second <= kSyncSecondAbove) {
                input.Take(2);
                budget -= 2;
                continue;
            }
            input.Skip(2);
        } else {
            input.Skip(1);
            if (!input.NextByte(second, readSize)) {
                // A lone 0xFF ends the input and the piece; nothing is held back.
                piece.Write(std::span<const std::uint8_t>(&kSyncFirst, 1));
                return;
            }
            if (second <= kSyncSecondAbove) {
                const std::uint8_t pair[2] = {kSyncFirst, second};
                piece.Write(pair);
                budget -= 2;
                continue;
            }
        }
        carry.secondByte = second;
        carry.pending = true;
        return;
    }
}

}   // namespace

SegmentResult CopySegment(PieceInput& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry, SegmentBuffer& buffer, const FileIdentitySet* kept,
                          const StagingFolder* temporaries) {
    PieceFile piece(pieceName, kept, input.file.Access(), temporaries);
    InputCursor cursor(input, piece, buffer);
    if (carry.pending) {
        const std::uint8_t carried[2] = {kSyncFirst, carry.secondByte};
        cursor.Prepend(carried);
        carry.pending = false;
    }
    CopyPlain(cursor, byteCount, syncCheck ? kFirstScanRead : 0);
    if (syncCheck) CopyToNextSync(cursor, piece, byteCount, carry);
    cursor.Finish();
    SegmentResult result = piece.Finish(cursor.ReadError());
    result.consumed = cursor.Consumed();
    return result;
}

SegmentResult CopySegment(PieceInput& input, const PathBuffer& pieceName, std::uint64_t byteCount, bool syncCheck,
                          SyncCarry& carry) {
    SegmentBuffer buffer;
    return CopySegment(input, pieceName, byteCount, syncCheck, carry, buffer);
}

}   // namespace vorlix
