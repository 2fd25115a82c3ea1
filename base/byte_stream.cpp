#include "base/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace vorlix {
namespace {

NativeAccess AccessOf(StreamMode mode) {
    switch (mode) {
    case StreamMode::ReadBinary:
    case StreamMode::ReadText:
        return NativeAccess::Read;
    case StreamMode::WriteBinary:
    case StreamMode::WriteText:
        return NativeAccess::WriteTruncate;
    case StreamMode::UpdateBinary:
        break;
    }
    return NativeAccess::Update;
}

}   // namespace

bool ByteStream::Open(const char* path, StreamMode mode, FileAccess access) {
    const auto opened = OpenNativeFile(path, AccessOf(mode), access.faults);
    Adopt(opened.value, mode, access);
    if (!IsOpen()) {
        error_ = opened.error;
        return false;
    }
    if (mode != StreamMode::UpdateBinary) return true;
    if (const auto end = SeekNativeFile(file_, 0, SeekOrigin::End, access_.faults); !end) {
        failed_ = true;
        error_ = end.error;
    }
    return true;
}

void ByteStream::Adopt(NativeFile file, StreamMode mode, FileAccess access) {
    Close();
    access_ = access;
    text_ = mode == StreamMode::ReadText || mode == StreamMode::WriteText;
    readable_ = mode == StreamMode::ReadBinary || mode == StreamMode::ReadText;
    writable_ = !readable_;
    atEnd_ = false;
    error_ = {};
    file_ = file;
    failed_ = file_ == kNoNativeFile;
    if (!failed_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize + 1);
}

bool ByteStream::Close() {
    bool ok = true;
    if (file_ != kNoNativeFile) {
        ok = FlushWrite();
        if (const FileDone closed = CloseNativeFile(file_); !closed) {
            if (!error_) error_ = closed.error;
            ok = false;
        }
    }
    file_ = kNoNativeFile;
    buffer_.reset();
    readPos_ = readEnd_ = writeLen_ = 0;
    writing_ = false;
    return ok;
}

void ByteStream::ClearState() {
    if (file_ == kNoNativeFile) return;
    failed_ = false;
    atEnd_ = false;
}

bool ByteStream::Refill() {
    if (file_ == kNoNativeFile || !readable_) return false;
    readPos_ = readEnd_ = 0;
    const auto got = ReadNativeFile(file_, buffer_.get(), kBufferSize, access_.faults);
    if (!got) error_ = got.error;
    if (!got || *got == 0) return false;
    std::size_t size = *got;
    if (text_) {
        // A CR at the end of the chunk may pair with the first byte of the next one.
        if (buffer_[size - 1] == '\r') {
            std::uint8_t next;
            const auto more = ReadNativeFile(file_, &next, 1, access_.faults);
            if (!more) {
                error_ = more.error;
                return false;
            }
            if (*more == 1) {
                if (next == '\n') {
                    buffer_[size - 1] = '\n';
                } else if (const auto back = SeekNativeFile(file_, -1, SeekOrigin::Current, access_.faults); !back) {
                    // Left for the next chunk (it may itself be a CR that pairs
                    // with what follows); a byte that cannot be left is lost.
                    error_ = back.error;
                    return false;
                }
            }
        }
        std::size_t out = 0;
        for (std::size_t in = 0; in < size; ++in) {
            if (buffer_[in] == '\r' && in + 1 < size && buffer_[in + 1] == '\n') continue;
            buffer_[out++] = buffer_[in];
        }
        size = out;
    }
    readEnd_ = size;
    return true;
}

bool ByteStream::ReadByteSlow(std::uint8_t& out) {
    if (failed_ || file_ == kNoNativeFile) return false;
    if (readPos_ >= readEnd_ && !Refill()) {
        HitEndOrError();
        return false;
    }
    out = buffer_[readPos_++];
    return true;
}

std::size_t ByteStream::ReadBlock(std::span<std::uint8_t> dest) {
    if (failed_ || file_ == kNoNativeFile || !readable_) {
        if (file_ != kNoNativeFile && !readable_) failed_ = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < dest.size()) {
        if (readPos_ < readEnd_) {
            const std::size_t n = std::min(dest.size() - done, readEnd_ - readPos_);
            std::memcpy(dest.data() + done, buffer_.get() + readPos_, n);
            readPos_ += n;
            done += n;
            continue;
        }
        const std::size_t left = dest.size() - done;
        if (!text_ && left >= kBufferSize) {
            // Large binary reads bypass the buffer.
            const auto got = ReadNativeFile(file_, dest.data() + done, left, access_.faults);
            if (!got) error_ = got.error;
            done += *got;
            if (!got || *got < left) break;
            continue;
        }
        if (!Refill()) break;
    }
    if (done < dest.size()) HitEndOrError();
    return done;
}

int ByteStream::PeekRaw() {
    if (readPos_ >= readEnd_ && !Refill()) return -1;
    return buffer_[readPos_];
}

std::size_t ByteStream::ReadLine(std::span<char> dest) {
    if (failed_ || file_ == kNoNativeFile || dest.empty()) return 0;
    std::size_t stored = 0;
    while (stored + 1 < dest.size()) {
        const int c = PeekRaw();
        if (c < 0) {
            HitEndOrError();
            break;
        }
        if (c == '\n') break;
        dest[stored++] = static_cast<char>(c);
        ++readPos_;
    }
    if (stored > 0) dest[stored] = '\0';
    return stored;
}

std::size_t ByteStream::ReadLineConsumingFeed(std::span<char> dest) {
    if (failed_ || file_ == kNoNativeFile || dest.empty()) return 0;
    std::size_t consumed = 0;
    std::size_t stored = 0;
    while (consumed + 1 < dest.size()) {
        const int c = PeekRaw();
        if (c < 0) {
            HitEndOrError();
            break;
        }
        ++readPos_;
        ++consumed;
        if (c == '\n') break;
        dest[stored++] = static_cast<char>(c);
    }
    if (consumed > 0) dest[stored] = '\0';
    return consumed;
}

bool ByteStream::SkipChar() {
    std::uint8_t ignored;
    return ReadByte(ignored);
}

bool ByteStream::DropReadAhead() {
    const std::int64_t ahead = static_cast<std::int64_t>(readEnd_ - readPos_);
    readPos_ = readEnd_ = 0;
    if (ahead == 0 || file_ == kNoNativeFile || text_) return true;
    const auto back = SeekNativeFile(file_, -ahead, SeekOrigin::Current, access_.faults);
    if (back) return true;
    // The file's offset is not where the stream stands: nothing more may go through it.
    failed_ = true;
    if (!error_) error_ = back.error;
    return false;
}

std::int64_t ByteStream::Position() const {
    if (file_ == kNoNativeFile) return -1;
    const auto raw = SeekNativeFile(file_, 0, SeekOrigin::Current, access_.faults);
    if (!raw) {
        failed_ = true;
        if (!error_) error_ = raw.error;
        return -1;
    }
    return *raw - static_cast<std::int64_t>(readEnd_ - readPos_) + static_cast<std::int64_t>(writeLen_);
}

FileResult<std::int64_t> ByteStream::QuerySize() const {
    if (file_ == kNoNativeFile) return {-1, error_ ? error_ : FileError{IoErrorCode()}};
    return NativeFileSize(file_, access_.faults);
}

bool ByteStream::Seek(std::int64_t offset, SeekOrigin origin) {
    if (file_ == kNoNativeFile) {
        failed_ = true;
        return false;
    }
    std::int64_t base = 0;
    if (origin != SeekOrigin::Start) {
        if (origin == SeekOrigin::End && !FlushWrite()) return false;
        if (origin == SeekOrigin::Current) {
            // A position the system cannot give has failed the stream with its error.
            base = Position();
            if (base < 0) return false;
        } else {
            const auto size = NativeFileSize(file_, access_.faults);
            if (!size) {
                failed_ = true;
                if (!error_) error_ = size.error;
                return false;
            }
            base = *size;
        }
    }
    const std::int64_t target = base + offset;
    if (target < 0) {
        failed_ = true;
        return false;
    }
    // Pending output that cannot be written fails the seek: the caller
    // would go on writing elsewhere, the bytes lost.
    if (!FlushWrite()) return false;
    readPos_ = readEnd_ = 0;
    if (const auto moved = SeekNativeFile(file_, target, SeekOrigin::Start, access_.faults); !moved) {
        failed_ = true;
        if (!error_) error_ = moved.error;
        return false;
    }
    return true;
}

bool ByteStream::RawWrite(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const auto put = WriteNativeFile(file_, data + done, size - done, access_.faults);
        if (!put || *put == 0) {
            if (!error_) error_ = put ? FileError{IoErrorCode()} : put.error;
            return false;
        }
        done += *put;
    }
    return true;
}

bool ByteStream::FlushWrite() {
    if (!writing_ || writeLen_ == 0) {
        writing_ = writing_ && writeLen_ > 0;
        return true;
    }
    const bool ok = RawWrite(buffer_.get(), writeLen_);
    writeLen_ = 0;
    writing_ = false;
    if (!ok) failed_ = true;
    return ok;
}

bool ByteStream::WriteByteSlow(std::uint8_t byte) {
    if (failed_ || file_ == kNoNativeFile || !writable_) {
        if (file_ != kNoNativeFile && !writable_) failed_ = true;
        return false;
    }
    if (!writing_) {
        if (!DropReadAhead()) return false;
        writing_ = true;
        writeLen_ = 0;
    }
    if (text_ && byte == '\n') {
        if (writeLen_ + 2 > kBufferSize && !FlushWrite()) return false;
        writing_ = true;
        buffer_[writeLen_++] = '\r';
        buffer_[writeLen_++] = '\n';
        return true;
    }
    if (writeLen_ >= kBufferSize && !FlushWrite()) return false;
    writing_ = true;
    buffer_[writeLen_++] = byte;
    return true;
}

bool ByteStream::WriteBlock(std::span<const std::uint8_t> bytes) {
    if (failed_ || file_ == kNoNativeFile || !writable_) {
        if (file_ != kNoNativeFile && !writable_) failed_ = true;
        return false;
    }
    // Nothing to write (an empty vector's span may have no data at all).
    if (bytes.empty()) return true;
    if (text_) {
        for (std::uint8_t b : bytes) {
            if (!WriteByteSlow(b)) return false;
        }
        return true;
    }
    if (!writing_) {
        if (!DropReadAhead()) return false;
        writing_ = true;
        writeLen_ = 0;
    }
    if (writeLen_ + bytes.size() <= kBufferSize) {
        std::memcpy(buffer_.get() + writeLen_, bytes.data(), bytes.size());
        writeLen_ += bytes.size();
        return true;
    }
    if (!FlushWrite()) return false;
    if (bytes.size() >= kBufferSize) {
        if (!RawWrite(bytes.data(), bytes.size())) {
            failed_ = true;
            return false;
        }
        return true;
    }
    writing_ = true;
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    writeLen_ = bytes.size();
    return true;
}

bool ByteStream::OverwritePending(std::size_t back, std::span<const std::uint8_t> bytes) {
    if (failed_ || !writing_ || text_ || back > writeLen_ || bytes.size() > back) return false;
    std::memcpy(buffer_.get() + (writeLen_ - back), bytes.data(), bytes.size());
    return true;
}

bool ByteStream::WriteText(std::string_view text) {
    return WriteBlock(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ByteStream::Flush() {
    if (file_ == kNoNativeFile) return false;
    return FlushWrite() && !failed_;
}

FileDone ByteStream::Truncate(std::int64_t size) {
    if (file_ == kNoNativeFile) return {error_ ? error_ : FileError{IoErrorCode()}};
    if (FlushWrite()) DropReadAhead();
    return TruncateNativeFile(file_, size);
}

NativeFile ByteStream::SynchronizedDescriptor() {
    if (file_ == kNoNativeFile) return kNoNativeFile;
    // A failure of either leaves the stream failed, which the caller checks.
    if (FlushWrite()) DropReadAhead();
    return file_;
}

}   // namespace vorlix
