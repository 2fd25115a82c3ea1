// Writes into an existing file in place that can be undone, and the check
// that a file is still the one that was read.
//
// A write in place (a tag overwritten at the end or the start of a file, a
// tag appended) goes through WriteInPlace: before the first byte lands, the
// bytes it replaces, their offsets, the file's size and its identity go to a
// journal ".vorlix-journal-<process id>-<16 hex digits>" beside the file, and
// the journal and its folder are flushed to the disk. When a write fails, the
// old bytes are written back at once and the file gets its size back; when
// the process is killed or the power fails, the next run that calls
// RecoverInPlaceWrites on that file puts them back. The journal is removed
// once the file holds the new bytes on the disk, or the old ones again.
//
// Contract for callers:
//  - take a FileSnapshot of the file before reading what decides the write
//    (SnapshotOf), and pass it: a file replaced, cut, grown or written since
//    is never written (Changed), so that a change of another program is not
//    overwritten with bytes computed from an older content;
//  - call RecoverInPlaceWrites(path) before reading the file, with the file's
//    rewrite lock held (base/rewrite_lock.h), so that no half-written bytes
//    of a killed run are read as the file's;
//  - the ranges are written in the order given; each starts at or before the
//    file's end (no hole), and those that reach past it make the file grow.
//    Ranges may overlap; the journal keeps what each one replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/file_faults.h"
#include "base/native_file.h"
#include "base/path_names.h"

namespace vorlix {

// What a file was when it was read: its identity (device and inode; volume
// serial and file ID on Windows), its size and its last write time (in the
// system's own unit). A file whose snapshot differs was replaced or changed.
// The time is as fine as the file system keeps it: on Linux a change of the
// same size within one timer tick (about 4 ms) of the snapshot is not seen by
// the time; the identity and the size are exact.
struct FileSnapshot {
    FileIdentity identity;
    std::int64_t size = -1;
    std::int64_t lastWrite = 0;
    bool operator==(const FileSnapshot&) const = default;
};
// The cause instead when the file cannot be asked.
FileResult<FileSnapshot> SnapshotOfOpenFile(NativeFile file);
// Of the regular file the name reaches now (through links, as an open
// does); the cause instead when it reaches none or cannot be asked.
FileResult<FileSnapshot> SnapshotOf(const char* path);

// One span of bytes to put at an offset of the file. before: the bytes it
// replaces (as many as the file holds from offset, up to bytes' size) as
// the caller read them after the snapshot it passes; the journal takes them
// and reads nothing. Empty, or without a snapshot, they are read here.
struct ByteRange {
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> bytes;
    std::span<const std::uint8_t> before = {};
};

enum class InPlaceOutcome {
    Done,          // every range is in the file and on the disk
    Changed,       // the file is not the one read (replaced, cut, grown or written since), or it was
                   // replaced while being written: nothing of it is changed, nothing written under its name
    Failed,        // the file could not be opened, read or journaled, or a write failed and the old
                   // bytes are back: the file is as it was
    NotRestored,   // a write failed and the old bytes could not be put back: the journal stays, and
                   // the next run on the file (RecoverInPlaceWrites) puts them back
};

struct InPlaceResult {
    InPlaceOutcome outcome = InPlaceOutcome::Done;
    // What failed, of the file (base/failure.h): the step the outcome came
    // of and the system's cause, where there is one; none when Done.
    std::optional<Failure> failure;
    FileError Cause() const { return failure ? failure->cause : FileError{}; }
    bool Done() const { return outcome == InPlaceOutcome::Done; }
};

// Writes the ranges into the existing regular file path, journaled. expected:
// the snapshot taken before the file was read (null: the file is taken as it
// is when opened). Every read and write, the journal's included, goes
// through the access's faults.
InPlaceResult WriteInPlace(const char* path, std::span<const ByteRange> ranges, const FileSnapshot* expected,
                           FileAccess access = {});

struct RecoveryResult {
    int undone = 0;      // interrupted writes whose old bytes (or original) were put back
    int finished = 0;    // interrupted rewrites finished as they were to end (base/backup_rename.h)
    // A record of this file that could not be read or acted on (it stays).
    std::optional<Failure> failure;
    bool Ok() const { return !failure; }
};

// Puts back the old bytes of writes in place into path that a killed run
// left half done, by the journals beside it of processes that no longer
// run. A journal not read whole was written before any byte of the file
// (the write waits for its flush), so it is removed and the file is left
// alone. A journal is acted on only when the name holds the file it names
// (by identity) and every journaled byte holds its old or its new value:
// a file changed since by another program keeps that change, and the
// journal, obsolete then, is removed. Journals of other files are left,
// but for one that no file of the folder is (by identity) any more: its file
// was removed, or replaced under its name, and it can never be rolled back.
RecoveryResult RecoverInPlaceWrites(const char* path);

// Whether a name in a folder is a journal's (".vorlix-journal-..."); the
// stale-temporary sweep leaves these to RecoverInPlaceWrites.
bool IsJournalName(const char* name);

// Flushes the records of the folder that holds path (its names) to the
// disk, so that a file created or renamed there is found after a power cut.
// Windows keeps no flush of a folder: there it gives true and does nothing.
FileDone FlushFolderOf(const char* path);

}   // namespace vorlix
