#include "base/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#define VORLIX_LSEEK _lseeki64
#define VORLIX_FSTAT _fstati64
using vorlix_stat_t = struct _stati64;
#else
#include <unistd.h>
#define VORLIX_LSEEK lseek
#define VORLIX_FSTAT fstat
using vorlix_stat_t = struct stat;
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace vorlix {
namespace {

std::int64_t writeBudget = -1;  // test hook, shared by all streams

// Reads as much as possible (retrying short reads); gives the count or -1.
long long ReadFully(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t chunk = std::min<std::size_t>(size - done, 1u << 30);
        const auto n = ::read(fd, data + done, static_cast<unsigned>(chunk));
        if (n < 0) return done > 0 ? static_cast<long long>(done) : -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

}  // namespace

void ByteStream::SetWriteBudgetForTesting(std::int64_t bytes) { writeBudget = bytes; }

bool ByteStream::Open(const char* path, StreamMode mode) {
    Close();
    text_ = mode == StreamMode::ReadText || mode == StreamMode::WriteText;
    readable_ = mode == StreamMode::ReadBinary || mode == StreamMode::ReadText;
    writable_ = !readable_;
    failed_ = false;
    atEnd_ = false;
    int flags = O_BINARY;
    switch (mode) {
        case StreamMode::ReadBinary:
        case StreamMode::ReadText: flags |= O_RDONLY; break;
        case StreamMode::WriteBinary:
        case StreamMode::WriteText: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case StreamMode::UpdateBinary: flags |= O_RDWR | O_CREAT; break;
    }
    fd_ = path != nullptr ? ::open(path, flags, 0666) : -1;
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    if (mode == StreamMode::UpdateBinary && VORLIX_LSEEK(fd_, 0, SEEK_END) < 0) failed_ = true;
    buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize + 1);
    return true;
}

void ByteStream::Close() {
    if (fd_ >= 0) {
        FlushWrite();
        ::close(fd_);
    }
    fd_ = -1;
    buffer_.reset();
    readPos_ = readEnd_ = writeLen_ = 0;
    writing_ = false;
}

void ByteStream::ClearState() {
    if (fd_ < 0) return;
    failed_ = false;
    atEnd_ = false;
}

bool ByteStream::Refill() {
    if (fd_ < 0 || !readable_) return false;
    readPos_ = readEnd_ = 0;
    const long long n = ReadFully(fd_, buffer_.get(), kBufferSize);
    if (n <= 0) return false;
    std::size_t size = static_cast<std::size_t>(n);
    if (text_) {
        // A CR at the end of the chunk may pair with the first byte of the next one.
        if (buffer_[size - 1] == '\r') {
            std::uint8_t next;
            const long long m = ReadFully(fd_, &next, 1);
            if (m == 1) {
                if (next == '\n') {
                    buffer_[size - 1] = '\n';
                } else {
                    // Left for the next chunk: it may itself be a CR that pairs with what follows.
                    VORLIX_LSEEK(fd_, -1, SEEK_CUR);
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
    if (failed_ || fd_ < 0) return false;
    if (readPos_ >= readEnd_ && !Refill()) {
        atEnd_ = failed_ = true;
        return false;
    }
    out = buffer_[readPos_++];
    return true;
}

std::size_t ByteStream::ReadBlock(std::span<std::uint8_t> dest) {
    if (failed_ || fd_ < 0 || !readable_) {
        if (fd_ >= 0 && !readable_) failed_ = true;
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
            const long long n = ReadFully(fd_, dest.data() + done, left);
            if (n > 0) done += static_cast<std::size_t>(n);
            if (n < static_cast<long long>(left)) break;
            continue;
        }
        if (!Refill()) break;
    }
    if (done < dest.size()) atEnd_ = failed_ = true;
    return done;
}

int ByteStream::PeekRaw() {
    if (readPos_ >= readEnd_ && !Refill()) return -1;
    return buffer_[readPos_];
}

std::size_t ByteStream::ReadLine(std::span<char> dest) {
    if (failed_ || fd_ < 0 || dest.empty()) return 0;
    std::size_t stored = 0;
    while (stored + 1 < dest.size()) {
        const int c = PeekRaw();
        if (c < 0) {
            atEnd_ = failed_ = true;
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
    if (failed_ || fd_ < 0 || dest.empty()) return 0;
    std::size_t consumed = 0;
    std::size_t stored = 0;
    while (consumed + 1 < dest.size()) {
        const int c = PeekRaw();
        if (c < 0) {
            atEnd_ = failed_ = true;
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

void ByteStream::DropReadAhead() {
    if (readPos_ < readEnd_ && fd_ >= 0 && !text_) {
        VORLIX_LSEEK(fd_, -static_cast<std::int64_t>(readEnd_ - readPos_), SEEK_CUR);
    }
    readPos_ = readEnd_ = 0;
}

std::int64_t ByteStream::Position() const {
    if (fd_ < 0) return -1;
    const std::int64_t raw = VORLIX_LSEEK(fd_, 0, SEEK_CUR);
    if (raw < 0) return -1;
    return raw - static_cast<std::int64_t>(readEnd_ - readPos_) + static_cast<std::int64_t>(writeLen_);
}

bool ByteStream::Seek(std::int64_t offset, SeekOrigin origin) {
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current) {
        base = Position();
    } else if (origin == SeekOrigin::End) {
        FlushWrite();
        vorlix_stat_t info;
        if (VORLIX_FSTAT(fd_, &info) != 0) {
            failed_ = true;
            return false;
        }
        base = static_cast<std::int64_t>(info.st_size);
    }
    const std::int64_t target = base + offset;
    if (target < 0) {
        failed_ = true;
        return false;
    }
    FlushWrite();
    readPos_ = readEnd_ = 0;
    if (VORLIX_LSEEK(fd_, target, SEEK_SET) < 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool ByteStream::RawWrite(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = std::min<std::size_t>(size - done, 1u << 30);
        if (writeBudget >= 0) {
            if (writeBudget == 0) return false;
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(writeBudget));
        }
        const auto n = ::write(fd_, data + done, static_cast<unsigned>(chunk));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
        if (writeBudget >= 0) writeBudget -= n;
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
    if (failed_ || fd_ < 0 || !writable_) {
        if (fd_ >= 0 && !writable_) failed_ = true;
        return false;
    }
    if (!writing_) {
        DropReadAhead();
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
    if (failed_ || fd_ < 0 || !writable_) {
        if (fd_ >= 0 && !writable_) failed_ = true;
        return false;
    }
    if (text_) {
        for (std::uint8_t b : bytes) {
            if (!WriteByteSlow(b)) return false;
        }
        return true;
    }
    if (!writing_) {
        DropReadAhead();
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

bool ByteStream::WriteText(std::string_view text) {
    return WriteBlock(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ByteStream::Flush() {
    if (fd_ < 0) return false;
    return FlushWrite() && !failed_;
}

int ByteStream::SynchronizedDescriptor() {
    if (fd_ < 0) return -1;
    FlushWrite();
    DropReadAhead();
    return fd_;
}

}  // namespace vorlix
