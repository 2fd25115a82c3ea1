#include "base/new_file.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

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

FileStamp StampOf(NativeFile file) {
    FileStamp stamp;
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) == 0) return stamp;
    stamp.size = static_cast<std::int64_t>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
#else
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return stamp;
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
    return stamp;
}

}   // namespace

bool NewFile::Reopen() {
    if (!finished_ || error_ || temporary_.empty()) return false;
    const NativeFile file = OpenNativeFile(temporary_.c_str(), NativeAccess::Update);
    if (file == kNoNativeFile) {
        error_ = LastFileError();
        return false;
    }
    if (!identity_ || IdentityOfOpenFile(file) != identity_ ||
        StampOf(file) != FileStamp{finishedSize_, finishedChange_}) {
        CloseNativeFile(file);
        error_ = FileError{FileError::kNotRegular};
        return false;
    }
    stream_.Adopt(file, StreamMode::UpdateBinary, access_);
    finished_ = false;
    return true;
}

namespace {

constexpr std::string_view kPrefix = ".vorlix-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kFolderSuffix = ".d";
constexpr int kCreateAttempts = 16;

std::uint64_t ProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

// The folder part of path with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const char* separator = LastSeparator(path.c_str());
    return separator == nullptr ? std::string() : path.substr(0, static_cast<std::size_t>(separator - path.c_str()) + 1);
}

std::string TemporaryNameIn(const std::string& folder) {
    thread_local std::mt19937_64 random{std::random_device{}() ^ (ProcessId() << 32)};
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%llu-%016llx%.*s", static_cast<int>(kPrefix.size()), kPrefix.data(),
                  static_cast<unsigned long long>(ProcessId()), static_cast<unsigned long long>(random()),
                  static_cast<int>(kSuffix.size()), kSuffix.data());
    return folder + name;
}

// The process id in a temporary's name (a staging folder's with its own
// suffix), or 0 when the name is not one.
std::uint64_t OwnerOf(std::string_view name, std::string_view suffix = kSuffix) {
    if (name.size() < kPrefix.size() + 1 + 1 + 16 + suffix.size()) return 0;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - suffix.size()) != suffix) return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 16) return 0;
    std::uint64_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (char c : name.substr(dash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    return pid;
}

// The temporaries of this run, for the interrupt handler: a list that the
// handler walks, changed only with the interrupt held off.
struct Registered {
    const char* name;
    Registered* next;
    bool folder = false;   // a staging folder: emptied and removed
};
Registered* registered = nullptr;

#if defined(_WIN32)
CRITICAL_SECTION registryLock;
bool registryLockReady = [] {
    InitializeCriticalSection(&registryLock);
    return true;
}();
struct RegistryGuard {
    RegistryGuard() { EnterCriticalSection(&registryLock); }
    ~RegistryGuard() { LeaveCriticalSection(&registryLock); }
};
#else
struct RegistryGuard {
    RegistryGuard() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
    }
    ~RegistryGuard() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    sigset_t saved;
};
#endif

void Register(const std::string& name, bool folder = false) {
    auto* entry = new Registered{name.c_str(), nullptr, folder};
    RegistryGuard guard;
    entry->next = registered;
    registered = entry;
}

void Unregister(const std::string& name) {
    Registered* gone = nullptr;
    {
        RegistryGuard guard;
        for (Registered** link = &registered; *link != nullptr; link = &(*link)->next) {
            if ((*link)->name == name.c_str()) {
                gone = *link;
                *link = gone->next;
                break;
            }
        }
    }
    delete gone;
}

bool RenameNoReplace(const char* from, const char* to) {
#if defined(_WIN32)
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), 0)) return true;
    SetLastFileError(FileError{static_cast<int>(GetLastError())});
    return false;
#else
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a hard link refuses an existing name too.
        if (::link(from, to) == 0) {
            ::unlink(from);
            return true;
        }
    }
    SetLastFileError(FileError{errno});
    return false;
#endif
}

bool ProcessRuns(std::uint64_t pid) {
#if defined(_WIN32)
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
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

}   // namespace

StagingFolder::StagingFolder(const std::string& parent) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = TemporaryNameIn(parent);
        name.replace(name.size() - kSuffix.size(), kSuffix.size(), kFolderSuffix);
        path_ = std::move(name);
        Register(path_, true);
#if defined(_WIN32)
        const bool made = CreateDirectoryW(WideName(path_.c_str()).c_str(), nullptr) != 0;
        if (!made) error_ = FileError{static_cast<int>(GetLastError())};
#else
        const bool made = ::mkdir(path_.c_str(), 0700) == 0;
        if (!made) error_ = FileError{errno};
#endif
        if (made) {
            error_ = {};
            return;
        }
        Unregister(path_);
        if (!NameExistsError(error_)) break;
    }
    path_.clear();
}

StagingFolder::~StagingFolder() {
    if (path_.empty()) return;
    RemoveFolderAndFiles(path_.c_str());
    Unregister(path_);
}

std::string StagingFolder::Inside(const std::string& name) const {
#if defined(_WIN32)
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
}

bool NewFile::Create(std::string target, FileAccess access) {
    Discard();
    target_ = std::move(target);
    error_ = {};
    renameRefused_ = false;
    const std::string folder = FolderOf(target_);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporary_ = TemporaryNameIn(folder);
        // Registered first: an interrupt between the creation and the
        // registration would leave the file behind.
        Register(temporary_);
        registered_ = true;
        const NativeFile file = OpenNativeFile(temporary_.c_str(), NativeAccess::CreateNew);
        if (file != kNoNativeFile) {
            identity_ = IdentityOfOpenFile(file);
            access_ = access;
            stream_.Adopt(file, StreamMode::WriteBinary, access);
            return true;
        }
        error_ = LastFileError();
        Unregister(temporary_);
        registered_ = false;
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
        const FileStamp stamp = StampOf(stream_.SynchronizedDescriptor());
        finishedSize_ = stamp.size;
        finishedChange_ = stamp.changed;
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
        const bool renamed = mode == CommitMode::NewName ? RenameNoReplace(temporary_.c_str(), target_.c_str())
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
    Unregister(temporary_);
    registered_ = false;
    finished_ = false;
    temporary_.clear();
    return true;
}

void NewFile::Discard() {
    stream_.Close();
    finished_ = false;
    if (!temporary_.empty()) DeleteFileNamed(temporary_.c_str());
    if (registered_) Unregister(temporary_);
    registered_ = false;
    temporary_.clear();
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
        const std::uint64_t owner = OwnerOf(name, isFolder ? kFolderSuffix : kSuffix);
        if (owner == 0 || owner == ProcessId() || ProcessRuns(owner)) return;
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

void RemoveRegistered() {
    for (Registered* entry = registered; entry != nullptr; entry = entry->next) {
        if (entry->folder) {
            RemoveFolderAndFiles(entry->name);
        } else {
            DeleteFileNamed(entry->name);
        }
    }
}

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD) {
    EnterCriticalSection(&registryLock);
    RemoveRegistered();
    LeaveCriticalSection(&registryLock);
    return FALSE;   // the default handler ends the process
}
#else
void OnSignal(int signal) {
    RemoveRegistered();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
#endif

}   // namespace

void InstallInterruptCleanup() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

}   // namespace vorlix
