#include "stream/join.h"

#include <memory>
#include <span>

#include "base/new_file.h"
#include "base/path_names.h"
#include "stream/raw_io.h"

namespace vorlix {
namespace {

// Where the kernel cannot copy (on Windows always), blocks of a megabyte, as a plain copy takes them.
constexpr std::size_t kJoinBlockSize = 1024 * 1024;

JoinResult Failed(JoinOutcome outcome, const PathBuffer& path, FileError error) {
    JoinResult result;
    result.outcome = outcome;
    result.complete = false;
    result.failure = FileFailure{std::string(path.view()), error};
    return result;
}

// The output stream's own failure, or the generic I/O error when it gives none.
FileError WriteErrorOf(ByteStream& output) { return output.IoError() ? output.IoError() : FileError{IoErrorCode()}; }

}   // namespace

JoinResult JoinFiles(std::span<const PathBuffer> inputs, const PathBuffer& output, JoinInputs rule) {
    if (FileIdentitySet(inputs).Holds(output.c_str())) {
        JoinResult result;
        result.outcome = JoinOutcome::OutputIsListed;
        result.complete = false;
        return result;
    }
    const FileKind kind = KindOfPath(output.c_str());
    if (kind == FileKind::Folder || kind == FileKind::Other) {
        return Failed(JoinOutcome::OutputNotAFile, output, ErrorForKind(kind));
    }
    RemoveStaleTemporaries(output.c_str());
    NewFile file;
    // Nothing can come of reading the inputs when the output cannot be made.
    if (!file.Create(output.c_str())) return Failed(JoinOutcome::WriteFailed, output, file.Error());
    JoinResult result;
    // One block for the whole join: a fresh one for every input costs its page faults again.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kJoinBlockSize);
    for (const PathBuffer& input : inputs) {
        FileError error;
        switch (AppendFile(file.Stream(), input, std::span<std::uint8_t>(block.get(), kJoinBlockSize), error)) {
        case AppendOutcome::Appended:
            break;
        case AppendOutcome::NotOpened:
            if (rule == JoinInputs::EveryOneNeeded) return Failed(JoinOutcome::InputNotOpened, input, error);
            result.unopened.push_back(FileFailure{std::string(input.view()), error});
            break;
        case AppendOutcome::ReadFailed:
            return Failed(JoinOutcome::ReadFailed, input, error);   // the temporary goes with file
        case AppendOutcome::WriteFailed:
            return Failed(JoinOutcome::WriteFailed, output, error);
        }
    }
    if (!file.Commit(CommitMode::FlushIfReplacing)) return Failed(JoinOutcome::WriteFailed, output, file.Error());
    return result;
}

AppendOutcome AppendFile(ByteStream& output, const PathBuffer& inputPath, std::span<std::uint8_t> block,
                         FileError& error) {
    ByteStream input;
    if (!input.Open(inputPath.c_str(), StreamMode::ReadBinary)) {
        error = input.IoError();
        return AppendOutcome::NotOpened;
    }
    if (output.Failed()) {
        error = WriteErrorOf(output);
        return AppendOutcome::WriteFailed;
    }
    const NativeFile inFd = input.SynchronizedDescriptor();
    const NativeFile outFd = output.SynchronizedDescriptor();
    for (;;) {
        const std::int64_t copied = KernelCopy(inFd, outFd, std::uint64_t{1} << 30);
        if (copied == 0) return AppendOutcome::Appended;
        // The rest goes by blocks, from where the copy stopped: also after a
        // failed kernel copy, which does not say which side failed; the
        // blocks' own read and write tell.
        if (copied < 0) break;
        output.AdvanceAfterDirectTransfer(copied);
    }
    for (;;) {
        const std::size_t got = input.ReadBlock(block);
        if (got > 0 && !output.WriteBlock(block.first(got))) {
            error = WriteErrorOf(output);
            return AppendOutcome::WriteFailed;
        }
        if (got < block.size()) break;
    }
    if (input.IoError()) {
        error = input.IoError();
        return AppendOutcome::ReadFailed;
    }
    return AppendOutcome::Appended;
}

}   // namespace vorlix
