#include "base/new_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/backup_rename.h"
#include "base/interrupt_hold.h"
#include "base/owned_names.h"
#include "base/path_names.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorlix {

namespace {

// What tells the finished file from another put at its name since: the
// system's file number alone does not, as POSIX systems give a freed number
// to the next file made (a file removed and another made at its name are
// often the same number). The size and, on POSIX systems, the time of the
// last change of the file's record, which any new file has of its own, go
// with it. Windows gives no freed number again soon, and may set a file's
// times only when its handle closes: the size is enough there.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// Empty (the cause in LastFileError()) when the file's record cannot be read.
std::optional<FileStamp> StampOf(NativeFile file, FileFaults* faults) {
    if (FaultedCall(faults, FaultCall::Stat)) return std::nullopt;
    FileStamp stamp;
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) == 0) {
        SetLastFileError(FileError{static_cast<int>(GetLastError())});
        return std::nullopt;
    }
    stamp.size = static_cast<std::int64_t>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
#else
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) {
        SetLastFileError(FileError{errno});
        return std::nullopt;
    }
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
    return stamp;
}

}   // namespace

bool NewFile::Reopen() {
    if (!finished_ || error_ || temporary_.empty()) return false;
    const NativeFile file = OpenNativeFile(temporary_.c_str(), NativeAccess::Update, access_.faults);
    if (file == kNoNativeFile) {
        error_ = LastFileError();
        return false;
    }
    const auto identity = IdentityOfOpenFile(file, access_.faults);
    const auto stamp = identity ? StampOf(file, access_.faults) : std::nullopt;
    if (!identity || !stamp || identity != identity_ || stamp != FileStamp{finishedSize_, finishedChange_}) {
        // A query that failed says why; a file that is another one is no file of ours.
        error_ = identity && stamp ? FileError{FileError::kNotRegular} : LastFileError();
        CloseNativeFile(file);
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

class RegistryGuard {
public:
    RegistryGuard() {
#if !defined(_WIN32)
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
#endif
        TakeRegistry();
    }
    ~RegistryGuard() {
        LeaveRegistry();
#if !defined(_WIN32)
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
    }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;

private:
#if !defined(_WIN32)
    sigset_t saved_;
#endif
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

// Creates the temporary of that name with its entry in the list, in one hold
// of the lock; gives the file, or kNoNativeFile (no entry then, the cause in
// LastFileError()).
NativeFile CreateRegistered(const std::string& name, TemporaryRegistration*& entry, FileFaults* faults) {
    auto* made = new TemporaryRegistration{name};
    NativeFile file = kNoNativeFile;
    {
        RegistryGuard guard;
        made->next = registered;
        if (registered != nullptr) registered->previous = made;
        registered = made;
        file = OpenNativeFile(name.c_str(), NativeAccess::CreateNew, faults);
        if (file == kNoNativeFile) Unlink(made);
    }
    if (file == kNoNativeFile) {
        const FileError error = LastFileError();
        delete made;
        SetLastFileError(error);
        return kNoNativeFile;
    }
    entry = made;
    return file;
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

// Removes every file of folder (one level: a staging folder holds files
// only) and then the folder.
void RemoveFolderAndFiles(const char* folder) {
#if defined(_WIN32)
    const std::string base = std::string(folder) + "\\";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName((base + "*").c_str()).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (const auto name = WideToUtf8(found.cFileName)) DeleteFileNamed((base + *name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(WideName(folder).c_str());
#else
    const int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (descriptor < 0) return;
    if (DIR* directory = ::fdopendir(descriptor)) {
        while (const dirent* entry = ::readdir(directory)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                ::unlinkat(descriptor, entry->d_name, 0);
            }
        }
        ::closedir(directory);
    } else {
        ::close(descriptor);
    }
    ::rmdir(folder);
#endif
}


// Makes the staging folder of that name with its entry in the list, in one
// hold of the lock, as CreateRegistered makes a file; false (no entry, the
// cause in error) when it cannot.
bool CreateRegisteredFolder(const std::string& name, TemporaryRegistration*& entry, FileError& error) {
    auto* made = new TemporaryRegistration{name, nullptr, nullptr, true};
    bool created = false;
    {
        RegistryGuard guard;
        made->next = registered;
        if (registered != nullptr) registered->previous = made;
        registered = made;
#if defined(_WIN32)
        created = CreateDirectoryW(WideName(name.c_str()).c_str(), nullptr) != 0;
        if (!created) error = FileError{static_cast<int>(GetLastError())};
#else
        created = ::mkdir(name.c_str(), 0700) == 0;
        if (!created) error = FileError{errno};
#endif
        if (!created) Unlink(made);
    }
    if (!created) {
        delete made;
        return false;
    }
    entry = made;
    return true;
}

}   // namespace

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
    RemoveFolderAndFiles(path_.c_str());
    Unregister(registration_);
}

std::string StagingFolder::Inside(const std::string& name) const {
#if defined(_WIN32)
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
}

bool NewFile::Create(std::string target, FileAccess access) {
    if (!Discard()) return false;
    target_ = std::move(target);
    error_ = {};
    renameRefused_ = false;
    const std::string folder = FolderOf(target_);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporary_ = OwnedNameIn(folder, "", kSuffix);
        // A check that fails after the creation removes the file again
        // (OpenNativeFile), and so does a failed query of its identity here.
        const NativeFile file = CreateRegistered(temporary_, registration_, access.faults);
        if (file != kNoNativeFile) {
            identity_ = IdentityOfOpenFile(file, access.faults);
            access_ = access;
            stream_.Adopt(file, StreamMode::WriteBinary, access);
            if (identity_) return true;
            error_ = LastFileError();
            Discard();
            return false;
        }
        error_ = LastFileError();
        if (!NameExistsError(error_)) break;   // only a name taken by chance is worth another try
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
        if (const auto stamp = StampOf(stream_.SynchronizedDescriptor(), access_.faults)) {
            finishedSize_ = stamp->size;
            finishedChange_ = stamp->changed;
        } else {
            error_ = LastFileError();
        }
    }
    if (!stream_.Close() && !error_) error_ = stream_.IoErrorOr(LastFileError());
    finished_ = true;
    return !error_;
}

namespace {

// A finished file is closed: its data goes to the disk through a handle of
// its own.
bool FlushClosedFile(const std::string& path) {
    const NativeFile file = OpenNativeFile(path.c_str(), NativeAccess::Update);
    if (file == kNoNativeFile) return false;
    const bool flushed = FlushNativeFile(file);
    const FileError error = flushed ? FileError{} : LastFileError();
    const bool closed = CloseNativeFile(file);
    if (!flushed) SetLastFileError(error);
    return flushed && closed;
}

}   // namespace

bool NewFile::Commit(CommitMode mode) {
    renameRefused_ = false;
    if (!IsOpen() && !finished_) {
        if (!error_) error_ = FileError{IoErrorCode()};
        Discard();
        return false;
    }
    if (!error_ && !finished_ && !stream_.Flush()) {
        error_ = stream_.IoErrorOr(FileError{IoErrorCode()});
    }
    // The target is looked at only when its existence decides the flush.
    const bool flush = !error_ && (mode == CommitMode::Replace || (mode == CommitMode::FlushIfReplacing &&
                                                                   KindOfPath(target_.c_str()) != FileKind::Missing));
    if (flush) {
        const bool flushed =
            finished_ ? FlushClosedFile(temporary_) : FlushNativeFile(stream_.SynchronizedDescriptor());
        if (!flushed) error_ = LastFileError();
    }
    if (!finished_ && !stream_.Close() && !error_) error_ = stream_.IoErrorOr(LastFileError());
    if (!error_) {
        const bool renamed = mode == CommitMode::NewName ? RenameFileNoReplace(temporary_.c_str(), target_.c_str())
                                                         : ReplaceFileNamed(temporary_.c_str(), target_.c_str());
        if (!renamed) {
            error_ = LastFileError();
            renameRefused_ = true;
        }
    }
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
    if (!Finish() || !FlushClosedFile(temporary_)) {
        if (!error_) error_ = LastFileError();
        Discard();
        return {};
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
    if (!temporary_.empty() && !DeleteFileNamed(temporary_.c_str())) {
        const FileError error = LastFileError();
        // Gone already is as good as removed.
        removed = error.IsMissing();
        if (!removed && !error_) error_ = error;
    }
    Unregister(registration_);
    temporary_.clear();
    return removed;
}

bool NameExistsError(FileError error) {
#if defined(_WIN32)
    return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
#else
    return error.code == EEXIST;
#endif
}

bool ReplaceFileNamed(const char* from, const char* to) {
#if defined(_WIN32)
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    SetLastFileError(FileError{static_cast<int>(GetLastError())});
    return false;
#else
    if (std::rename(from, to) == 0) return true;
    SetLastFileError(FileError{errno});
    return false;
#endif
}

int RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    int removed = 0;
    const auto consider = [&](const char* name, bool isFolder) {
        const std::uint64_t owner = OwnerOfName(name, "", isFolder ? kFolderSuffix : kSuffix);
        if (owner == 0 || owner == CurrentProcessId() || ProcessRuns(owner)) return;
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
#if defined(_WIN32)
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName((folder + ".vorlix-*").c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // The temporaries' own names are ASCII; any other name is no temporary.
        const auto name = WideToUtf8(found.cFileName);
        if (name) consider(name->c_str(), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) consider(entry->d_name, false);
        if (entry->d_type == DT_DIR) consider(entry->d_name, true);
    }
    ::closedir(directory);
#endif
    return removed;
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

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Work on a user's file is finished first (base/interrupt_hold.h); the
    // event's number is one up, as CTRL_C_EVENT is 0.
    if (InterruptWaitsForHolds(static_cast<int>(event) + 1)) WaitForInterruptHolds();
    RemoveRegistered();
    return FALSE;   // the default handler ends the process
}
#else
void EndRun(int signal) {
    RemoveRegistered();
    ::signal(signal, SIG_DFL);
    ::raise(signal);   // in the handler, delivered as it returns
}

void OnSignal(int signal) {
    // Work on a user's file is finished first, and the last of it ends the
    // run (base/interrupt_hold.h).
    if (InterruptWaitsForHolds(signal)) return;
    EndRun(signal);
}
#endif

}   // namespace

#if !defined(_WIN32)
void EndInterruptedRun(int signal) {
    EndRun(signal);
    ::_exit(128 + signal);   // not reached: the signal ends the process
}
#endif

void InstallInterruptCleanup() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    // Each of the signals holds the others off while the handler runs: one
    // that came in the middle would spin on the lock the first one holds.
    sigset_t cleanupSignals;
    sigemptyset(&cleanupSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cleanupSignals, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        action.sa_mask = cleanupSignals;
        // A handler that leaves the end to the work on a file returns: the
        // calls of the thread it ran in go on, not failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

}   // namespace vorlix
