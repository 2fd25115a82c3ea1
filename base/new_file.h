// A file that takes its name only when it is whole. It is written under a
// temporary name in its target's folder, created exclusively (never by
// opening a name that exists, so a planted link or a listed file is never
// written through), and Commit() gives it the target's name. A NewFile that
// is destroyed without a commit removes its temporary file, and so does an
// interrupted program that installed InstallInterruptCleanup().
//
// Temporary names are ".vorlix-<process id>-<random>.tmp" in the target's
// folder, or in a StagingFolder of the run there that the caller gives:
// RemoveStaleTemporaries() knows them (and such folders) again after a
// killed run by their pattern and a process id that no longer runs, or that
// is this process's on a name it did not make (Windows and Wine give a
// killed process's id out again). In a StagingFolder of
// the run the file is made at its target's name: nobody else's file is
// there, and what the folder holds takes its final name only when the run
// places it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/byte_stream.h"
#include "base/native_file.h"
#include "base/path_names.h"

namespace vorlix {

enum class CommitMode {
    NewName,          // the target must not exist (refused with EEXIST otherwise)
    Replace,          // the target is replaced; the data is flushed to disk first
    FlushIfReplacing, // replaced when it exists, flushed first only then (new names stay fast)
};

// An entry of the list of this run's temporaries (base/new_file.cpp).
struct TemporaryRegistration;
class StagingFolder;

// Asked by a FlushIfReplacing commit that finds its target's name taken,
// before it replaces what is there: a cause refuses the replacement, and the
// commit fails with it. A caller that would refuse some names (a folder's,
// one it must keep) asks nothing before: the refusal of the rename is the
// one look, and most names are new.
using ReplaceCheck = std::function<FileError()>;

class NewFile {
public:
    NewFile() = default;
    explicit NewFile(std::string target, FileAccess access = {}) { Create(std::move(target), access); }
    ~NewFile() { Discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the temporary file for target; false (error set) when it
    // cannot. Its writes go through the access's faults, when it has any.
    // With temporaries (a StagingFolder of the run in the target's folder)
    // the temporary is made in there: a run that writes many files into one
    // folder makes each where few names are, since under Wine the creation
    // of a name reads every name of its folder.
    bool Create(std::string target, FileAccess access = {}, const StagingFolder* temporaries = nullptr);
    bool IsOpen() const { return stream_.IsOpen(); }
    const std::string& Target() const { return target_; }
    // The name it is written under: its target's own in a staging folder.
    const std::string& TemporaryName() const { return temporary_; }
    // Whether it was made at its target's name, in a staging folder of the
    // run: a file of this run's own that has its name already.
    bool AtTarget() const { return atTarget_ && !temporary_.empty(); }

    // The stream the contents go through (binary writes).
    ByteStream& Stream() { return stream_; }
    // The first failure met so far: of creation, a write, the flush, the
    // close or the rename.
    FileError Error() const { return error_; }
    // Records a failure of the caller's (a read of the input, say), so that
    // Commit refuses.
    void Fail(FileError error) {
        if (!error_) error_ = error;
    }

    // Ends the writing: writes out what is pending and closes the file (a
    // close error counts), keeping it under its temporary name for a later
    // Commit, so that an operation of many outputs holds no handle for the
    // finished ones. Gives false (error set) when the writing failed.
    bool Finish();
    bool IsFinished() const { return finished_; }
    // Opens a finished file again, to change bytes in place that were known
    // only once later outputs were written; refused (error set) when the
    // temporary name no longer holds the file this one created.
    bool Reopen();

    // Flushes, closes (a close error counts) and renames to the target as
    // the mode says. On any failure the temporary file is removed and the
    // target is as it was; gives false then. FlushIfReplacing asks nothing
    // of the target first: a rename that refuses to replace is the look, and
    // only when it is refused is the file flushed and the target replaced.
    // On Windows an open file takes its name through its handle before the
    // close, which there cannot report a lost write (the writes are done); a
    // close that fails all the same fails the commit with the name taken.
    // A FlushIfReplacing commit asks mayReplace, when given, before it
    // replaces a file there (see ReplaceCheck).
    bool Commit(CommitMode mode, const ReplaceCheck& mayReplace = {});
    // Whether the last Commit failed at the rename alone, after every byte
    // was written (and flushed, where the mode asks it): the name, not the
    // data, was refused.
    bool RenameRefused() const { return renameRefused_; }
    // Ends the writing without a name: the temporary file is removed. Gives
    // false, the system's reason in Error(), when it could not be: a run that
    // discards a file it no longer needs fails then, rather than succeed
    // with the temporary left behind.
    bool Discard();
    // Finishes the file (as Finish, flushed to the disk as well) and hands
    // its temporary name to the caller, who renames it: neither this
    // object nor an interrupt removes it any more, and a sweep of stale
    // temporaries in this process knows it as this run's. Gives the name, or empty
    // (error set, the temporary removed) when the writing failed.
    std::string Keep();

private:
    // Gives the file its target's name, replacing a file there or not.
    FileError Rename(bool byHandle, bool replace);
    // The rename of a commit in that mode; its failure in error_.
    void TakeName(CommitMode mode, bool byHandle, const ReplaceCheck& mayReplace);

    std::string target_;
    std::string temporary_;
    ByteStream stream_;
    FileError error_;
    // Its entry in the list the interrupt handler removes.
    TemporaryRegistration* registration_ = nullptr;
    bool finished_ = false;   // closed by Finish, the temporary kept
    std::optional<FileIdentity> identity_;   // of the file created
    // Its size and the time its record last changed, when it was finished:
    // what tells it from a later file given its freed number.
    std::int64_t finishedSize_ = -1;
    std::int64_t finishedChange_ = 0;
    FileAccess access_;
    bool renameRefused_ = false;
    bool atTarget_ = false;   // made at its target's name (in a staging folder): the commit renames nothing
};

// A folder of its own for outputs before they take their names, made
// exclusively in parent (a folder with its separator, or "" for the current
// one) and named as a temporary is, with ".d" for ".tmp": a run that places
// its outputs only once all are whole stages them there. Its files and the
// folder go when the object goes, and on an interrupt; a killed run's are
// known again by RemoveStaleTemporaries.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& parent);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool IsOpen() const { return !path_.empty(); }
    FileError Error() const { return error_; }
    const std::string& Path() const { return path_; }
    // The path of name inside the folder.
    std::string Inside(const std::string& name) const;

private:
    std::string path_;
    FileError error_;
    TemporaryRegistration* registration_ = nullptr;   // its entry in the interrupt handler's list
};

// Whether folder (a folder part with its separator) is a StagingFolder of
// this run, where a NewFile is made at its own name and needs no temporary.
bool IsStagingFolderOfRun(const std::string& folder);

// Whether the error says that a name is taken (EEXIST, ERROR_FILE_EXISTS).
bool NameExistsError(FileError error);

// Renames from to to, replacing to when it exists (MoveFileEx on Windows).
FileDone ReplaceFileNamed(const char* from, const char* to);

// Removes temporaries (and staging folders) of earlier runs that were
// killed, in the folder of path (the folder itself when path ends in a
// separator or is empty).
// Gives how many were removed.
int RemoveStaleTemporaries(const std::string& path);

// The bytes this process's temporary files in folder (with its separator,
// or "" for the current one) hold: what a run writing new files beside
// their targets has written so far.
std::uint64_t BytesInTemporaries(const std::string& folder);

// On SIGINT, SIGTERM and SIGHUP (Ctrl-C and closing the console on Windows)
// every temporary file of the run is removed before the program ends with
// the signal's usual status.
void InstallInterruptCleanup();

}   // namespace vorlix
