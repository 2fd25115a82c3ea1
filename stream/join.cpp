#include "stream/join.h"

#include <memory>
#include <span>
#include <utility>

#include "base/byte_source.h"
#include "base/new_file.h"
#include "base/path_names.h"

namespace vorlix {
namespace {

// Where the kernel cannot copy (on Windows always), blocks of a megabyte, as a plain copy takes them.
constexpr std::size_t kJoinBlockSize = 1024 * 1024;

JoinResult Failed(JoinOutcome outcome, Failure failure) {
    JoinResult result;
    result.outcome = outcome;
    result.complete = false;
    result.failure = std::move(failure);
    return result;
}

Failure FailureOf(const PathBuffer& path, FailureStep step, FileError error) {
    return StepFailed(std::string(path.view()), step, error);
}

}   // namespace

JoinResult JoinFiles(std::span<const PathBuffer> inputs, const PathBuffer& output, JoinInputs rule,
                     FileAccess access) {
    if (FileIdentitySet(inputs).Holds(output.c_str())) {
        JoinResult result;
        result.outcome = JoinOutcome::OutputIsListed;
        result.complete = false;
        return result;
    }
    const FileKind kind = KindOfPath(output.c_str());
    if (kind == FileKind::Folder || kind == FileKind::Other) {
        return Failed(JoinOutcome::OutputNotAFile, FailureOf(output, FailureStep::Create, ErrorForKind(kind)));
    }
    RemoveStaleTemporaries(output.c_str());
    NewFile file;
    // Nothing can come of reading the inputs when the output cannot be made.
    if (!file.Create(output.c_str(), access)) {
        return Failed(JoinOutcome::WriteFailed, FailureOf(output, FailureStep::Create, file.Error()));
    }
    JoinResult result;
    // One block for the whole join: a fresh one for every input costs its page faults again.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kJoinBlockSize);
    for (const PathBuffer& input : inputs) {
        Failure failure;
        switch (AppendFile(file.Stream(), input, std::span<std::uint8_t>(block.get(), kJoinBlockSize), failure)) {
        case AppendOutcome::Appended:
            break;
        case AppendOutcome::NotOpened:
            if (rule == JoinInputs::EveryOneNeeded) return Failed(JoinOutcome::InputNotOpened, std::move(failure));
            result.unopened.push_back(std::move(failure));
            break;
        case AppendOutcome::ReadFailed:
            return Failed(JoinOutcome::ReadFailed, std::move(failure));   // the temporary goes with file
        case AppendOutcome::WriteFailed:
            failure.file = output.view();
            return Failed(JoinOutcome::WriteFailed, std::move(failure));
        }
    }
    if (!file.Commit(CommitMode::FlushIfReplacing)) {
        // A write the stream held back can still fail in the commit's flush.
        const FailureStep step = file.RenameRefused() ? FailureStep::Commit : FailureStep::Write;
        return Failed(JoinOutcome::WriteFailed, FailureOf(output, step, file.Error()));
    }
    return result;
}

AppendOutcome AppendFile(ByteStream& output, const PathBuffer& inputPath, std::span<std::uint8_t> block,
                         Failure& failure) {
    failure = FailureOf(inputPath, FailureStep::Open, FileError{});
    InputFile input(inputPath.c_str(), output.Access());
    if (!input.IsOpen()) {
        failure.cause = input.OpenError();
        return AppendOutcome::NotOpened;
    }
    const auto writeFailed = [&] {
        failure.step = FailureStep::Write;
        failure.cause = output.IoErrorOr(FileError{IoErrorCode()});
        return AppendOutcome::WriteFailed;
    };
    if (output.Failed()) return writeFailed();
    // The input is read to its end as it is then, not to the size it had.
    std::uint64_t at = 0;
    for (;;) {
        const std::int64_t copied = input.CopyInKernel(at, output, std::uint64_t{1} << 30);
        if (copied == 0) return AppendOutcome::Appended;
        // The rest goes by blocks, from where the copy stopped: also after a
        // failed kernel copy, which does not say which side failed; the
        // blocks' own read and write tell.
        if (copied < 0) break;
        at += static_cast<std::uint64_t>(copied);
    }
    for (;;) {
        const ReadResult got = input.ReadAt(at, block);
        if (got.error) {
            failure.step = FailureStep::Read;
            failure.cause = got.error;
            failure.offset = PlaceOfFailedRead(static_cast<std::int64_t>(at));
            return AppendOutcome::ReadFailed;
        }
        if (got.count > 0 && !output.WriteBlock(block.first(got.count))) return writeFailed();
        at += got.count;
        if (got.count < block.size()) break;
    }
    return AppendOutcome::Appended;
}

}   // namespace vorlix
