#include "base/new_file.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

#include "base/backup_rename.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"

namespace vorlix {

namespace {

// The stamp, or the cause when the file's record cannot be read.
FileResult<FileStamp> StampOf(NativeFile file, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return {{}, faulted};
    FileStamp stamp;
    if (const FileError error = QueryFileStamp(file, stamp)) return {{}, error};
    return {stamp, {}};
}

}   // namespace

bool NewFile::Reopen() {
    if (!finished_ || error_ || temporary_.empty()) return false;
    const auto opened = OpenNativeFile(temporary_.c_str(), NativeAccess::Update, access_.faults);
    if (!opened) {
        error_ = opened.error;
        return false;
    }
    const NativeFile file = *opened;
    const auto identity = IdentityOfOpenFile(file, access_.faults);
    const auto stamp = identity ? StampOf(file, access_.faults) : FileResult<FileStamp>{{}, identity.error};
    if (!stamp || *identity != identity_ || *stamp != FileStamp{finishedSize_, finishedChange_}) {
        // A query that failed says why; a file that is another one is no file of ours.
        error_ = stamp ? FileError{FileError::kNotRegular} : stamp.error;
        (void)CloseNativeFile(file);
        return false;
    }
    stream_.Adopt(file, StreamMode::UpdateBinary, access_);
    finished_ = false;
    return true;
}

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kFolderSuffix = ".d";
constexpr int kCreateAttempts = 16;

// The temporaries of this run, for the interrupt handler: a list linked both
// ways, each entry held by its NewFile, so that entering and leaving it take
// the same few steps however many pieces a run has open. Changes from any
// thread take a spin lock with every signal held off in that thread, and a
// temporary is created under it, in the same hold as its entry: the handler
// takes the lock before it walks, so it never meets a half-linked entry nor
// an entry whose file is still to come. It cannot spin for ever: the thread
// holding the lock holds the signals off too, so the handler runs in another
// one, and the holder lets go after one system call at most. The handler
// never lets go: the process ends, and no thread may create a file after
// the walk. On Windows the console handler is a thread of its own, and the
// same lock serves.
std::atomic_flag registryBusy = ATOMIC_FLAG_INIT;
TemporaryRegistration* registered = nullptr;

// Only for the handler: no call but the atomic one.
void TakeRegistryInHandler() {
    while (registryBusy.test_and_set(std::memory_order_acquire)) {
    }
}
void TakeRegistry() {
    while (registryBusy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}
void LeaveRegistry() { registryBusy.clear(std::memory_order_release); }

// The signals are held off first and let in last, so that no handler runs
// in this thread while it holds the lock.
class RegistryGuard {
public:
    RegistryGuard() { TakeRegistry(); }
    ~RegistryGuard() { LeaveRegistry(); }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;

private:
    SignalsHeld signals_;
};

}   // namespace

// The name is a copy of the entry's own, made before the entry is linked, so
// that the handler reads only what no other thread changes.
struct TemporaryRegistration {
    std::string name;
    TemporaryRegistration* previous = nullptr;
    TemporaryRegistration* next = nullptr;
    bool folder = false;   // a staging folder: emptied and removed
};

namespace {

void Unlink(TemporaryRegistration* entry) {
    if (entry->previous != nullptr) {
        entry->previous->next = entry->next;
    } else {
        registered = entry->next;
    }
    if (entry->next != nullptr) entry->next->previous = entry->previous;
}

void Unregister(TemporaryRegistration*& entry) {
    if (entry == nullptr) return;
    {
        RegistryGuard guard;
        Unlink(entry);
    }
    delete entry;
    entry = nullptr;
}

// The staging folders of this run, each as the folder part of the names in
// it (with its separator), for NewFile::Create: a few, one for each folder
// outputs land in, changed and read under the registry's lock. The count
// lets a run without any (the window program's) skip the lock. Never freed:
// a thread may still ask while the program ends.
std::atomic<int> stagingCount{0};
std::vector<std::string>& StagingFolders() {
    static auto* folders = new std::vector<std::string>();
    return *folders;
}

// Under the registry's lock.
bool IsStagingFolder(const std::string& folder) {
    if (stagingCount.load(std::memory_order_acquire) == 0) return false;
    const auto& folders = StagingFolders();
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// A new file for target, made in one hold of the lock (so that the handler
// never meets a file without what removes it): in a staging folder of this
// run (when atTarget is true on the call) at target's own name, with no
// entry of its own, as the folder's entry removes what it holds; elsewhere
// under a fresh temporary name in temporaryFolder with its entry in the
// list. folder is target's. Gives the file (no entry on a failure), the name
// it was made under and, in atTarget, whether that is target's.
FileResult<NativeFile> CreateRegistered(const std::string& target, const std::string& folder,
                                        const std::string& temporaryFolder, bool& atTarget, std::string& name,
                                        TemporaryRegistration*& entry, FileFaults* faults) {
    RegistryGuard guard;
    atTarget = atTarget && IsStagingFolder(folder);
    if (atTarget) {
        name = target;
        return OpenNativeFile(name.c_str(), NativeAccess::CreateNew, faults);
    }
    name = OwnedNameIn(temporaryFolder, "", kSuffix);
    auto* made = new TemporaryRegistration{name};
    made->next = registered;
    if (registered != nullptr) registered->previous = made;
    registered = made;
    const FileResult<NativeFile> file = OpenNativeFile(name.c_str(), NativeAccess::CreateNew, faults);
    if (!file) {
        Unlink(made);
        delete made;
        return file;
    }
    entry = made;
    return file;
}

std::string_view NameWithoutFolder(const std::string& path) {
    const char* separator = LastSeparator(path.c_str());
    return separator == nullptr ? std::string_view(path) : std::string_view(separator + 1);
}

// The names (without their folder) of the temporaries this run handed on
// with Keep: the caller renames them later, and until then only an intent
// record of this run may name them, which the sweep does not read as a
// killed run's. A few, one for each rewrite; changed and read under the
// registry's lock, and never freed.
std::vector<std::string>& KeptNames() {
    static auto* names = new std::vector<std::string>();
    return *names;
}

// Whether the temporary or staging folder name (in any folder) is one of
// this run's: its own, in the list, or handed on. A name of this process's
// id that it did not make is a killed process's that had the id before:
// Windows gives a freed id out again, and Wine at once. By the name alone:
// the random digits make it one of its own however its folder is spelled.
bool MadeByThisRun(std::string_view name) {
    RegistryGuard guard;
    for (const TemporaryRegistration* entry = registered; entry != nullptr; entry = entry->next) {
        if (NameWithoutFolder(entry->name) == name) return true;
    }
    const auto& kept = KeptNames();
    return std::find(kept.begin(), kept.end(), name) != kept.end();
}

// Makes the staging folder of that name with its entry in the list, in one
// hold of the lock, as CreateRegistered makes a file; false (no entry, the
// cause in error) when it cannot.
bool CreateRegisteredFolder(const std::string& name, TemporaryRegistration*& entry, FileError& error) {
    auto* made = new TemporaryRegistration{name, nullptr, nullptr, true};
    const std::string inside = name + kPathSeparator;
    bool created = false;
    {
        RegistryGuard guard;
        made->next = registered;
        if (registered != nullptr) registered->previous = made;
        registered = made;
        error = MakePrivateFolder(name.c_str());
        created = !error;
        if (created) {
            StagingFolders().push_back(inside);
            stagingCount.fetch_add(1, std::memory_order_release);
        } else {
            Unlink(made);
        }
    }
    if (!created) {
        delete made;
        return false;
    }
    entry = made;
    return true;
}

}   // namespace

bool IsStagingFolderOfRun(const std::string& folder) {
    if (stagingCount.load(std::memory_order_acquire) == 0) return false;
    RegistryGuard guard;
    return IsStagingFolder(folder);
}

StagingFolder::StagingFolder(const std::string& parent) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = OwnedNameIn(parent, "", kFolderSuffix);
        if (CreateRegisteredFolder(name, registration_, error_)) {
            path_ = std::move(name);
            error_ = {};
            return;
        }
        if (!NameExistsError(error_)) break;
    }
}

StagingFolder::~StagingFolder() {
    if (path_.empty()) return;
    {
        RegistryGuard guard;
        auto& folders = StagingFolders();
        const auto found = std::find(folders.begin(), folders.end(), path_ + kPathSeparator);
        if (found != folders.end()) {
            folders.erase(found);
            stagingCount.fetch_sub(1, std::memory_order_release);
        }
    }
    RemoveFolderAndFiles(path_.c_str());
    Unregister(registration_);
}

std::string StagingFolder::Inside(const std::string& name) const { return path_ + kPathSeparator + name; }

bool NewFile::Create(std::string target, FileAccess access, const StagingFolder* temporaries) {
    if (!Discard()) return false;
    target_ = std::move(target);
    error_ = {};
    renameRefused_ = false;
    identity_.reset();
    const std::string folder = FolderOf(target_);
    // In a staging folder of this run the file is made at its own name: the
    // folder is the run's alone and its files take their final names only
    // by the run's placing rename, so a temporary name there would only add
    // a rename a file. A name already taken in it goes the temporary's way,
    // so that the commit refuses or replaces it as its mode says.
    atTarget_ = true;
    const std::string temporaryFolder =
        temporaries != nullptr && temporaries->IsOpen() ? temporaries->Path() + kPathSeparator : folder;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // A check that fails after the creation removes the file again
        // (OpenNativeFile).
        const auto file =
            CreateRegistered(target_, folder, temporaryFolder, atTarget_, temporary_, registration_, access.faults);
        if (file) {
            access_ = access;
            stream_.Adopt(*file, StreamMode::WriteBinary, access);
            return true;
        }
        error_ = file.error;
        if (!NameExistsError(error_)) break;   // only a name taken by chance is worth another try
        atTarget_ = false;
    }
    temporary_.clear();
    return false;
}

bool NewFile::Finish() {
    if (finished_) return !error_;
    if (!IsOpen()) {
        if (!error_) error_ = FileError{IoErrorCode()};
        return false;
    }
    // A write that failed earlier (in a flush before a seek) shows in the
    // stream's state, not in the close.
    if (!error_ && !stream_.Flush()) error_ = stream_.IoErrorOr(FileError{IoErrorCode()});
    if (!error_) {
        // What tells this file from another put at its name later (Reopen),
        // asked through the handle that created it: only a finished file is
        // ever opened again, so a file committed while open is never asked.
        const NativeFile file = stream_.SynchronizedDescriptor();
        const auto identity = IdentityOfOpenFile(file, access_.faults);
        const auto stamp = identity ? StampOf(file, access_.faults) : FileResult<FileStamp>{{}, identity.error};
        if (stamp) {
            identity_ = *identity;
            finishedSize_ = stamp->size;
            finishedChange_ = stamp->changed;
        } else {
            error_ = stamp.error;
        }
    }
    // The stream keeps the cause of a close that failed.
    if (!stream_.Close() && !error_) error_ = stream_.IoErrorOr(FileError{IoErrorCode()});
    finished_ = true;
    return !error_;
}

namespace {

// A finished file is closed: its data goes to the disk through a handle of
// its own.
FileDone FlushClosedFile(const std::string& path) {
    const auto file = OpenNativeFile(path.c_str(), NativeAccess::Update);
    if (!file) return {file.error};
    const FileDone flushed = FlushNativeFile(*file);
    const FileDone closed = CloseNativeFile(*file);
    return flushed ? closed : flushed;
}

}   // namespace

FileError NewFile::Rename(bool byHandle, bool replace) {
    if (byHandle) return RenameOpenFile(stream_.SynchronizedDescriptor(), target_.c_str(), replace);
    return replace ? ReplaceFileNamed(temporary_.c_str(), target_.c_str()).error
                   : RenameFileNoReplace(temporary_.c_str(), target_.c_str()).error;
}

void NewFile::TakeName(CommitMode mode, bool byHandle, const ReplaceCheck& mayReplace) {
    FileError refused = Rename(byHandle, mode == CommitMode::Replace);
    if (refused && mode == CommitMode::FlushIfReplacing) {
        // The refusal is the one look at the target: a file has its name (or
        // the system cannot rename without replacing), so the new contents go
        // to the disk before they replace it, if the caller lets them.
        if (mayReplace) {
            if (const FileError vetoed = mayReplace()) {
                error_ = vetoed;
                return;
            }
        }
        const FileDone flushed =
            byHandle ? FlushNativeFile(stream_.SynchronizedDescriptor()) : FlushClosedFile(temporary_);
        if (!flushed) {
            error_ = flushed.error;
            return;
        }
        refused = Rename(byHandle, true);
    }
    if (refused) {
        error_ = refused;
        renameRefused_ = true;
    }
}

bool NewFile::Commit(CommitMode mode, const ReplaceCheck& mayReplace) {
    renameRefused_ = false;
    if (!IsOpen() && !finished_) {
        if (!error_) error_ = FileError{IoErrorCode()};
        Discard();
        return false;
    }
    if (!error_ && !finished_ && !stream_.Flush()) {
        error_ = stream_.IoErrorOr(FileError{IoErrorCode()});
    }
    if (!error_ && mode == CommitMode::Replace) {
        const FileDone flushed =
            finished_ ? FlushClosedFile(temporary_) : FlushNativeFile(stream_.SynchronizedDescriptor());
        if (!flushed) error_ = flushed.error;
    }
    // Where the system renames an open file through its handle, it takes its
    // name before the close (one call; a rename by name opens the file once
    // more); elsewhere after the close, which there may report a write that
    // did not land. A file made at its target's name has its name already.
    // A file finished once (it has its identity) may be open again through
    // a handle of Reopen, which has no right to rename: it goes by name.
    const bool byHandle = !finished_ && !identity_ && RenamesOpenFiles();
    if (!error_ && !atTarget_ && byHandle) TakeName(mode, true, mayReplace);
    // The stream keeps the cause of a close that failed.
    if (!finished_ && !stream_.Close() && !error_) error_ = stream_.IoErrorOr(FileError{IoErrorCode()});
    if (!error_ && !atTarget_ && !byHandle) TakeName(mode, false, mayReplace);
    if (error_) {
        Discard();
        return false;
    }
    Unregister(registration_);
    finished_ = false;
    temporary_.clear();
    return true;
}

std::string NewFile::Keep() {
    const FileDone flushed = Finish() ? FlushClosedFile(temporary_) : FileDone{error_};
    if (!flushed) {
        if (!error_) error_ = flushed.error;
        Discard();
        return {};
    }
    {
        RegistryGuard guard;
        KeptNames().emplace_back(NameWithoutFolder(temporary_));
    }
    Unregister(registration_);
    finished_ = false;
    std::string kept;
    kept.swap(temporary_);
    return kept;
}

bool NewFile::Discard() {
    stream_.Close();
    finished_ = false;
    bool removed = true;
    if (const FileDone deleted = temporary_.empty() ? FileDone{} : DeleteFileNamed(temporary_.c_str()); !deleted) {
        // Gone already is as good as removed.
        removed = deleted.error.IsMissing();
        if (!removed && !error_) error_ = deleted.error;
    }
    Unregister(registration_);
    temporary_.clear();
    return removed;
}

int RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    int removed = 0;
    const auto consider = [&](const char* name, bool isFolder) {
        const std::uint64_t owner = OwnerOfName(name, "", isFolder ? kFolderSuffix : kSuffix);
        if (owner == 0) return;
        if (owner == CurrentProcessId() ? MadeByThisRun(name) : ProcessRuns(owner)) return;
        // A killed rewrite's new file, or its original: the recovery acts on it.
        if (!isFolder && IsNamedByIntentRecord(path, name)) return;
        const std::string whole = folder + name;
        if (isFolder) {
            RemoveFolderAndFiles(whole.c_str());
            ++removed;
        } else if (DeleteFileNamed(whole.c_str())) {
            ++removed;
        }
    };
    ForEachEntryNamed(folder, ".vorlix-", consider);
    return removed;
}

std::uint64_t BytesInTemporaries(const std::string& folder) {
    const std::uint64_t self = CurrentProcessId();
    std::uint64_t bytes = 0;
    ForEachEntryNamed(folder, ".vorlix-", [&](const char* name, bool isFolder) {
        if (!isFolder && OwnerOfName(name, "", kSuffix) == self) bytes += QueryFileSize((folder + name).c_str());
    });
    return bytes;
}

namespace {

// Held to the end: the process ends after this.
void RemoveRegistered() {
    TakeRegistryInHandler();
    for (const TemporaryRegistration* entry = registered; entry != nullptr; entry = entry->next) {
        if (entry->folder) {
            RemoveFolderAndFiles(entry->name.c_str());
        } else {
            DeleteFileNamed(entry->name.c_str());
        }
    }
}

}   // namespace

void InstallInterruptCleanup() { InstallInterruptHandler(RemoveRegistered); }

}   // namespace vorlix
