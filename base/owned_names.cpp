#include "base/owned_names.h"

#include <cstdio>
#include <random>

#include "base/path_names.h"


namespace vorlix {
namespace {

constexpr std::string_view kPrefix = ".vorlix-";
constexpr std::size_t kHexDigits = 16;

}   // namespace

std::string FolderOf(const std::string& path) {
    const char* separator = LastSeparator(path.c_str());
    return separator == nullptr ? std::string() : path.substr(0, static_cast<std::size_t>(separator - path.c_str()) + 1);
}

std::string OwnedNameIn(const std::string& folder, std::string_view kind, std::string_view suffix) {
    thread_local std::mt19937_64 random{std::random_device{}() ^ (CurrentProcessId() << 32)};
    char digits[40];
    std::snprintf(digits, sizeof digits, "%llu-%016llx", static_cast<unsigned long long>(CurrentProcessId()),
                  static_cast<unsigned long long>(random()));
    return folder + std::string(kPrefix) + std::string(kind) + digits + std::string(suffix);
}

std::uint64_t OwnerOfName(std::string_view name, std::string_view kind, std::string_view suffix) {
    const std::size_t fixed = kPrefix.size() + kind.size() + suffix.size();
    if (name.size() < fixed + 1 + 1 + kHexDigits) return 0;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(kPrefix.size(), kind.size()) != kind ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return 0;
    }
    name = name.substr(kPrefix.size() + kind.size(), name.size() - fixed);
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kHexDigits) return 0;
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

}   // namespace vorlix
