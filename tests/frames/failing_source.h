// A byte source for the frame layer's read-error tests: the bytes of a
// vector, but the n-th read fails with a chosen error (or, as a file cut
// short while it is read would, gives nothing past a given offset). Run
// once with no failure to learn how many reads a run makes.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "frames/file_io.h"
#include "support/test_files.h"

namespace vorlix::testing {

class FailingSource : public ByteSource {
public:
    // failAt: the read that fails, counting from 1; 0: none.
    explicit FailingSource(const Bytes& bytes, std::uint64_t failAt = 0, FileError error = FileError{EIO})
        : bytes_(bytes), failAt_(failAt), error_(error) {}

    // Reads end at offset, as if the file were no longer there.
    void EndAt(std::uint64_t offset) { endAt_ = offset; }

    std::uint64_t Size() const override { return bytes_.size(); }
    ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (++reads_ == failAt_) return {0, error_};
        const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), endAt_);
        if (offset >= end) return {};
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end - offset));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
        return {count, {}};
    }
    std::uint64_t Reads() const { return reads_; }

private:
    const Bytes& bytes_;
    std::uint64_t failAt_;
    FileError error_;
    std::uint64_t endAt_ = UINT64_MAX;
    std::uint64_t reads_ = 0;
};

}   // namespace vorlix::testing
