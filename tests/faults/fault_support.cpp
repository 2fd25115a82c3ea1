#include "fault_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace vorlix::testing {
namespace {

constexpr int kChildCannotMakeReadOnly = 77;

// Root without the power to write where the modes forbid it: every capability
// goes but the one to read and search anything. The process stays root, the
// owner of the test's folders, so it reaches them and the sources (the dialog
// templates are read from the resource script) wherever the checkout lies,
// even below a folder only its owner may enter, but a folder of mode 0555
// refuses it new files and renames as it refuses any user.
bool KeepOnlyReadAndSearch() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // Only what the process holds can be kept (a container may hold less).
    const std::uint32_t kept = data[0].permitted & (1u << CAP_DAC_READ_SEARCH);
    for (auto& set : data) set = {};
    data[0].effective = data[0].permitted = kept;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// True when a new file can still be created in the folder (it is removed again).
bool FolderTakesNewFile(const std::filesystem::path& folder) {
    const std::string probe = (folder / "probe-for-write-access").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}   // namespace

FolderContents ContentsOf(const std::filesystem::path& folder) {
    FolderContents contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        contents[std::filesystem::relative(entry.path(), folder).generic_string()] =
            ReadFileBytes(entry.path().string());
    }
    return contents;
}

std::vector<std::string> StatusTexts(const std::vector<std::string>& trace, std::size_t from) {
    static const std::string kPrefix = "text VORLIX_JP 1002 ";
    std::vector<std::string> texts;
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].rfind(kPrefix, 0) == 0) texts.push_back(trace[i].substr(kPrefix.size()));
    }
    return texts;
}

ReadOnlyWay RunWithReadOnlyFolder(const std::filesystem::path& folder, const std::function<void()>& body) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                             perms::others_read | perms::others_exec);
    struct RestoreMode {
        const std::filesystem::path& folder;
        ~RestoreMode() {
            std::error_code ignored;
            std::filesystem::permissions(
                folder,
                perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
                ignored);
        }
    } restore{folder};

    if (::geteuid() != 0) {
        if (FolderTakesNewFile(folder)) return ReadOnlyWay::Impossible;
        body();
        return ReadOnlyWay::FolderMode;
    }

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed: errno " << errno;
        return ReadOnlyWay::Impossible;
    }
    if (child == 0) {
        if (!KeepOnlyReadAndSearch() || FolderTakesNewFile(folder)) {
            std::fflush(stdout);
            ::_exit(kChildCannotMakeReadOnly);
        }
        body();
        const bool failed = ::testing::Test::HasFailure();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotMakeReadOnly) return ReadOnlyWay::Impossible;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the steps run without root failed (their failures are printed above), status " << status;
    return ReadOnlyWay::UnprivilegedChild;
}

}   // namespace vorlix::testing
