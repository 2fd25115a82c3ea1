// The plain copy the frame operations are measured against: read and write
// in blocks of 1 MiB through user space, as an operation that looks at every
// byte must (cat on Linux copies inside the kernel, which such an operation
// cannot).
//
//   vorlix_rw_copy PIECE_BYTES OUT INPUT...
//
// The inputs, one after the other, go to OUT when PIECE_BYTES is 0, else to
// OUT0001, OUT0002, ... of PIECE_BYTES bytes each (the last takes the rest).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class Output {
public:
    Output(std::string base, std::uint64_t pieceBytes) : base_(std::move(base)), pieceBytes_(pieceBytes) {}
    ~Output() {
        if (fd_ >= 0) close(fd_);
    }

    bool Write(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if ((fd_ < 0 || (pieceBytes_ > 0 && inPiece_ == pieceBytes_)) && !Next()) return false;
            std::size_t take = size;
            if (pieceBytes_ > 0 && take > pieceBytes_ - inPiece_)
                take = static_cast<std::size_t>(pieceBytes_ - inPiece_);
            if (!WriteAll(fd_, data, take)) return false;
            inPiece_ += take;
            data += take;
            size -= take;
        }
        return true;
    }

    bool Finish() {
        if (fd_ < 0 && !Next()) return false;   // no input bytes: an empty output
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    bool Next() {
        if (fd_ >= 0 && close(fd_) != 0) return false;
        std::string name = base_;
        if (pieceBytes_ > 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%04d", ++pieces_);
            name += number;
        }
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        inPiece_ = 0;
        return fd_ >= 0;
    }

    std::string base_;
    std::uint64_t pieceBytes_;
    int fd_ = -1;
    int pieces_ = 0;
    std::uint64_t inPiece_ = 0;
};

}   // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PIECE_BYTES OUT INPUT...\n", argv[0]);
        return 2;
    }
    Output out(argv[2], std::strtoull(argv[1], nullptr, 10));
    std::vector<std::uint8_t> block(kBlock);
    for (int i = 3; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        for (;;) {
            const ssize_t n = read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                std::perror(argv[i]);
                return 1;
            }
            if (n == 0) break;
            if (!out.Write(block.data(), static_cast<std::size_t>(n))) {
                std::perror(argv[2]);
                return 1;
            }
        }
        close(fd);
    }
    if (!out.Finish()) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
