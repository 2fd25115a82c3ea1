// Small records the system keeps beside a file while it changes it (the
// journal of a write in place, the intent of a rewrite's renames): written
// whole under a fresh owned name (base/owned_names.h), flushed with their
// folder before the change they describe begins, and known after a kill by
// their kind and a process id that no longer runs. Each ends in a checksum
// of what comes before it, so that one cut short by a kill is known as such.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/failure.h"
#include "base/file_faults.h"
#include "base/native_file.h"

namespace vorlix {

// Builds a record: 8-byte little-endian numbers and sized byte strings.
class RecordWriter {
public:
    explicit RecordWriter(std::string_view magic);
    void Number(std::uint64_t value);
    void Bytes(std::span<const std::uint8_t> bytes);
    void Text(std::string_view text);
    // The record with its checksum.
    std::vector<std::uint8_t> Finish();

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads a record that RecordWriter made; every call gives false once the
// bytes do not hold what is asked (the record is then no record).
class RecordReader {
public:
    // False when the magic or the checksum does not match.
    bool Open(std::span<const std::uint8_t> record, std::string_view magic);
    bool Number(std::uint64_t& value);
    bool Bytes(std::vector<std::uint8_t>& out);
    bool Text(std::string& out);
    // Whether every byte before the checksum was read.
    bool AtEnd() const { return at_ == body_.size(); }

private:
    std::span<const std::uint8_t> body_;
    std::size_t at_ = 0;
};

// Writes the record under a new name of that kind beside path, then flushes
// it and the folder; gives the name, or the cause (nothing left then).
FileResult<std::string> WriteOwnedRecord(const char* path, std::string_view kind,
                                         std::span<const std::uint8_t> record, FileFaults* faults);
// The records of that kind beside path whose processes no longer run (one
// of this process's id that it did not make is an earlier process's).
std::vector<std::string> StaleOwnedRecords(const char* path, std::string_view kind);
// The same for records of any of the kinds, in one look at the folder.
std::vector<std::string> StaleOwnedRecords(const char* path, std::span<const std::string_view> kinds);

// Whether the name (without its folder) is a record of one of the kinds
// whose process no longer runs.
bool IsStaleRecordName(const std::string& name, std::span<const std::string_view> kinds);

// The kinds of the records a killed run may leave beside a file: a rewrite's
// intent (base/backup_rename.h), a write in place's journal (base/in_place_write.h).
inline constexpr std::string_view kIntentKind = "intent-";
inline constexpr std::string_view kJournalKind = "journal-";
// A record's bytes, or the cause when it cannot be read.
FileResult<std::vector<std::uint8_t>> ReadOwnedRecord(const std::string& name);
// Removes a record whose work is done; a failed removal leaves it for the
// next run, which finds that work done.
void RemoveOwnedRecord(const std::string& name);

// What the action of a walk made of one record.
struct RecordActed {
    bool settled = false;   // its work is done, or was never needed: the record goes
    // Its work could not be done: the record stays for the next run.
    std::optional<Failure> failure;
};

// The one walk over the records of that kind beside path whose processes no
// longer run. Each is read and decoded (decode: the bytes to an optional
// record); one the decoder does not take was cut short by a kill, before the
// change it describes began (that waited for it whole), and is removed. The
// others go to act (the record to RecordActed); one that a walk leaves
// unsettled without an error (another file's, or names in a state it does
// not know) stays as it is. Gives the first failure met: a record that
// could not be read (named by its own name), or an action's.
template <class Decode, class Act>
std::optional<Failure> WalkStaleRecords(const char* path, std::string_view kind, Decode decode, Act act) {
    std::optional<Failure> first;
    for (const std::string& name : StaleOwnedRecords(path, kind)) {
        const auto bytes = ReadOwnedRecord(name);
        if (!bytes) {
            if (!first) first = StepFailed(name, FailureStep::Read, bytes.error);
            continue;
        }
        const auto record = decode(std::span<const std::uint8_t>(*bytes));
        if (!record) {
            RemoveOwnedRecord(name);
            continue;
        }
        RecordActed acted = act(*record);
        if (acted.failure && !first) first = std::move(acted.failure);
        if (acted.settled) RemoveOwnedRecord(name);
    }
    return first;
}

// Reads or writes every byte at the offset of an open file; fails with the
// cause otherwise (a file that ends first is a short read).
FileDone ReadExactlyAt(NativeFile file, std::uint64_t offset, std::span<std::uint8_t> bytes, FileFaults* faults);
FileDone WriteExactlyAt(NativeFile file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                        FileFaults* faults);

}   // namespace vorlix
