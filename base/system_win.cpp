// The Windows side of base's system calls: the native file layer's
// (native_file.h), those of system_calls.h and kernel_copy.h, and the few of
// new_file.h, owned_names.h, path_names.h and in_place_write.h that ask the
// system. The wide functions, each
// name converted from UTF-8 once.
#include <windows.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "base/file_faults.h"
#include "base/in_place_write.h"
#include "base/interrupt_hold.h"
#include "base/kernel_copy.h"
#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"
#include "base/wide_text.h"

namespace vorlix {

FileError SystemFileError() { return FileError{static_cast<int>(GetLastError())}; }
int IoErrorCode() { return ERROR_READ_FAULT; }
FileError MissingNameError() { return FileError{ERROR_FILE_NOT_FOUND}; }
FileError NoSpaceError() { return FileError{ERROR_DISK_FULL}; }

std::string SystemReason(int code) {
    // Wide, so that the reason is UTF-8 as every other text.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                        nullptr);
    std::string reason = length > 0 && text != nullptr ? ShownUtf8(std::wstring_view(text, length))
                                                       : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

bool FileError::IsMissing() const { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool FileError::IsNoSpace() const { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

namespace {

HANDLE HandleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

// A handle of a disk file; a pipe, console or device is closed and refused.
// A file this open created (`created`) is removed again when refused.
FileResult<NativeFile> RegularOnly(HANDLE file, const wchar_t* created, FileFaults* faults) {
    if (file == INVALID_HANDLE_VALUE) return NoFile(SystemFileError());
    FileError refused = FaultedCall(faults, FaultCall::Stat);
    const DWORD type = refused ? FILE_TYPE_UNKNOWN : GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        // FILE_TYPE_UNKNOWN with an error is a failed query, not a kind.
        const DWORD queryError = type == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
        if (!refused) {
            refused = queryError != NO_ERROR ? FileError{static_cast<int>(queryError)} : FileError{FileError::kNotRegular};
        }
        CloseHandle(file);
        if (created != nullptr) DeleteFileW(created);
        return NoFile(refused);
    }
    return {reinterpret_cast<NativeFile>(file), {}};
}

// Whether a name begins with prefix, its letters in any case and '/' taken
// for '\\' (the two separators are one to Windows).
bool BeginsWith(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = name[i] == L'/' ? L'\\' : name[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Whether a name is never a file's: its last part is one of the devices
// every folder holds (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$),
// with or without an extension, or it names a pipe or a mailslot. Opening
// such a name may wait (a serial port, under Wine, for its line) or connect
// to another program's pipe, so it is refused by its text. Under Wine these
// devices are the only names that have the attributes of a plain file.
bool IsDeviceName(std::wstring_view name) {
    for (const std::wstring_view space : {L"\\\\.\\pipe\\", L"\\\\?\\pipe\\", L"\\\\.\\mailslot\\", L"\\\\?\\mailslot\\"}) {
        if (BeginsWith(name, space)) return true;
    }
    const std::size_t separator = name.find_last_of(L"\\/:");
    if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
    std::wstring upper(name);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
        upper == L"CONOUT$") {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) && upper[3] >= L'0' &&
           upper[3] <= L'9';
}

// The kind of what the name is by the type of a handle to it, opened without
// access rights (which opens a FIFO without waiting for a writer); `unopened`
// when it cannot be opened so.
FileKind KindByHandle(const std::wstring& name, FileKind unopened) {
    const HANDLE file =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return unopened;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

// What a name's attributes say of it, or Unknown when it has none to give:
// Wine has none for a FIFO or a device of the Unix side
// (ERROR_INVALID_PARAMETER), nor for \\.\NUL (ERROR_BAD_DEV_TYPE).
FileKind KindByAttributes(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::Missing : FileKind::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

// The refusal of an existing name before it is opened: a folder, a device,
// or what has no attributes and opens as no disk file (a FIFO, which a real
// open would wait on). A device that looks like a plain file (NUL, COM1
// under Wine) is refused by its name or, once open, by its handle's type.
FileError RefusedBeforeOpen(const std::wstring& name) {
    if (IsDeviceName(name)) return FileError{FileError::kNotRegular};
    switch (KindByAttributes(name)) {
    case FileKind::Folder:
        return FileError{FileError::kFolder};
    case FileKind::Other:
        return FileError{FileError::kNotRegular};
    case FileKind::Unknown:
        return KindByHandle(name, FileKind::Unknown) == FileKind::Other ? FileError{FileError::kNotRegular} : FileError{};
    default:
        return {};
    }
}

}   // namespace

FileResult<NativeFile> OpenNativeFile(const char* path, NativeAccess access, FileFaults* faults) {
    if (path == nullptr) return NoFile(ErrorForKind(FileKind::Missing));
    // Converted once, for the look before and the open.
    const std::wstring name = WideName(path);
    // A new file needs no look first: CREATE_NEW refuses a name that exists,
    // a folder's, a device's or a link's, without opening what it names.
    // It may take its final name through its handle (DELETE).
    DWORD rights = GENERIC_WRITE | DELETE;
    DWORD disposition = CREATE_NEW;
    if (access != NativeAccess::CreateNew) {
        if (const FileError refused = RefusedBeforeOpen(name)) return NoFile(refused);
        rights = access == NativeAccess::Read ? GENERIC_READ
                 : access == NativeAccess::Update ? GENERIC_READ | GENERIC_WRITE
                                                  : GENERIC_WRITE;
        disposition = access == NativeAccess::WriteTruncate ? CREATE_ALWAYS : OPEN_EXISTING;
    } else if (IsDeviceName(name)) {
        return NoFile(FileError{FileError::kNotRegular});
    }
    // Sharing delete lets a new file take its final name while still open.
    const HANDLE file = CreateFileW(name.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return RegularOnly(file, access == NativeAccess::CreateNew ? name.c_str() : nullptr, faults);
}

FileDone CloseNativeFile(NativeFile file) {
    if (file == kNoNativeFile || CloseHandle(HandleOf(file))) return {};
    return {SystemFileError()};
}

FileResult<std::size_t> SystemRead(NativeFile file, std::uint8_t* data, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(HandleOf(file), data, static_cast<DWORD>(size), &got, nullptr)) return NoCount(SystemFileError());
    return {got, {}};
}

FileResult<std::size_t> SystemWrite(NativeFile file, const std::uint8_t* data, std::size_t size) {
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), data, static_cast<DWORD>(size), &put, nullptr)) return NoCount(SystemFileError());
    return {put, {}};
}

FileResult<std::int64_t> SeekNativeFile(NativeFile file, std::int64_t offset, SeekOrigin origin, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Seek)) return NoOffset(faulted);
    const DWORD method = origin == SeekOrigin::Start     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER moved;
    if (!SetFilePointerEx(HandleOf(file), distance, &moved, method)) return NoOffset(SystemFileError());
    return {moved.QuadPart, {}};
}

FileResult<std::int64_t> NativeFileSize(NativeFile file, FileFaults* faults) {
    if (const FileError faulted = FaultedCall(faults, FaultCall::Stat)) return NoOffset(faulted);
    LARGE_INTEGER size;
    if (GetFileSizeEx(HandleOf(file), &size)) return {size.QuadPart, {}};
    return NoOffset(SystemFileError());
}

FileDone FlushNativeFile(NativeFile file) {
    if (FlushFileBuffers(HandleOf(file))) return {};
    return {SystemFileError()};
}

FileDone TruncateNativeFile(NativeFile file, std::int64_t size) {
    const auto position = SeekNativeFile(file, 0, SeekOrigin::Current);
    if (!position) return {position.error};
    if (const auto moved = SeekNativeFile(file, size, SeekOrigin::Start); !moved) return {moved.error};
    const FileError cut = SetEndOfFile(HandleOf(file)) != 0 ? FileError{} : SystemFileError();
    (void)SeekNativeFile(file, *position, SeekOrigin::Start);
    return {cut};
}

// No name with a plain file's attributes is opened: the devices that have
// them are known by their names, and a caller that opens the file learns of
// anything else by its handle's type (OpenNativeFile). Only a name without
// attributes (Wine's FIFOs and devices of the Unix side, \\.\NUL)
// is opened, without access rights, which opens a FIFO without waiting for a
// writer: its attributes do not tell it from a file that cannot be asked.
FileKind KindOfPath(const char* path) {
    const std::wstring name = WideName(path);
    if (IsDeviceName(name)) return FileKind::Other;
    const FileKind kind = KindByAttributes(name);
    if (kind != FileKind::Unknown) return kind;
    return KindByHandle(name, FileKind::Unknown) == FileKind::Other ? FileKind::Other : FileKind::Unknown;
}

// The size alone (see FileStamp), asked without the file's whole record,
// whose volume serial number costs Wine a round trip to its mount manager.
FileError QueryFileStamp(NativeFile file, FileStamp& stamp) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(HandleOf(file), &size) == 0) return SystemFileError();
    stamp.size = size.QuadPart;
    stamp.changed = 0;
    return {};
}

FileError MakePrivateFolder(const char* path) {
    if (CreateDirectoryW(WideName(path).c_str(), nullptr) != 0) return {};
    return FileError{static_cast<int>(GetLastError())};
}

void RemoveFolderAndFiles(const char* folder) {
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
}

void ForEachEntryNamed(const std::string& folder, std::string_view prefix,
                       const std::function<void(const char* name, bool isFolder)>& visit) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName((folder + std::string(prefix) + "*").c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // A name with an unpaired surrogate has no UTF-8 form, and is none of ours.
        const auto name = WideToUtf8(found.cFileName);
        if (name) visit(name->c_str(), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

SignalsHeld::SignalsHeld() : saved_{} {}
SignalsHeld::~SignalsHeld() = default;

namespace {

void (*interruptCleanup)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Work on a user's file is finished first (base/interrupt_hold.h); the
    // event's number is one up, as CTRL_C_EVENT is 0.
    if (InterruptWaitsForHolds(static_cast<int>(event) + 1)) WaitForInterruptHolds();
    interruptCleanup();
    return FALSE;   // the default handler ends the process
}

}   // namespace

void InstallInterruptHandler(void (*cleanup)()) {
    interruptCleanup = cleanup;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool LastHoldEndsTheRun() { return false; }

void EndProcessNow(int status) { ExitProcess(static_cast<UINT>(status)); }

// Not reached (see LastHoldEndsTheRun); ends the run as the console's own
// handler would after the cleanup.
void EndInterruptedRun(int) {
    interruptCleanup();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void WaitForever() {
    for (;;) Sleep(INFINITE);
}

bool RenamesOpenFiles() { return true; }

FileError RenameOpenFile(NativeFile file, const char* to, bool replace) {
    const std::wstring name = WideName(to);
    // The record ends in the name, its NUL included.
    std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    if (SetFileInformationByHandle(HandleOf(file), FileRenameInfo, info, static_cast<DWORD>(record.size()))) return {};
    return SystemFileError();
}

bool NameExistsError(FileError error) {
    return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
}

FileDone ReplaceFileNamed(const char* from, const char* to) {
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return {SystemFileError()};
}

// 64 bits: a 32-bit size of a file of 4 GiB + 1 000 bytes reads as 1 000,
// and a rewrite that copies that many bytes loses the rest of the file.
std::uint64_t QueryFileSize(const char* path) {
    HANDLE file =
        CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    const bool known = GetFileSizeEx(file, &size) != 0;
    CloseHandle(file);
    return known && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

FileDone RenameFileNoReplace(const char* oldName, const char* newName) {
    // MoveFileW refuses when the new name exists.
    if (MoveFileW(WideName(oldName).c_str(), WideName(newName).c_str()) != 0) return {};
    return {SystemFileError()};
}

// Windows files keep their folder's rights.
FileDone CopyPermissions(const char*, const char*) { return {}; }

FileDone DeleteFileNamed(const char* path) {
    if (DeleteFileW(WideName(path).c_str()) != 0) return {};
    return {SystemFileError()};
}

FileDone ChangeCurrentDirectory(const char* path) {
    if (SetCurrentDirectoryW(WideName(path).c_str()) != 0) return {};
    return {SystemFileError()};
}

FileResult<FileIdentity> SystemIdentityOf(NativeFile file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(HandleOf(file), &info) == 0) return {{}, SystemFileError()};
    return {FileIdentity{info.dwVolumeSerialNumber,
                         (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}},
            {}};
}

std::optional<FileIdentity> IdentityOf(const char* path) {
    HANDLE file = CreateFileW(WideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = SystemIdentityOf(reinterpret_cast<NativeFile>(file));
    CloseHandle(file);
    return identity.Optional();
}

Exchanged ExchangeNames(const char*, const char*) { return {Exchange::Unsupported, {}}; }

FileResult<FileSnapshot> SnapshotOfOpenFile(NativeFile file) {
    if (file == kNoNativeFile) return {{}, FileError{IoErrorCode()}};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(HandleOf(file), &info) == 0) return {{}, SystemFileError()};
    FileSnapshot snapshot;
    snapshot.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    snapshot.size = static_cast<std::int64_t>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
    snapshot.lastWrite = static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                                   info.ftLastWriteTime.dwLowDateTime);
    return {snapshot, {}};
}

FileResult<FileSnapshot> SnapshotOf(const char* path) {
    const HANDLE file = CreateFileW(WideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {{}, SystemFileError()};
    auto snapshot = SnapshotOfOpenFile(reinterpret_cast<NativeFile>(file));
    CloseHandle(file);
    return snapshot;
}

// Windows has no flush of a folder (in_place_write.h).
FileDone FlushFolderOf(const char*) { return {}; }

LockAttempt TryLockFile(const std::string& name, NativeFile& held, bool& found, FileError& error) {
    const HANDLE file = CreateFileW(WideName(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    found = GetLastError() == ERROR_ALREADY_EXISTS;
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemFileError();
        // A lock file that its holder is removing stays until its handle
        // closes, and refuses to open meanwhile.
        return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION ? LockAttempt::Stale
                                                                                           : LockAttempt::Failed;
    }
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        error = SystemFileError();
        CloseHandle(file);
        return error.code == ERROR_LOCK_VIOLATION || error.code == ERROR_IO_PENDING ? LockAttempt::Busy
                                                                                    : LockAttempt::Failed;
    }
    held = reinterpret_cast<NativeFile>(file);
    return LockAttempt::Held;
}

void UnlockFile(NativeFile file) {
    OVERLAPPED at{};
    UnlockFileEx(HandleOf(file), 0, 1, 0, &at);
    CloseHandle(HandleOf(file));
}

std::uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRuns(std::uint64_t pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

FileResult<std::int64_t> KernelCopy(NativeFile, NativeFile, std::uint64_t, FileAccess) {
    return {kKernelCopyUnsupported, {}};
}

}   // namespace vorlix
