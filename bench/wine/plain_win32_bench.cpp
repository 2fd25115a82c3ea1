// The plain side of the Wine benchmark (scripts/bench-wine.sh): the same
// bytes as our operations, done with nothing but CreateFile, ReadFile and
// WriteFile in blocks of 1 MiB. Timed inside the process; prints
// "seconds <s>" and, for the comparison, "same <0|1> count <n>".
//
//   plain_win32_bench join <output> <input>...
//   plain_win32_bench split <input> <folder>    pieces <folder>\frames-NNNN.mp3
//   plain_win32_bench compare <a> <b>
//
// The split's piece boundaries are those of a split at 1000000 with the sync
// check: each piece runs on to the next frame sync (0xFF and a byte above
// 0xE0), which begins the next piece. They are found before the clock starts;
// only the copying is timed.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/wine/bench_clock.h"

namespace {

constexpr DWORD kBlock = 1 << 20;
constexpr std::uint64_t kCutSize = 1000000;

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (ok()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

HANDLE OpenRead(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenWrite(const char* path) {
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Copies up to count bytes (all of the input when count is UINT64_MAX); false on a failed write.
bool Copy(HANDLE in, HANDLE out, std::uint64_t count, std::vector<std::uint8_t>& block) {
    while (count > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(count, kBlock));
        DWORD got = 0;
        if (!ReadFile(in, block.data(), want, &got, nullptr) || got == 0) return true;
        DWORD put = 0;
        if (!WriteFile(out, block.data(), got, &put, nullptr) || put != got) return false;
        count -= got;
    }
    return true;
}

int Join(int argc, char** argv) {
    std::vector<std::uint8_t> block(kBlock);
    const std::int64_t start = Now();
    bool ok = true;
    {
        Handle out(OpenWrite(argv[2]));
        ok = out.ok();
        for (int i = 3; i < argc && ok; ++i) {
            Handle in(OpenRead(argv[i]));
            ok = in.ok() && Copy(in.get(), out.get(), UINT64_MAX, block);
        }
    }
    std::printf("seconds %.6f\n", SecondsSince(start));
    return ok ? 0 : 1;
}

std::vector<std::uint8_t> ReadWhole(const char* path) {
    Handle in(OpenRead(path));
    LARGE_INTEGER size{};
    if (!in.ok() || !GetFileSizeEx(in.get(), &size)) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kBlock));
        if (!ReadFile(in.get(), bytes.data() + done, want, &got, nullptr) || got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

// The piece sizes of a split at kCutSize with the sync check: a piece takes
// the held-back sync of the one before, kCutSize bytes, then runs on within a
// budget of kCutSize bytes to the next sync, which it leaves for the next
// piece; a sync whose second byte is not above 0xE0 is passed as a pair.
std::vector<std::uint64_t> PieceSizes(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint64_t> sizes;
    const std::uint64_t size = bytes.size();
    std::uint64_t at = 0;
    bool carried = false;
    do {
        const std::uint64_t begin = at;
        at = std::min(size, at + (carried ? 2 : 0) + kCutSize);
        carried = false;
        std::int64_t budget = static_cast<std::int64_t>(kCutSize);
        while (budget > 0 && at < size) {
            if (bytes[at] != 0xFF) {
                ++at;
                --budget;
                continue;
            }
            if (at + 1 == size) {
                at = size;
                break;
            }
            if (bytes[at + 1] > 0xE0) {
                carried = true;
                break;
            }
            at += 2;
            budget -= 2;
        }
        sizes.push_back(at - begin);
    } while (at < size);
    return sizes;
}

int Split(const char* inputPath, const std::string& folder) {
    const std::vector<std::uint64_t> sizes = PieceSizes(ReadWhole(inputPath));
    std::vector<std::uint8_t> block(kBlock);
    const std::int64_t start = Now();
    bool ok = true;
    {
        Handle in(OpenRead(inputPath));
        ok = in.ok();
        for (std::size_t i = 0; i < sizes.size() && ok; ++i) {
            char name[MAX_PATH];
            std::snprintf(name, sizeof name, "%s\\frames-%04zu.mp3", folder.c_str(), i + 1);
            Handle out(OpenWrite(name));
            ok = out.ok() && Copy(in.get(), out.get(), sizes[i], block);
        }
    }
    std::printf("seconds %.6f\npieces %zu\n", SecondsSince(start), sizes.size());
    return ok ? 0 : 1;
}

int Compare(const char* first, const char* second) {
    std::vector<std::uint8_t> a(kBlock);
    std::vector<std::uint8_t> b(kBlock);
    const std::int64_t start = Now();
    bool same = false;
    long long count = 0;
    {
        Handle fa(OpenRead(first));
        Handle fb(OpenRead(second));
        while (fa.ok() && fb.ok()) {
            DWORD gotA = 0;
            DWORD gotB = 0;
            if (!ReadFile(fa.get(), a.data(), kBlock, &gotA, nullptr) ||
                !ReadFile(fb.get(), b.data(), kBlock, &gotB, nullptr)) {
                break;
            }
            const DWORD common = std::min(gotA, gotB);
            if (std::memcmp(a.data(), b.data(), common) != 0) {
                DWORD i = 0;
                while (a[i] == b[i]) ++i;
                count += i;
                break;
            }
            count += common;
            if (gotA != gotB) break;
            if (gotA == 0) {
                same = true;
                break;
            }
        }
    }
    const double seconds = SecondsSince(start);
    std::printf("seconds %.6f\nsame %d count %lld\n", seconds, same ? 1 : 0, count);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    const std::string task = argc > 1 ? argv[1] : "";
    if (task == "join" && argc >= 4) return Join(argc, argv);
    if (task == "split" && argc == 4) return Split(argv[2], argv[3]);
    if (task == "compare" && argc == 4) return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s join <output> <input>... | split <input> <folder> | compare <a> <b>\n", argv[0]);
    return 2;
}
