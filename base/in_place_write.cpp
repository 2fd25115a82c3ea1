#include "base/in_place_write.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/new_file.h"
#include "base/owned_names.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorlix {
namespace {

constexpr std::string_view kJournalKind = "journal-";
constexpr char kJournalMagic[8] = {'V', 'O', 'R', 'L', 'X', 'J', 'N', '1'};
// A journal is read whole; one larger than this is no journal of ours.
constexpr std::int64_t kMaxJournalSize = std::int64_t{1} << 30;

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

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    PutNumber(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Magic, identity, size, name, ranges (offset, old bytes, new bytes), and a
// checksum of all before it: a journal cut short by a kill fails the check.
std::vector<std::uint8_t> Encode(const Journal& journal) {
    std::vector<std::uint8_t> out(std::begin(kJournalMagic), std::end(kJournalMagic));
    PutNumber(out, journal.identity.volume);
    PutNumber(out, journal.identity.index);
    PutNumber(out, static_cast<std::uint64_t>(journal.size));
    PutBytes(out, std::span(reinterpret_cast<const std::uint8_t*>(journal.name.data()), journal.name.size()));
    PutNumber(out, journal.ranges.size());
    for (const JournalRange& range : journal.ranges) {
        PutNumber(out, range.offset);
        PutBytes(out, range.before);
        PutBytes(out, range.after);
    }
    PutNumber(out, Checksum(out));
    return out;
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Number(std::uint64_t& value) {
        if (bytes_.size() - at_ < 8) return false;
        value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
        at_ += 8;
        return true;
    }
    bool Bytes(std::vector<std::uint8_t>& out) {
        std::uint64_t size = 0;
        if (!Number(size) || size > bytes_.size() - at_) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
        at_ += size;
        return true;
    }
    std::size_t At() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::optional<Journal> Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < sizeof kJournalMagic + 8 || std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0) {
        return std::nullopt;
    }
    const auto body = bytes.first(bytes.size() - 8);
    Reader tail(bytes.subspan(body.size()));
    std::uint64_t checksum = 0;
    if (!tail.Number(checksum) || checksum != Checksum(body)) return std::nullopt;
    Reader in(body.subspan(sizeof kJournalMagic));
    Journal journal;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> name;
    if (!in.Number(journal.identity.volume) || !in.Number(journal.identity.index) || !in.Number(size) ||
        !in.Bytes(name) || !in.Number(count)) {
        return std::nullopt;
    }
    journal.size = static_cast<std::int64_t>(size);
    journal.name.assign(name.begin(), name.end());
    for (std::uint64_t i = 0; i < count; ++i) {
        JournalRange range;
        if (!in.Number(range.offset) || !in.Bytes(range.before) || !in.Bytes(range.after)) return std::nullopt;
        journal.ranges.push_back(std::move(range));
    }
    if (journal.size < 0 || in.At() != body.size() - sizeof kJournalMagic) return std::nullopt;
    return journal;
}

// Reads or writes every byte at the offset; false (error set) otherwise.
bool ReadAt(NativeFile file, std::uint64_t offset, std::span<std::uint8_t> bytes, FileFaults* faults) {
    if (SeekNativeFile(file, static_cast<std::int64_t>(offset), SeekOrigin::Start) < 0) return false;
    const long long got = ReadNativeFile(file, bytes.data(), bytes.size(), faults);
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) == bytes.size()) return true;
    SetLastFileError(FileError{FileError::kShortRead});
    return false;
}

bool WriteAt(NativeFile file, std::uint64_t offset, std::span<const std::uint8_t> bytes, FileFaults* faults) {
    if (SeekNativeFile(file, static_cast<std::int64_t>(offset), SeekOrigin::Start) < 0) return false;
    while (!bytes.empty()) {
        const long long put = WriteNativeFile(file, bytes.data(), bytes.size(), faults);
        if (put <= 0) {
            if (put == 0) SetLastFileError(FileError{IoErrorCode()});
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

// Puts the old bytes back (the last range first, as an overlapping one
// replaced what an earlier one wrote), gives the file its old size and
// flushes it. Not faulted: it writes bytes the file held, which need no new
// space, and a kill during it is undone again by the next run.
bool PutBack(NativeFile file, const Journal& journal) {
    for (auto range = journal.ranges.rbegin(); range != journal.ranges.rend(); ++range) {
        if (!WriteAt(file, range->offset, range->before, nullptr)) return false;
    }
    return TruncateNativeFile(file, journal.size) && FlushNativeFile(file);
}

// The largest size the file has while the journal's ranges are written.
std::int64_t GrownSize(const Journal& journal) {
    std::int64_t size = journal.size;
    for (const JournalRange& range : journal.ranges) {
        size = std::max(size, static_cast<std::int64_t>(range.offset + range.after.size()));
    }
    return size;
}

// Whether every journaled byte of the file holds its old or its new value,
// and its size lies between the old one and the grown one: what a write
// that was interrupted leaves, and nothing else does.
bool HoldsOldOrNew(NativeFile file, const Journal& journal) {
    const std::int64_t size = NativeFileSize(file);
    if (size < journal.size || size > GrownSize(journal)) return false;
    for (const JournalRange& range : journal.ranges) {
        const auto end = static_cast<std::uint64_t>(size);
        if (range.offset >= end) continue;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(range.after.size(), end - range.offset));
        std::vector<std::uint8_t> now(count);
        if (!ReadAt(file, range.offset, now, nullptr)) return false;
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

// Creates the journal beside the file, writes it whole and flushes it and
// its folder; gives its name, or empty (error set).
std::string WriteJournal(const char* path, const Journal& journal, FileFaults* faults) {
    const std::vector<std::uint8_t> bytes = Encode(journal);
    std::string name;
    NativeFile file = kNoNativeFile;
    for (int attempt = 0; attempt < 16 && file == kNoNativeFile; ++attempt) {
        name = OwnedNameIn(FolderOf(path), kJournalKind, "");
        file = OpenNativeFile(name.c_str(), NativeAccess::CreateNew);
        // Only a name taken by chance is worth another try.
        if (file == kNoNativeFile && !NameExistsError(LastFileError())) return {};
    }
    if (file == kNoNativeFile) return {};
    bool written = WriteAt(file, 0, bytes, faults) && FlushNativeFile(file);
    FileError error = written ? FileError{} : LastFileError();
    if (!CloseNativeFile(file) && written) {
        written = false;
        error = LastFileError();
    }
    if (written && !FlushFolderOf(path)) {
        written = false;
        error = LastFileError();
    }
    if (written) return name;
    DeleteFileNamed(name.c_str());
    SetLastFileError(error);
    return {};
}

// Closes the file, keeping the error of what failed before.
InPlaceResult Close(NativeFile file, InPlaceResult result) {
    const FileError error = LastFileError();
    CloseNativeFile(file);
    SetLastFileError(error);
    return result;
}

}   // namespace

std::optional<FileSnapshot> SnapshotOfOpenFile(NativeFile file) {
    if (file == kNoNativeFile) return std::nullopt;
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) == 0) {
        SetLastFileError(FileError{static_cast<int>(GetLastError())});
        return std::nullopt;
    }
    FileSnapshot snapshot;
    snapshot.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    snapshot.size = static_cast<std::int64_t>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
    snapshot.lastWrite = static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                                   info.ftLastWriteTime.dwLowDateTime);
    return snapshot;
#else
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) {
        SetLastFileError(FileError{errno});
        return std::nullopt;
    }
    FileSnapshot snapshot;
    snapshot.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.lastWrite = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return snapshot;
#endif
}

std::optional<FileSnapshot> SnapshotOf(const char* path) {
#if defined(_WIN32)
    const HANDLE file = CreateFileW(WideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastFileError(FileError{static_cast<int>(GetLastError())});
        return std::nullopt;
    }
    auto snapshot = SnapshotOfOpenFile(reinterpret_cast<NativeFile>(file));
    CloseHandle(file);
    return snapshot;
#else
    struct stat info;
    if (::stat(path, &info) != 0) {
        SetLastFileError(FileError{errno});
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastFileError(ErrorForKind(S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other));
        return std::nullopt;
    }
    FileSnapshot snapshot;
    snapshot.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.lastWrite = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return snapshot;
#endif
}

bool IsJournalName(const char* name) { return OwnerOfName(name, kJournalKind, "") != 0; }

bool FlushFolderOf(const char* path) {
#if defined(_WIN32)
    (void)path;
    return true;
#else
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastFileError(FileError{errno});
        return false;
    }
    // A file system that keeps no flush of a folder says EINVAL: nothing to wait for there.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    if (!flushed) SetLastFileError(FileError{errno});
    ::close(fd);
    return flushed;
#endif
}

InPlaceResult WriteInPlace(const char* path, std::span<const ByteRange> ranges, const FileSnapshot* expected,
                           FileAccess access) {
    const NativeFile file = OpenNativeFile(path, NativeAccess::Update);
    if (file == kNoNativeFile) return {InPlaceOutcome::Failed, LastFileError()};
    const auto opened = SnapshotOfOpenFile(file);
    if (!opened) return Close(file, {InPlaceOutcome::Failed, LastFileError()});
    if (expected != nullptr && *opened != *expected) return Close(file, {InPlaceOutcome::Changed, {}});

    Journal journal{opened->identity, opened->size, FilePart(path), {}};
    for (const ByteRange& range : ranges) {
        if (range.offset > static_cast<std::uint64_t>(opened->size)) {
            return Close(file, {InPlaceOutcome::Failed, FileError{FileError::kShortRead}});
        }
        JournalRange kept{range.offset, {}, {range.bytes.begin(), range.bytes.end()}};
        kept.before.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(range.bytes.size(), static_cast<std::uint64_t>(opened->size) - range.offset)));
        if (!ReadAt(file, range.offset, kept.before, access.faults)) {
            return Close(file, {InPlaceOutcome::Failed, LastFileError()});
        }
        journal.ranges.push_back(std::move(kept));
    }
    const std::string journalName = WriteJournal(path, journal, access.faults);
    if (journalName.empty()) return Close(file, {InPlaceOutcome::Failed, LastFileError()});
    const auto dropJournal = [&] { DeleteFileNamed(journalName.c_str()); };

    // The last look before the first byte: the name still holds the file
    // opened, and nothing wrote into it since the snapshot. What another
    // program does from here to the end of the writes (a few calls, well
    // under a millisecond for a tag) is seen by the look after them.
    const auto named = IdentityOf(path);
    if (!named || *named != opened->identity || SnapshotOfOpenFile(file) != opened) {
        dropJournal();
        return Close(file, {InPlaceOutcome::Changed, {}});
    }
    bool written = true;
    for (const ByteRange& range : ranges) {
        written = WriteAt(file, range.offset, range.bytes, access.faults);
        if (!written) break;
    }
    if (written) written = FlushNativeFile(file);
    const FileError writeError = written ? FileError{} : LastFileError();
    // Given to another file while being written: the bytes went into the
    // file read, which that name no longer holds; they are taken back out
    // of it, and the file now under the name is not touched.
    const auto namedAfter = IdentityOf(path);
    const bool replaced = !namedAfter || *namedAfter != opened->identity;
    if (written && !replaced && NativeFileSize(file) != GrownSize(journal)) {
        // Cut or grown by another program while being written: what it
        // did is not undone by a truncation here.
        dropJournal();
        return Close(file, {InPlaceOutcome::Changed, {}});
    }
    if (written && !replaced) {
        // Removed before the success is told: a journal left behind would
        // undo the write at the next run.
        if (DeleteFileNamed(journalName.c_str())) return Close(file, {});
        written = false;
    }
    const FileError error = writeError ? writeError : replaced ? FileError{} : LastFileError();
    if (!PutBack(file, journal)) return Close(file, {InPlaceOutcome::NotRestored, error ? error : LastFileError()});
    dropJournal();
    return Close(file, {replaced ? InPlaceOutcome::Changed : InPlaceOutcome::Failed, error});
}

namespace {

// The names of stale journals in the folder of path: of processes that no
// longer run.
std::vector<std::string> StaleJournals(const char* path) {
    const std::string folder = FolderOf(path);
    std::vector<std::string> names;
    const auto consider = [&](const std::string& name) {
        const std::uint64_t owner = OwnerOfName(name, kJournalKind, "");
        if (owner == 0 || owner == CurrentProcessId() || ProcessRuns(owner)) return;
        names.push_back(folder + name);
    };
#if defined(_WIN32)
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName((folder + ".vorlix-journal-*").c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const auto name = WideToUtf8(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name) consider(*name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) consider(entry->d_name);
    }
    ::closedir(directory);
#endif
    return names;
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& name) {
    const NativeFile file = OpenNativeFile(name.c_str(), NativeAccess::Read);
    if (file == kNoNativeFile) return std::nullopt;
    const std::int64_t size = NativeFileSize(file);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (size >= 0 && size <= kMaxJournalSize) {
        bytes.emplace(static_cast<std::size_t>(size));
        if (!ReadAt(file, 0, *bytes, nullptr)) bytes.reset();
    }
    CloseNativeFile(file);
    return bytes;
}

}   // namespace

RecoveryResult RecoverInPlaceWrites(const char* path) {
    RecoveryResult result;
    const auto identity = IdentityOf(path);
    if (!identity) return result;   // no file, nothing of it to undo
    for (const std::string& name : StaleJournals(path)) {
        const auto bytes = ReadWhole(name);
        if (!bytes) {
            if (!result.error) result.error = LastFileError();
            continue;
        }
        const std::optional<Journal> journal = Decode(*bytes);
        if (!journal) {
            // Cut short: the write waited for the whole journal, so none of it began.
            DeleteFileNamed(name.c_str());
            continue;
        }
        if (journal->identity != *identity) continue;   // another file's
        const NativeFile file = OpenNativeFile(path, NativeAccess::Update);
        if (file == kNoNativeFile) {
            if (!result.error) result.error = LastFileError();
            continue;
        }
        bool done = true;
        if (HoldsOldOrNew(file, *journal)) {
            done = PutBack(file, *journal);
            if (done) ++result.undone;
        }
        if (!done && !result.error) result.error = LastFileError();
        CloseNativeFile(file);
        if (done) DeleteFileNamed(name.c_str());
    }
    return result;
}

}   // namespace vorlix
