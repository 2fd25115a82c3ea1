#include "base/owned_records.h"

#include <atomic>
#include <cstring>
#include <set>

#include "base/in_place_write.h"
#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"

namespace vorlix {
namespace {

// A record is read whole; one larger than this is none of ours.
constexpr std::int64_t kMaxRecordSize = std::int64_t{1} << 30;

// The names of the records this process made. A record that bears this
// process's id but is not among them was left by an earlier process that had
// the same id and no longer runs: Windows gives a freed id out again, and
// Wine at once, so that the run after a killed one often has its id.
// A name goes in before its file is made, so that no other thread takes a
// record being written for an earlier process's, and is never taken out (a
// removed record is not found in the folder anyway). By the name alone,
// without its folder: the random digits make it one of its own however the
// folder is spelled. One spin lock for every thread (the Windows build has
// no mutex).
class MadeHere {
public:
    void Add(const std::string& name) {
        Hold hold(busy_);
        names_.insert(name);
    }
    bool Has(const std::string& name) {
        Hold hold(busy_);
        return names_.count(name) != 0;
    }

private:
    struct Hold {
        explicit Hold(std::atomic_flag& flag) : flag_(flag) {
            while (flag_.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Hold() { flag_.clear(std::memory_order_release); }
        std::atomic_flag& flag_;
    };
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::set<std::string> names_;
};

MadeHere& RecordsMadeHere() {
    static MadeHere made;
    return made;
}

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

std::uint64_t NumberAt(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
    return value;
}

}   // namespace

RecordWriter::RecordWriter(std::string_view magic) : bytes_(magic.begin(), magic.end()) {}

void RecordWriter::Number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void RecordWriter::Bytes(std::span<const std::uint8_t> bytes) {
    Number(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void RecordWriter::Text(std::string_view text) {
    Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> RecordWriter::Finish() {
    Number(Checksum(bytes_));
    return std::move(bytes_);
}

bool RecordReader::Open(std::span<const std::uint8_t> record, std::string_view magic) {
    body_ = {};
    at_ = 0;
    if (record.size() < magic.size() + 8 || std::memcmp(record.data(), magic.data(), magic.size()) != 0) return false;
    const auto body = record.first(record.size() - 8);
    if (NumberAt(record.subspan(body.size())) != Checksum(body)) return false;
    body_ = body;
    at_ = magic.size();
    return true;
}

bool RecordReader::Number(std::uint64_t& value) {
    if (body_.size() - at_ < 8) return false;
    value = NumberAt(body_.subspan(at_));
    at_ += 8;
    return true;
}

bool RecordReader::Bytes(std::vector<std::uint8_t>& out) {
    std::uint64_t size = 0;
    if (!Number(size) || size > body_.size() - at_) return false;
    const auto bytes = body_.subspan(at_, static_cast<std::size_t>(size));
    out.assign(bytes.begin(), bytes.end());
    at_ += static_cast<std::size_t>(size);
    return true;
}

bool RecordReader::Text(std::string& out) {
    std::vector<std::uint8_t> bytes;
    if (!Bytes(bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

FileDone ReadExactlyAt(NativeFile file, std::uint64_t offset, std::span<std::uint8_t> bytes, FileFaults* faults) {
    if (const auto moved = SeekNativeFile(file, static_cast<std::int64_t>(offset), SeekOrigin::Start); !moved) {
        return {moved.error};
    }
    const auto got = ReadNativeFile(file, bytes.data(), bytes.size(), faults);
    if (!got) return {got.error};
    if (*got == bytes.size()) return {};
    return {FileError{FileError::kShortRead}};
}

FileDone WriteExactlyAt(NativeFile file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                        FileFaults* faults) {
    if (const auto moved = SeekNativeFile(file, static_cast<std::int64_t>(offset), SeekOrigin::Start); !moved) {
        return {moved.error};
    }
    while (!bytes.empty()) {
        const auto put = WriteNativeFile(file, bytes.data(), bytes.size(), faults);
        if (!put) return {put.error};
        if (*put == 0) return {FileError{IoErrorCode()}};
        bytes = bytes.subspan(*put);
    }
    return {};
}

FileResult<std::string> WriteOwnedRecord(const char* path, std::string_view kind,
                                         std::span<const std::uint8_t> record, FileFaults* faults) {
    std::string name;
    FileResult<NativeFile> file{kNoNativeFile, FileError{IoErrorCode()}};
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        name = OwnedNameIn(FolderOf(path), kind, "");
        RecordsMadeHere().Add(name.substr(FolderOf(name).size()));
        file = OpenNativeFile(name.c_str(), NativeAccess::CreateNew);
        // Only a name taken by chance is worth another try.
        if (!file && !NameExistsError(file.error)) return {{}, file.error};
    }
    if (!file) return {{}, file.error};
    FileDone written = WriteExactlyAt(*file, 0, record, faults);
    if (written) written = FlushNativeFile(*file);
    const FileDone closed = CloseNativeFile(*file);
    if (written) written = closed;
    if (written) written = FlushFolderOf(path);
    if (written) return {name, {}};
    (void)DeleteFileNamed(name.c_str());
    return {{}, written.error};
}

bool IsStaleRecordName(const std::string& name, std::span<const std::string_view> kinds) {
    for (const std::string_view kind : kinds) {
        const std::uint64_t owner = OwnerOfName(name, kind, "");
        if (owner == 0) continue;
        return owner == CurrentProcessId() ? !RecordsMadeHere().Has(name) : !ProcessRuns(owner);
    }
    return false;
}

std::vector<std::string> StaleOwnedRecords(const char* path, std::string_view kind) {
    const std::string_view kinds[] = {kind};
    return StaleOwnedRecords(path, kinds);
}

std::vector<std::string> StaleOwnedRecords(const char* path, std::span<const std::string_view> kinds) {
    const std::string folder = FolderOf(path);
    std::vector<std::string> names;
    const auto consider = [&](const std::string& name) {
        if (IsStaleRecordName(name, kinds)) names.push_back(folder + name);
    };
    // The records' names begin so; with one kind, the listing skips the others.
    std::string prefix = ".vorlix-";
    if (kinds.size() == 1) prefix += kinds[0];
    ForEachEntryNamed(folder, prefix, [&](const char* name, bool isFolder) {
        if (!isFolder) consider(name);
    });
    return names;
}

void RemoveOwnedRecord(const std::string& name) { (void)DeleteFileNamed(name.c_str()); }

FileResult<std::vector<std::uint8_t>> ReadOwnedRecord(const std::string& name) {
    const auto file = OpenNativeFile(name.c_str(), NativeAccess::Read);
    if (!file) return {{}, file.error};
    const auto size = NativeFileSize(*file);
    FileResult<std::vector<std::uint8_t>> bytes{{}, size.error};
    // Larger than any record: not one to be read (nor removed) as a record.
    if (size && *size > kMaxRecordSize) bytes.error = FileError{IoErrorCode()};
    if (!bytes.error) {
        bytes.value.resize(static_cast<std::size_t>(*size));
        bytes.error = ReadExactlyAt(*file, 0, bytes.value, nullptr).error;
    }
    (void)CloseNativeFile(*file);
    return bytes;
}

}   // namespace vorlix
