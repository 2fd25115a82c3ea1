// Files as the frame operations use them: whole blocks read and written at
// 64-bit offsets through the system's own calls (base/native_file.h), and an
// output that takes its final name only when it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/native_file.h"
#include "base/new_file.h"
#include "frames/frame_error.h"

namespace vorlix::frames {

// A new file (base/new_file.h): written under a temporary name in the
// target's folder, created exclusively, so that no planted link or existing
// file is ever written through. Close() ends the writing and lets go of the
// handle but keeps the temporary file, so that an operation of many outputs
// gives them their names only once all of them are complete; Commit() gives
// the name, replacing a file of that name only after flushing the new one
// to the disk. Destroyed without a commit, the temporary file is removed,
// so a failed operation leaves no partial output.
class OutputFile {
public:
    // mode: how Commit takes the name (a file of it replaced, or refused).
    explicit OutputFile(const std::string& target, FileAccess access = {},
                        CommitMode mode = CommitMode::FlushIfReplacing)
        : file_(target, access), mode_(mode) {}

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& target() const { return file_.Target(); }
    // Made at its target's name in a staging folder (base/new_file.h).
    bool AtTarget() const { return file_.AtTarget(); }
    // The first failure: of the creation, a write, the close or the rename.
    FileError Error() const { return file_.Error(); }
    std::uint64_t Position() const { return position_; }
    bool Write(std::span<const std::uint8_t> bytes);
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Closes; false when a write or the close failed.
    bool Close() { return file_.Finish(); }
    // Opens a closed output again to change bytes in place (NewFile::Reopen);
    // a Write goes on at Position(), after what was written before.
    bool Reopen() {
        return file_.Reopen() && file_.Stream().Seek(static_cast<std::int64_t>(position_), SeekOrigin::Start);
    }
    // Closes when still open and renames as its mode says; false when any
    // of that failed (the temporary file is then removed).
    bool Commit() { return file_.Commit(mode_); }
    // Ends an output the run no longer needs: its temporary file is removed.
    // Gives the failure when it could not be.
    std::optional<Failure> Discard() {
        const std::string temporary = file_.TemporaryName();
        if (file_.Discard()) return std::nullopt;
        return FrameFailure(FailureStep::Remove, 0, temporary, file_.Error());
    }

private:
    NewFile file_;
    CommitMode mode_;
    std::uint64_t position_ = 0;
};

// Copies [from, to) of source to out in blocks of a megabyte: the spans
// outside a frame cursor's window (the tags at either end). A failed read is
// an error of the input named sourceName (empty: the operation's input), at
// the offset where it failed; a failed write names out.
std::optional<Failure> CopyBytes(ByteSource& source, std::uint64_t from, std::uint64_t to, OutputFile& out,
                                    const std::string& sourceName = {});

// Gives every complete output its name: a name held by a folder or a device
// fails the run before any output takes its name, and when one cannot take
// its name, those named before it are removed again, but for one that
// replaced a file (its name would then hold nothing). Gives the failure.
std::optional<Failure> CommitAll(const std::vector<OutputFile*>& outputs);

}   // namespace vorlix::frames
