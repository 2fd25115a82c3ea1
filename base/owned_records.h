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
#include <vector>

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
// The records of that kind beside path whose processes no longer run.
std::vector<std::string> StaleOwnedRecords(const char* path, std::string_view kind);
// The same for records of any of the kinds, in one look at the folder.
std::vector<std::string> StaleOwnedRecords(const char* path, std::span<const std::string_view> kinds);

// The kinds of the records a killed run may leave beside a file: a rewrite's
// intent (base/backup_rename.h), a write in place's journal (base/in_place_write.h).
inline constexpr std::string_view kIntentKind = "intent-";
inline constexpr std::string_view kJournalKind = "journal-";
// A record's bytes, or the cause when it cannot be read.
FileResult<std::vector<std::uint8_t>> ReadOwnedRecord(const std::string& name);

// Reads or writes every byte at the offset of an open file; fails with the
// cause otherwise (a file that ends first is a short read).
FileDone ReadExactlyAt(NativeFile file, std::uint64_t offset, std::span<std::uint8_t> bytes, FileFaults* faults);
FileDone WriteExactlyAt(NativeFile file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                        FileFaults* faults);

}   // namespace vorlix
