#include "frames/file_io.h"

#include <algorithm>
#include <cstring>

namespace vorlix::frames {

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (!file_.Stream().WriteBlock(bytes)) {
        file_.Fail(file_.Stream().IoErrorOr(FileError{IoErrorCode()}));
        return false;
    }
    position_ += bytes.size();
    return !file_.Error();
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    ByteStream& stream = file_.Stream();
    // A short piece is still in the stream's buffer when its information
    // frame is known: the frame goes there, and the piece out in one write.
    if (offset <= position_ && stream.OverwritePending(static_cast<std::size_t>(position_ - offset), bytes)) {
        return !file_.Error();
    }
    if (!stream.Seek(static_cast<std::int64_t>(offset), SeekOrigin::Start) || !stream.WriteBlock(bytes) ||
        !stream.Seek(static_cast<std::int64_t>(position_), SeekOrigin::Start)) {
        file_.Fail(stream.IoErrorOr(FileError{IoErrorCode()}));
        return false;
    }
    return !file_.Error();
}

std::optional<Failure> CopyBytes(ByteSource& source, std::uint64_t from, std::uint64_t to, OutputFile& out,
                                    const std::string& sourceName) {
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kBlock)));
    for (std::uint64_t at = from; at < to;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, block.size()));
        if (const FileError error = source.ReadFully(at, std::span(block.data(), count))) {
            return FrameFailure(FailureStep::Read, at, sourceName, error);
        }
        if (!out.Write(std::span(block.data(), count))) {
            return FrameFailure(FailureStep::Write, out.Position(), out.target(), out.Error());
        }
        at += count;
    }
    return std::nullopt;
}

std::optional<Failure> CommitAll(const std::vector<OutputFile*>& outputs) {
    std::vector<bool> existed;
    for (const OutputFile* out : outputs) {
        // A file made at its name in a staging folder is there already, and
        // is the run's own: nothing to look at.
        if (out->AtTarget()) {
            existed.push_back(true);
            continue;
        }
        const FileKind kind = KindOfPath(out->target().c_str());
        if (kind == FileKind::Folder || kind == FileKind::Other) {
            return FrameFailure(FailureStep::Commit, 0, out->target(), ErrorForKind(kind));
        }
        existed.push_back(kind != FileKind::Missing);
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i]->Commit()) continue;
        for (std::size_t k = 0; k < i; ++k) {
            if (!existed[k]) DeleteFileNamed(outputs[k]->target().c_str());
        }
        return FrameFailure(FailureStep::Commit, 0, outputs[i]->target(), outputs[i]->Error());
    }
    return std::nullopt;
}

}   // namespace vorlix::frames
