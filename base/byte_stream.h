// Buffered byte file stream with the states that every reader of the system
// relies on:
//  - a read that finds no byte (or a block read that gets fewer bytes than
//    asked) sets both end-of-file and failed; reading the last byte does not
//    yet set end-of-file, only the next read does;
//  - a failed seek sets failed (and IoError() when the system refused it, not
//    for a target before the start); a seek neither tests nor clears the
//    states; a seek the stream makes itself (to give back read-ahead) that
//    fails leaves it failed, as its offset is then unknown;
//  - once failed or at end, every read and write does nothing until the
//    stream is closed (or ClearState is called);
//  - a stream whose opening failed is failed but not at its end;
//  - a read that delivers nothing leaves the caller's buffer unchanged;
//  - a read or write that the system refuses sets failed and IoError(), but
//    not end-of-file: a failed read is never taken for the end of the file.
//    The error stays until the stream is closed or opened again (ClearState
//    keeps it), so a reader that clears the states still sees it.
// Text mode is the same on every platform: CR LF reads as one line feed and a
// line feed is written as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

enum class StreamMode {
    ReadBinary,     // existing file, bytes
    ReadText,       // existing file, CR LF read as LF
    WriteBinary,    // create or truncate
    WriteText,      // create or truncate, LF written as CR LF
    UpdateBinary,   // an existing file, contents kept, position at end; seeks move the write position
};

class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const char* path, StreamMode mode, FileAccess access = {}) { Open(path, mode, access); }
    ~ByteStream() { Close(); }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Gives true when the file could be opened. A failed open leaves the
    // stream failed. Every read and write of the file goes through the
    // access's faults, when it has any.
    bool Open(const char* path, StreamMode mode, FileAccess access = {});
    // Takes over a file opened for the mode (a write mode: it is used as it is, not emptied).
    void Adopt(NativeFile file, StreamMode mode, FileAccess access = {});
    // The access the stream was opened with: what a direct transfer on its
    // file, or a file opened on its behalf, goes through.
    FileAccess Access() const { return access_; }
    // Writes what is pending and closes; false when that write or the close failed.
    bool Close();
    bool IsOpen() const { return file_ != kNoNativeFile; }

    bool AtEnd() const { return atEnd_; }
    bool Failed() const { return failed_; }
    // Why the opening, a read or a write failed; code 0 when none did.
    FileError IoError() const { return error_; }
    // IoError(), or fallback for a failure the stream did not record (one
    // that came before it opened, or from the close).
    FileError IoErrorOr(FileError fallback) const { return error_ ? error_ : fallback; }
    // Clears failed and end-of-file, as the Lyrics3 reader does after a seek
    // before the start of a short file. Does nothing for a stream that never opened.
    void ClearState();

    // One byte; gives false (and sets end-of-file and failed) when none is left.
    bool ReadByte(std::uint8_t& out) {
        if (readPos_ < readEnd_ && !failed_) {
            out = buffer_[readPos_++];
            return true;
        }
        return ReadByteSlow(out);
    }
    // Up to dest.size() bytes; gives the count. A short read sets end-of-file and failed.
    std::size_t ReadBlock(std::span<std::uint8_t> dest);
    // Reads at most dest.size() - 1 characters, stopping before a line feed,
    // which is left in the stream. Gives the number of characters stored;
    // dest is terminated when that is at least 1 and untouched otherwise.
    // Meeting the end of the file before any character sets end-of-file and failed.
    std::size_t ReadLine(std::span<char> dest);
    // Reads at most dest.size() - 1 characters up to and including a line
    // feed; the line feed is consumed but not stored. Gives the number of
    // characters consumed (the line feed counts); dest is terminated when
    // that is at least 1 and untouched otherwise.
    std::size_t ReadLineConsumingFeed(std::span<char> dest);
    // Skips one character; gives false at the end (and sets the states).
    bool SkipChar();

    // Gives false (and sets failed) when the target is before the start of
    // the file, or when the system refused a call (IoError() says why).
    bool Seek(std::int64_t offset, SeekOrigin origin);
    // Where the stream stands; -1 when the system cannot tell, which leaves
    // the stream failed with that error, as a failed read would: what is
    // read or written next would be at an unknown place.
    std::int64_t Position() const;
    // The size of the open file; -1 when it cannot be asked (QuerySize gives
    // the cause). The stream's state is not changed.
    std::int64_t Size() const { return QuerySize().value; }
    FileResult<std::int64_t> QuerySize() const;

    bool WriteByte(std::uint8_t byte) {
        if (writeLen_ < kBufferSize && writing_ && !failed_ && !text_) {
            buffer_[writeLen_++] = byte;
            return true;
        }
        return WriteByteSlow(byte);
    }
    bool WriteBlock(std::span<const std::uint8_t> bytes);
    // Puts bytes over output still pending in the buffer, back bytes before
    // the end of what was written (a binary write), so that a header made
    // known only by what follows it costs no write of its own. Gives false,
    // and changes nothing, when those bytes are not all pending.
    bool OverwritePending(std::size_t back, std::span<const std::uint8_t> bytes);
    bool WriteText(std::string_view text);
    bool Flush();

    // Cuts the open file back to size bytes (pending output written first,
    // whatever became of that), as a writer that gives up puts the file's
    // old end back. Fails when the file is not open or the system refused;
    // the stream's position is then unknown.
    FileDone Truncate(std::int64_t size);

    // The system's file for base's own direct calls (a new file's stamp and
    // flush, the kernel copy into it); flushes pending output and drops read-ahead first, so that the file's
    // offset is the stream position. When either fails the stream is failed
    // and its offset is not to be trusted: the caller checks Failed().
    NativeFile SynchronizedDescriptor();
    // Tells the stream that count bytes were consumed or produced directly on
    // the file (its offset moved by count).
    void AdvanceAfterDirectTransfer(std::int64_t count) { (void)count; }
    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    bool ReadByteSlow(std::uint8_t& out);
    bool WriteByteSlow(std::uint8_t byte);
    bool Refill();   // false at end or on error (IoError set; the states set by the caller)
    void HitEndOrError() {
        failed_ = true;
        if (!error_) atEnd_ = true;
    }
    bool FlushWrite();
    bool DropReadAhead();   // false (failed, IoError set) when the offset could not be moved back
    bool RawWrite(const std::uint8_t* data, std::size_t size);
    int PeekRaw();   // next raw byte without consuming, -1 at end

    NativeFile file_ = kNoNativeFile;
    FileAccess access_;
    bool text_ = false;
    bool readable_ = false;
    bool writable_ = false;
    // Mutable: a position the system cannot give fails the stream (Position).
    mutable bool failed_ = false;
    bool atEnd_ = false;
    mutable FileError error_;
    bool writing_ = false;   // buffer holds pending output
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t readPos_ = 0;
    std::size_t readEnd_ = 0;
    std::size_t writeLen_ = 0;
};

}   // namespace vorlix
