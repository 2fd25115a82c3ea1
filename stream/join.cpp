#include "stream/join.h"

#include <memory>
#include <span>

#include "base/path_names.h"
#include "stream/raw_io.h"

namespace vorlix {
namespace {

// Where the kernel cannot copy (on Windows always), blocks of a megabyte, as a plain copy takes them.
constexpr std::size_t kJoinBlockSize = 1024 * 1024;

}   // namespace

JoinResult JoinFiles(std::span<const PathBuffer> inputs, const PathBuffer& output) {
    JoinResult result;
    if (FileIdentitySet(inputs).Holds(output.c_str())) {
        result.outcome = JoinOutcome::OutputIsListed;
        result.complete = false;
        return result;
    }
    ByteStream stream(output.c_str(), StreamMode::WriteBinary);
    // One block for the whole join: a fresh one for every input costs its page faults again.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kJoinBlockSize);
    for (const PathBuffer& input : inputs) {
        if (!AppendFile(stream, input, std::span<std::uint8_t>(block.get(), kJoinBlockSize))) {
            result.unreadable.emplace_back(input.view());
        }
    }
    result.complete = stream.IsOpen() && stream.Flush() && !stream.Failed();
    return result;
}

bool AppendFile(ByteStream& output, const PathBuffer& inputPath, std::span<std::uint8_t> block) {
    ByteStream input(inputPath.c_str(), StreamMode::ReadBinary);
    if (!input.IsOpen()) return false;
    if (output.IsOpen() && !output.Failed()) {
        const NativeFile inFd = input.SynchronizedDescriptor();
        const NativeFile outFd = output.SynchronizedDescriptor();
        for (;;) {
            const std::int64_t copied = KernelCopy(inFd, outFd, std::uint64_t{1} << 30);
            if (copied == 0) return true;
            if (copied == kKernelCopyFailed) return false;
            if (copied < 0) break;   // the rest goes by blocks, from where the copy stopped
            output.AdvanceAfterDirectTransfer(copied);
        }
    }
    // An output that cannot be written still has every input read to its end.
    for (;;) {
        const std::size_t got = input.ReadBlock(block);
        if (got == 0) break;
        output.WriteBlock(block.first(got));
    }
    return true;
}

}   // namespace vorlix
