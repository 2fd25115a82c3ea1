#include "cli/tag_write.h"

#include <algorithm>
#include <optional>

#include "base/new_file.h"
#include "base/path_names.h"
#include "cli/file_guard.h"
#include "base/byte_source.h"

namespace vorlix::cli {
namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// The new file is the file's temporary, named in no message: its failures
// are told as the file's, in the words of what the new file could not do.
Failure NewFileFailed(std::string what, FileError cause) {
    Failure failure = Refused({}, "the new file " + std::move(what));
    failure.cause = cause;
    return failure;
}

// Tags that keep their sizes, written in place through the journal: the old
// bytes flushed beside the file first, then the new ones, flushed, then the
// journal removed; a later run that finds the journal puts the old bytes
// back. Only the tags' bytes are read and written.
std::optional<Failure> WriteInPlace(const std::string& file, std::span<const TagChange> changes, const FileSnapshot* read) {
    // Only the bytes that change go through the journal: from the first
    // that differs to the last (a fixed title after the picture leaves the
    // picture's bytes where they are).
    std::vector<ByteRange> ranges;
    for (const TagChange& change : changes) {
        const std::span<const std::uint8_t> old = change.old;
        std::size_t first = 0, end = old.size();
        while (first < end && old[first] == change.tag[first]) ++first;
        while (end > first && old[end - 1] == change.tag[end - 1]) --end;
        // The old bytes were read under the lock after the snapshot: the
        // journal takes them rather than reading them again (a title fixed
        // before a picture shifts the picture, and would read it twice).
        if (first < end) {
            ranges.push_back({change.offset + first, std::span(change.tag).subspan(first, end - first), old.subspan(first, end - first)});
        }
    }
    if (ranges.empty()) return std::nullopt;
    const InPlaceResult written = vorlix::WriteInPlace(file.c_str(), ranges, read);
    if (written.Done()) return std::nullopt;
    return Refused({}, NotWrittenInPlaceText(written));
}

// The file written anew, for tags that need more room: its bytes as they
// were, each new tag in place of the old one, flushed, then renamed over
// the file.
std::optional<Failure> WriteWhole(const std::string& file, std::span<const TagChange> changes, const FileSnapshot* read) {
    // What a killed run left beside the file goes first.
    RemoveStaleTemporaries(file);
    std::optional<InputFile> source(std::in_place, file);
    InputFile& in = *source;
    if (!in.IsOpen()) return StepFailed({}, FailureStep::Open, in.OpenError());
    NewFile out(file);
    if (!out.IsOpen()) return NewFileFailed("cannot be created", out.Error());
    std::vector<std::uint8_t> block(kCopyBlock);
    const auto copy = [&](std::uint64_t from, std::uint64_t to) -> std::optional<Failure> {
        while (from < to) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - from));
            const std::span<std::uint8_t> part(block.data(), n);
            if (const FileError error = in.ReadFully(from, part)) return StepFailed({}, FailureStep::Read, error);
            if (!out.Stream().WriteBlock(part)) return NewFileFailed("cannot be written", out.Stream().IoError());
            from += n;
        }
        return std::nullopt;
    };
    std::uint64_t at = 0;
    for (const TagChange& change : changes) {
        if (auto failure = copy(at, change.offset)) return failure;
        if (!out.Stream().WriteBlock(change.tag)) return NewFileFailed("cannot be written", out.Stream().IoError());
        at = change.offset + change.old.size();
    }
    if (auto failure = copy(at, in.Size())) return failure;
    if (!out.Finish()) return NewFileFailed("cannot be written", out.Error());
    if (const FileDone kept = CopyPermissions(file.c_str(), out.TemporaryName().c_str()); !kept) {
        return NewFileFailed("cannot take the file's permissions", kept.error);
    }
    // On Windows a file still open, even shared for deletion, cannot be
    // replaced: it is let go before the new file takes its name.
    source.reset();
    // A file another program changed since it was read keeps that change.
    const auto now = SnapshotOf(file.c_str());
    if (read && (!now || *now != *read)) return Refused({}, kChangedSinceReadText);
    if (!out.Commit(CommitMode::Replace)) return NewFileFailed("cannot take the file's name", out.Error());
    return std::nullopt;
}

}   // namespace

std::optional<Failure> WriteTagChanges(const std::string& file, std::span<const TagChange> changes, const FileSnapshot* read) {
    const bool fit = std::all_of(changes.begin(), changes.end(), [](const TagChange& c) { return c.tag.size() == c.old.size(); });
    return fit ? WriteInPlace(file, changes, read) : WriteWhole(file, changes, read);
}

}   // namespace vorlix::cli
