// The Windows side of base's system calls (system_calls.h, kernel_copy.h and
// the few of new_file.h and owned_names.h that ask the system): the wide
// functions, each name converted from UTF-8 once.
#include <windows.h>

#include "base/interrupt_hold.h"
#include "base/kernel_copy.h"
#include "base/new_file.h"
#include "base/owned_names.h"
#include "base/path_names.h"
#include "base/system_calls.h"
#include "base/wide_text.h"

namespace vorlix {

FileError QueryFileStamp(NativeFile file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) == 0) {
        return FileError{static_cast<int>(GetLastError())};
    }
    stamp.size = static_cast<std::int64_t>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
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

bool NameExistsError(FileError error) {
    return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
}

FileDone ReplaceFileNamed(const char* from, const char* to) {
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return {SystemFileError()};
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
