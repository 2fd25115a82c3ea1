#include "stream/compare_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/byte_source.h"

namespace vorlix {
namespace {

// Blocks of a megabyte, as a plain copy reads them: fewer calls, which cost most under Wine.
constexpr std::size_t kCompareBlockSize = 1024 * 1024;
constexpr int kDumpBytes = 256;
constexpr int kDumpBytesPerLine = 16;
constexpr std::size_t kDumpTextSize = 800;   // 256 bytes at three characters each and 16 line ends

}   // namespace

Comparison CompareFiles(const char* outputPath, const char* firstPath, FileAccess access) {
    InputFile a(outputPath, access);
    InputFile b(firstPath, access);
    // A file that could not be opened never counts as ended.
    for (const auto& [file, path] : {std::pair{&a, outputPath}, std::pair{&b, firstPath}}) {
        if (!file->IsOpen()) {
            return Comparison{false, 0, CompareOutcome::NotOpened, StepFailed(path, FailureStep::Open, file->OpenError())};
        }
    }
    const auto blocks = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kCompareBlockSize);
    const std::span<std::uint8_t> blockA(blocks.get(), kCompareBlockSize);
    const std::span<std::uint8_t> blockB(blocks.get() + kCompareBlockSize, kCompareBlockSize);
    std::int64_t count = 0;
    bool same = false;
    for (std::uint64_t at = 0;; at += kCompareBlockSize) {
        const ReadResult gotA = a.ReadAt(at, blockA);
        const ReadResult gotB = gotA.error ? ReadResult{} : b.ReadAt(at, blockB);
        // A read error ends the comparison with nothing to say about the files.
        if (gotA.error || gotB.error) {
            return Comparison{false, 0, CompareOutcome::ReadFailed,
                              StepFailed(gotA.error ? outputPath : firstPath, FailureStep::Read,
                                         gotA.error ? gotA.error : gotB.error,
                                         PlaceOfFailedRead(static_cast<std::int64_t>(at)))};
        }
        const std::size_t common = std::min(gotA.count, gotB.count);
        // Equal blocks, the usual case, are settled by the library's word-wise
        // comparison; only a block that differs is searched byte by byte.
        if (std::memcmp(blockA.data(), blockB.data(), common) != 0) {
            const auto mismatch =
                std::mismatch(blockA.begin(), blockA.begin() + static_cast<std::ptrdiff_t>(common), blockB.begin());
            count += mismatch.first - blockA.begin();
            break;
        }
        count += static_cast<std::int64_t>(common);
        if (gotA.count != gotB.count) break;
        if (gotA.count < kCompareBlockSize) {
            same = true;   // both ran out together
            break;
        }
    }
    return Comparison{same, count, CompareOutcome::Compared, {}};
}

HeadDump HeadDumpText(const char* path, FileAccess access) {
    InputFile file(path, access);
    if (!file.IsOpen()) return HeadDump{std::nullopt, file.OpenError()};
    std::uint8_t head[kDumpBytes];
    const ReadResult read = file.ReadAt(0, head);
    // Bytes before a failed read are not shown: the dump would look like one of a short file.
    if (read.error) return HeadDump{std::nullopt, read.error};
    const std::size_t got = read.count;
    if (got == 0) return HeadDump{};
    char text[kDumpTextSize + 1];
    std::size_t length = 0;
    for (std::size_t i = 0; i < got; ++i) {
        length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, " %02x", head[i]));
        if ((i + 1) % kDumpBytesPerLine == 0) {
            length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, "\r\n"));
        }
    }
    return HeadDump{std::string(text, length), {}};
}

}   // namespace vorlix
