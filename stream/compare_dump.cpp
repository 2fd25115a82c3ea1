#include "stream/compare_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/byte_stream.h"

namespace vorlix {
namespace {

// Blocks of a megabyte, as a plain copy reads them: fewer calls, which cost most under Wine.
constexpr std::size_t kCompareBlockSize = 1024 * 1024;
constexpr int kDumpBytes = 256;
constexpr int kDumpBytesPerLine = 16;
constexpr std::size_t kDumpTextSize = 800;   // 256 bytes at three characters each and 16 line ends

}   // namespace

Comparison CompareFiles(const char* outputPath, const char* firstPath, FileAccess access) {
    ByteStream a(outputPath, StreamMode::ReadBinary, access);
    ByteStream b(firstPath, StreamMode::ReadBinary, access);
    // The first file that failed, and how, once it has: a read error ends
    // the comparison with nothing to say about the files.
    const auto failure = [&]() -> std::optional<Failure> {
        for (const auto& [stream, path] : {std::pair{&a, outputPath}, std::pair{&b, firstPath}}) {
            if (!stream->IoError()) continue;
            if (!stream->IsOpen()) return StepFailed(path, FailureStep::Open, stream->IoError());
            return StepFailed(path, FailureStep::Read, stream->IoError(), PlaceOfFailedRead(stream->Position()));
        }
        return std::nullopt;
    };
    const auto blocks = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kCompareBlockSize);
    const std::span<std::uint8_t> blockA(blocks.get(), kCompareBlockSize);
    const std::span<std::uint8_t> blockB(blocks.get() + kCompareBlockSize, kCompareBlockSize);
    std::int64_t count = 0;
    bool same = false;
    for (;;) {
        const std::size_t gotA = a.ReadBlock(blockA);
        const std::size_t gotB = b.ReadBlock(blockB);
        const std::size_t common = std::min(gotA, gotB);
        // Equal blocks, the usual case, are settled by the library's word-wise
        // comparison; only a block that differs is searched byte by byte.
        if (std::memcmp(blockA.data(), blockB.data(), common) != 0) {
            const auto mismatch =
                std::mismatch(blockA.begin(), blockA.begin() + static_cast<std::ptrdiff_t>(common), blockB.begin());
            count += mismatch.first - blockA.begin();
            break;
        }
        count += static_cast<std::int64_t>(common);
        if (gotA != gotB) break;
        if (gotA < kCompareBlockSize) {
            // Both ran out together; a file that could not be opened never counts as ended.
            same = a.AtEnd() && b.AtEnd();
            break;
        }
    }
    const auto failed = failure();
    if (!failed) return Comparison{same, count, CompareOutcome::Compared, {}};
    if (!a.IsOpen() || !b.IsOpen()) return Comparison{false, 0, CompareOutcome::NotOpened, *failed};
    return Comparison{false, 0, CompareOutcome::ReadFailed, *failed};
}

HeadDump HeadDumpText(const char* path, FileAccess access) {
    ByteStream file(path, StreamMode::ReadBinary, access);
    std::uint8_t head[kDumpBytes];
    const std::size_t got = file.ReadBlock(head);
    // Bytes before a failed read are not shown: the dump would look like one of a short file.
    if (file.IoError()) return HeadDump{std::nullopt, file.IoError()};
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
