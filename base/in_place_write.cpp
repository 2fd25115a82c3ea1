#include "base/in_place_write.h"

#include <algorithm>
#include <string_view>

#include "base/owned_names.h"
#include "base/owned_records.h"
#include "base/system_calls.h"

namespace vorlix {
namespace {

constexpr std::string_view kJournalMagic = "VORLXJN1";

// One range as the journal keeps it: the bytes it replaced (within the old
// size) and the bytes it put there.
struct JournalRange {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

struct Journal {
    FileIdentity identity;
    std::int64_t size = -1;   // the file's size before the write
    std::string name;         // the file's name when written, for a reader of the folder
    std::vector<JournalRange> ranges;
};

// Magic, identity, size, name, ranges (offset, old bytes, new bytes), and
// the checksum.
std::vector<std::uint8_t> Encode(const Journal& journal) {
    RecordWriter out(kJournalMagic);
    out.Number(journal.identity.volume);
    out.Number(journal.identity.index);
    out.Number(static_cast<std::uint64_t>(journal.size));
    out.Text(journal.name);
    out.Number(journal.ranges.size());
    for (const JournalRange& range : journal.ranges) {
        out.Number(range.offset);
        out.Bytes(range.before);
        out.Bytes(range.after);
    }
    return out.Finish();
}

std::optional<Journal> Decode(std::span<const std::uint8_t> bytes) {
    RecordReader in;
    Journal journal;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    if (!in.Open(bytes, kJournalMagic) || !in.Number(journal.identity.volume) || !in.Number(journal.identity.index) ||
        !in.Number(size) || !in.Text(journal.name) || !in.Number(count)) {
        return std::nullopt;
    }
    journal.size = static_cast<std::int64_t>(size);
    for (std::uint64_t i = 0; i < count; ++i) {
        JournalRange range;
        if (!in.Number(range.offset) || !in.Bytes(range.before) || !in.Bytes(range.after)) return std::nullopt;
        journal.ranges.push_back(std::move(range));
    }
    if (journal.size < 0 || !in.AtEnd()) return std::nullopt;
    return journal;
}

// Whether the file holds every journaled old byte and has its old size.
bool HoldsOld(NativeFile file, const Journal& journal) {
    if (NativeFileSize(file).value != journal.size) return false;
    std::vector<std::uint8_t> now;
    for (const JournalRange& range : journal.ranges) {
        now.resize(range.before.size());
        if (!ReadExactlyAt(file, range.offset, now, nullptr) || now != range.before) return false;
    }
    return true;
}

// Puts the old bytes back (the last range first, as an overlapping one
// replaced what an earlier one wrote), gives the file its old size and
// flushes it, then reads what came out. A write back may fail where the
// write did (past a file-size limit) and yet leave nothing to undo, as the
// write failed there too: what the file holds decides. Not faulted: it
// writes bytes the file held, which need no new space, and a kill during it
// is undone again by the next run.
FileDone PutBack(NativeFile file, const Journal& journal) {
    for (auto range = journal.ranges.rbegin(); range != journal.ranges.rend(); ++range) {
        (void)WriteExactlyAt(file, range->offset, range->before, nullptr);
    }
    FileDone done = TruncateNativeFile(file, journal.size);
    if (done) done = FlushNativeFile(file);
    // Bytes that did not come back, with every call done: no cause of the system's.
    if (done && !HoldsOld(file, journal)) done = {FileError{IoErrorCode()}};
    return done;
}

// The largest size the file has while the journal's ranges are written.
std::int64_t GrownSize(const Journal& journal) {
    std::int64_t size = journal.size;
    for (const JournalRange& range : journal.ranges) {
        size = std::max(size, static_cast<std::int64_t>(range.offset + range.after.size()));
    }
    return size;
}

// The bytes just before the range that reaches furthest, where no range
// writes. A file that another program cuts below that range after the last
// look, and that the range's write then grows back to the size it had,
// reads zeros there (the system fills what a write past the end skips):
// its size cannot tell, these bytes can, unless they were zeros already.
struct Witness {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// One block: past it a cut leaves every byte of the witness zero.
constexpr std::uint64_t kWitnessSize = 4096;

Witness WitnessPlace(const Journal& journal) {
    const JournalRange* last = nullptr;
    for (const JournalRange& range : journal.ranges) {
        if (last == nullptr || range.offset + range.after.size() >= last->offset + last->after.size()) last = &range;
    }
    if (last == nullptr) return {};
    std::uint64_t start = last->offset > kWitnessSize ? last->offset - kWitnessSize : 0;
    for (const JournalRange& range : journal.ranges) {
        const std::uint64_t end = range.offset + range.after.size();
        if (range.offset < last->offset && end > start) start = std::min(end, last->offset);
    }
    Witness witness{start, {}};
    witness.bytes.resize(static_cast<std::size_t>(last->offset - start));
    return witness;
}

FileDone ReadWitness(NativeFile file, Witness& witness, FileFaults* faults) {
    if (witness.bytes.empty()) return {};
    return ReadExactlyAt(file, witness.offset, witness.bytes, faults);
}

// Whether the witness holds the bytes it held before the writes; a file
// that ends before them was cut. Fails only when it cannot be read.
FileDone WitnessHolds(NativeFile file, const Witness& witness, bool& holds) {
    Witness now{witness.offset, std::vector<std::uint8_t>(witness.bytes.size())};
    const FileDone read = ReadWitness(file, now, nullptr);
    holds = read && now.bytes == witness.bytes;
    if (!read && read.error.code == FileError::kShortRead) return {};
    return read;
}

// Whether every journaled byte of the file holds its old or its new value,
// and its size lies between the old one and the grown one: what a write
// that was interrupted leaves, and nothing else does.
bool HoldsOldOrNew(NativeFile file, const Journal& journal) {
    const std::int64_t size = NativeFileSize(file).value;
    if (size < journal.size || size > GrownSize(journal)) return false;
    for (const JournalRange& range : journal.ranges) {
        const auto end = static_cast<std::uint64_t>(size);
        if (range.offset >= end) continue;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(range.after.size(), end - range.offset));
        std::vector<std::uint8_t> now(count);
        if (!ReadExactlyAt(file, range.offset, now, nullptr)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const bool old = i < range.before.size() && now[i] == range.before[i];
            if (!old && now[i] != range.after[i]) {
                // Another range may have put its bytes over this one's.
                bool other = false;
                for (const JournalRange& over : journal.ranges) {
                    const std::uint64_t at = range.offset + i;
                    if (&over != &range && at >= over.offset && at - over.offset < over.after.size()) {
                        other = other || now[i] == over.after[at - over.offset] ||
                                (at - over.offset < over.before.size() && now[i] == over.before[at - over.offset]);
                    }
                }
                if (!other) return false;
            }
        }
    }
    return true;
}

std::string FilePart(const char* path) {
    const char* separator = LastSeparator(path);
    return separator == nullptr ? std::string(path) : std::string(separator + 1);
}

// A write that ended in outcome at step, by the system's cause.
InPlaceResult Ended(InPlaceOutcome outcome, const char* path, FailureStep step, FileError cause) {
    return {outcome, StepFailed(path, step, cause)};
}

InPlaceResult Changed(const char* path, FileError cause = {}) {
    return {InPlaceOutcome::Changed, ChangedSinceRead(path, cause)};
}

// Closes the file; the result is what the write came to before.
InPlaceResult Close(NativeFile file, InPlaceResult result) {
    (void)CloseNativeFile(file);
    return result;
}

}   // namespace

bool IsJournalName(const char* name) { return OwnerOfName(name, kJournalKind, "") != 0; }

InPlaceResult WriteInPlace(const char* path, std::span<const ByteRange> ranges, const FileSnapshot* expected,
                           FileAccess access) {
    const auto openedFile = OpenNativeFile(path, NativeAccess::Update);
    if (!openedFile) return Ended(InPlaceOutcome::Failed, path, FailureStep::Open, openedFile.error);
    const NativeFile file = *openedFile;
    const auto opened = SnapshotOfOpenFile(file);
    if (!opened) return Close(file, Ended(InPlaceOutcome::Failed, path, FailureStep::Open, opened.error));
    if (expected != nullptr && *opened != *expected) return Close(file, Changed(path));

    Journal journal{opened->identity, opened->size, FilePart(path), {}};
    for (const ByteRange& range : ranges) {
        if (range.offset > static_cast<std::uint64_t>(opened->size)) {
            return Close(file, Ended(InPlaceOutcome::Failed, path, FailureStep::Read, FileError{FileError::kShortRead}));
        }
        JournalRange kept{range.offset, {}, {range.bytes.begin(), range.bytes.end()}};
        const auto replaced = static_cast<std::size_t>(
            std::min<std::uint64_t>(range.bytes.size(), static_cast<std::uint64_t>(opened->size) - range.offset));
        // The caller's copy stands for the file's bytes only while the file
        // is the one it read: the snapshot, checked above, says so.
        if (expected != nullptr && !range.before.empty() && range.before.size() == replaced) {
            kept.before.assign(range.before.begin(), range.before.end());
        } else {
            kept.before.resize(replaced);
            if (const FileDone read = ReadExactlyAt(file, range.offset, kept.before, access.faults); !read) {
                return Close(file, Ended(InPlaceOutcome::Failed, path, FailureStep::Read, read.error));
            }
        }
        journal.ranges.push_back(std::move(kept));
    }
    Witness witness = WitnessPlace(journal);
    if (const FileDone read = ReadWitness(file, witness, access.faults); !read) {
        return Close(file, Ended(InPlaceOutcome::Failed, path, FailureStep::Read, read.error));
    }
    const auto journalRecord = WriteOwnedRecord(path, kJournalKind, Encode(journal), access.faults);
    if (!journalRecord) return Close(file, Ended(InPlaceOutcome::Failed, path, FailureStep::Write, journalRecord.error));
    const std::string& journalName = *journalRecord;
    const auto dropJournal = [&] { (void)DeleteFileNamed(journalName.c_str()); };

    // The last look before the first byte: the name still holds the file
    // opened, and nothing wrote into it since the snapshot. What another
    // program does from here to the end of the writes (a few calls, well
    // under a millisecond for a tag) is seen by the look after them, but
    // for what leaves the name and the size as they were (below).
    const auto named = IdentityOf(path);
    const auto unchanged = SnapshotOfOpenFile(file);
    if (!named || *named != opened->identity || !unchanged || *unchanged != *opened) {
        dropJournal();
        return Close(file, Changed(path));
    }
    FileDone written;
    for (const ByteRange& range : ranges) {
        written = WriteExactlyAt(file, range.offset, range.bytes, access.faults);
        if (!written) break;
    }
    if (written) written = FlushNativeFile(file);
    bool witnessHolds = true;
    if (written) written = WitnessHolds(file, witness, witnessHolds);
    // The size now, against the size the writes give. One that cannot be
    // asked fails the write, which is then undone; it tells nothing of
    // another program, and the bytes appended would stay under a report
    // that another program changed the file.
    std::int64_t sizeNow = -1;
    if (written) {
        const auto size = NativeFileSize(file);
        if (size) sizeNow = *size;
        else written = {size.error};
    }
    const FileError writeError = written.error;
    // Given to another file while being written: the bytes went into the
    // file read, which that name no longer holds; they are taken back out
    // of it, and the file now under the name is not touched.
    const auto namedAfter = IdentityOf(path);
    const bool replaced = !namedAfter || *namedAfter != opened->identity;
    if (written && !replaced && (sizeNow != GrownSize(journal) || !witnessHolds)) {
        // Cut or grown by another program while being written: the old
        // bytes go back over the ranges, but what it did is not undone by
        // a truncation here. Between the look above and the first write
        // (one seek call) two changes remain beyond any look, since no
        // system call writes only if the file is unchanged: a cut that the
        // write grows back over bytes that were zeros already (the witness
        // reads the same), and bytes another program appended where an
        // appended range then went.
        for (auto range = journal.ranges.rbegin(); range != journal.ranges.rend(); ++range) {
            (void)WriteExactlyAt(file, range->offset, range->before, nullptr);
        }
        (void)FlushNativeFile(file);
        dropJournal();
        return Close(file, Changed(path));
    }
    FileError error = writeError;
    FailureStep step = FailureStep::Write;
    if (written && !replaced) {
        // Removed before the success is told: a journal left behind would
        // undo the write at the next run.
        const FileDone dropped = DeleteFileNamed(journalName.c_str());
        if (dropped) return Close(file, {});
        error = dropped.error;
        step = FailureStep::Remove;
    }
    const FileDone putBack = PutBack(file, journal);
    if (!putBack) return Close(file, Ended(InPlaceOutcome::NotRestored, path, step, error ? error : putBack.error));
    dropJournal();
    if (replaced) return Close(file, Changed(path, error));
    return Close(file, Ended(InPlaceOutcome::Failed, path, step, error));
}

namespace {

// Whether no file of the folder that holds path is the one the journal
// names: it was removed, or replaced by another under its name (a rewrite
// of another program, a copy over it). Such a journal can never be rolled
// back. Every name of the folder is asked, not only the journal's: a file
// renamed within the folder keeps its identity, and its journal is undone
// by the next run on its new name.
bool NamesNoFileOfTheFolder(const char* path, const Journal& journal) {
    const std::string folder = FolderOf(path);
    if (IdentityOf((folder + journal.name).c_str()) == journal.identity) return false;
    bool found = false;
    ForEachEntryNamed(folder, "", [&](const char* name, bool isFolder) {
        if (!found && !isFolder) found = IdentityOf((folder + name).c_str()) == journal.identity;
    });
    return !found;
}

}   // namespace

RecoveryResult RecoverInPlaceWrites(const char* path) {
    RecoveryResult result;
    const auto identity = IdentityOf(path);
    if (!identity) return result;   // no file, nothing of it to undo
    // A journal cut short goes: the write waited for the whole journal, so none of it began.
    result.failure = WalkStaleRecords(path, kJournalKind, Decode, [&](const Journal& journal) -> RecordActed {
        // Another file's stays for a run on it, unless there is none.
        if (journal.identity != *identity) return {NamesNoFileOfTheFolder(path, journal), {}};
        const auto file = OpenNativeFile(path, NativeAccess::Update);
        if (!file) return {false, StepFailed(path, FailureStep::Open, file.error)};
        FileDone done;
        if (HoldsOldOrNew(*file, journal)) {
            done = PutBack(*file, journal);
            if (done) ++result.undone;
        }
        (void)CloseNativeFile(*file);
        if (!done) return {false, StepFailed(path, FailureStep::Write, done.error)};
        return {true, {}};
    });
    return result;
}

}   // namespace vorlix
