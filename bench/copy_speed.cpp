// The copy-speed benchmark: joining, splitting with the sync check and
// comparing, each timed side by side with the system tool that does the same
// work (cat, split, cmp) on the same files in the same run.
//
//   vorlix_bench <empty work folder> [size in MiB, default 512] [runs, default 5]
//
// It writes a file of MP3-like frames (the header FF FB 90 64 every 418
// bytes, random payload) into the folder, warms every input once, then for
// each task alternates our run and the tool's run, with the previous outputs
// removed and the dirty pages written back before each (neither is timed).
// It prints the median of each side and the ratio tool / ours: above 1 means
// ours is faster. The operations run exactly as their buttons call them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/byte_stream.h"
#include "stream/compare_dump.h"
#include "stream/join.h"
#include "stream/segment_copier.h"
#include "stream/split.h"

extern char** environ;

namespace vorlix {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFrameSize = 418;
constexpr std::uint8_t kFrameHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
constexpr std::int32_t kCutSize = 1000000;
constexpr int kJoinParts = 4;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a program with its standard output sent to outPath (or left alone when
// empty); gives its exit status, or -1 when it could not run.
int RunTool(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frames file: a header every 418 bytes, the rest from a fast generator,
// so the payload holds 0xFF bytes and chance syncs as real audio does.
bool WriteFramesFile(const std::string& path, std::uint64_t size) {
    ByteStream out(path.c_str(), StreamMode::WriteBinary);
    if (!out.IsOpen()) return false;
    constexpr std::size_t kChunk = kFrameSize * 2048;
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t written = 0; written < size;) {
        for (std::size_t i = 0; i < kChunk; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(&chunk[i], &state, std::min<std::size_t>(8, kChunk - i));
        }
        for (std::size_t at = 0; at < kChunk; at += kFrameSize) std::memcpy(&chunk[at], kFrameHeader, 4);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - written));
        if (!out.WriteBlock(std::span<const std::uint8_t>(chunk.data(), n))) return false;
        written += n;
    }
    return out.Flush();
}

// Copies bytes [from, from + count) of one file into a new one.
bool WriteSlice(const std::string& source, const std::string& dest, std::uint64_t from, std::uint64_t count) {
    ByteStream in(source.c_str(), StreamMode::ReadBinary);
    ByteStream out(dest.c_str(), StreamMode::WriteBinary);
    if (!in.Seek(static_cast<std::int64_t>(from), SeekOrigin::Start)) return false;
    std::vector<std::uint8_t> block(1 << 20);
    while (count > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count));
        const std::size_t got = in.ReadBlock(std::span<std::uint8_t>(block.data(), want));
        if (got != want || !out.WriteBlock(std::span<const std::uint8_t>(block.data(), got))) return false;
        count -= got;
    }
    return out.Flush();
}

// Reads a file once so that both sides find it in the page cache.
void Warm(const std::string& path) {
    ByteStream in(path.c_str(), StreamMode::ReadBinary);
    std::vector<std::uint8_t> block(1 << 20);
    while (in.ReadBlock(block) == block.size()) {
    }
}

// Removes every file of a folder except the one named keep.
void EmptyFolder(const fs::path& folder, const std::string& keep = "") {
    std::error_code error;
    std::vector<fs::path> doomed;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.path().filename() != keep) doomed.push_back(item.path());
    }
    for (const auto& p : doomed) fs::remove(p, error);
}

std::uint64_t FileSize(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

std::uint64_t FolderBytes(const fs::path& folder, const std::string& skip, int& files) {
    std::error_code error;
    std::uint64_t total = 0;
    files = 0;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.path().filename() == skip) continue;
        total += FileSize(item.path());
        ++files;
    }
    return total;
}

struct Timing {
    std::vector<double> ours;
    std::vector<double> theirs;
};

// Each side runs timed, then its check (untimed) tells whether its output is right.
struct Task {
    const char* name;
    const char* tool;
    void (*prepare)();   // untimed, before each run of either side
    void (*runOurs)();
    bool (*checkOurs)();
    void (*runTheirs)();
    bool (*checkTheirs)();
};

fs::path work;
std::string framesPath;           // the frames file
std::string copyPath;             // an equal copy of it, for the comparison
std::vector<std::string> parts;   // the join inputs
fs::path joinOut;                 // our join's output
fs::path catOut;                  // cat's output
fs::path oursSplit;               // folder with a link to the frames file; our pieces land beside it
fs::path theirsSplit;             // split's pieces
std::uint64_t totalSize = 0;
Comparison compared;   // our comparison's last outcome

void PrepareJoin() {
    std::error_code error;
    fs::remove(joinOut, error);
    fs::remove(catOut, error);
    sync();
}

int toolStatus = 0;   // the exit status of the tool's last run

void JoinOurs() {
    std::vector<PathBuffer> inputs(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) inputs[i].AssignCut(parts[i]);
    PathBuffer out;
    out.AssignCut(joinOut.string());
    JoinFiles(inputs, out);
}

// The four parts are consecutive slices: joined they are the frames file again.
bool CheckJoinOurs() { return RunTool({"cmp", "-s", joinOut.string(), framesPath}, "") == 0; }

void JoinTheirs() {
    std::vector<std::string> args = {"cat"};
    args.insert(args.end(), parts.begin(), parts.end());
    toolStatus = RunTool(args, catOut.string());
}

bool CheckJoinTheirs() { return toolStatus == 0 && FileSize(catOut) == totalSize; }

void PrepareSplit() {
    EmptyFolder(oursSplit, "frames.mp3");
    EmptyFolder(theirsSplit);
    sync();
}

void SplitOurs() {
    PathBuffer input;
    input.AssignCut((oursSplit / "frames.mp3").string());
    SplitFiles(std::span<const PathBuffer>(&input, 1), SplitOptions{"mp3", kCutSize, true});
}

bool CheckSplitOurs() {
    int files = 0;
    const std::uint64_t bytes = FolderBytes(oursSplit, "frames.mp3", files);
    // With a header every 418 bytes each piece but the last runs on to the next one.
    const std::uint64_t expected = (totalSize + kCutSize + kFrameSize) / (kCutSize + kFrameSize);
    return bytes == totalSize && static_cast<std::uint64_t>(files) >= expected &&
           static_cast<std::uint64_t>(files) <= (totalSize + kCutSize - 1) / kCutSize;
}

void SplitTheirs() {
    const std::string prefix = (theirsSplit / "x").string();
    toolStatus = RunTool({"split", "-a", "4", "-b", std::to_string(kCutSize), framesPath, prefix}, "");
}

bool CheckSplitTheirs() {
    int files = 0;
    return toolStatus == 0 && FolderBytes(theirsSplit, "", files) == totalSize;
}

void PrepareCompare() { sync(); }

void CompareOurs() { compared = CompareFiles(copyPath.c_str(), framesPath.c_str()); }

bool CheckCompareOurs() { return compared.same && compared.count == static_cast<std::int64_t>(totalSize); }

void CompareTheirs() { toolStatus = RunTool({"cmp", framesPath, copyPath}, ""); }

bool CheckCompareTheirs() { return toolStatus == 0; }

int Run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <empty work folder> [size in MiB] [runs]\n", argv[0]);
        return 2;
    }
    work = argv[1];
    const long mebibytes = argc > 2 ? std::atol(argv[2]) : 512;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (mebibytes < 1 || mebibytes > 2000 || runs < 1) {
        std::fprintf(stderr, "size must be 1 to 2000 MiB (files stay under 2 GiB), runs at least 1\n");
        return 2;
    }
    totalSize = static_cast<std::uint64_t>(mebibytes) << 20;

    std::error_code error;
    framesPath = (work / "frames.mp3").string();
    copyPath = (work / "frames-copy.mp3").string();
    joinOut = work / "joined.mp3";
    catOut = work / "cat.mp3";
    oursSplit = work / "split-ours";
    theirsSplit = work / "split-theirs";
    fs::create_directory(oursSplit, error);
    fs::create_directory(theirsSplit, error);

    std::printf("building %ld MiB of frames in the work folder ...\n", mebibytes);
    std::fflush(stdout);
    if (!WriteFramesFile(framesPath, totalSize)) {
        std::fprintf(stderr, "cannot write the frames file\n");
        return 1;
    }
    // The split input is the same file under a second name in its own folder,
    // so that the pieces can be cleared without touching anything else.
    fs::create_hard_link(framesPath, oursSplit / "frames.mp3", error);
    if (error) fs::copy_file(framesPath, oursSplit / "frames.mp3", error);
    fs::copy_file(framesPath, copyPath, error);
    if (error) {
        std::fprintf(stderr, "cannot copy the frames file: %s\n", error.message().c_str());
        return 1;
    }
    // Four consecutive parts that join back to the frames file.
    const std::uint64_t partSize = totalSize / kJoinParts;
    for (int i = 0; i < kJoinParts; ++i) {
        parts.push_back((work / ("part" + std::to_string(i + 1) + ".mp3")).string());
        const std::uint64_t size = i + 1 < kJoinParts ? partSize : totalSize - partSize * (kJoinParts - 1);
        if (!WriteSlice(framesPath, parts.back(), partSize * static_cast<std::uint64_t>(i), size)) {
            std::fprintf(stderr, "cannot write the join inputs\n");
            return 1;
        }
    }
    sync();
    for (const std::string& p : parts) Warm(p);
    Warm(framesPath);
    Warm(copyPath);

    const Task tasks[] = {
        {"join of 4 files", "cat", PrepareJoin, JoinOurs, CheckJoinOurs, JoinTheirs, CheckJoinTheirs},
        {"split at 1000000, sync check on", "split -b 1000000", PrepareSplit, SplitOurs, CheckSplitOurs, SplitTheirs,
         CheckSplitTheirs},
        {"compare of two equal files", "cmp", PrepareCompare, CompareOurs, CheckCompareOurs, CompareTheirs,
         CheckCompareTheirs},
    };
    std::printf("%d runs each, median seconds; ratio = tool / ours (above 1: ours is faster)\n", runs);
    std::printf("%-34s %10s %10s  %-18s %7s\n", "task", "ours", "tool", "", "ratio");
    bool allRight = true;
    double worst = 1e9;
    for (const Task& task : tasks) {
        Timing timing;
        for (int r = 0; r < runs; ++r) {
            // Alternate which side goes first, so that neither always meets a fresher cache.
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (r % 2 == 0);
                task.prepare();
                const Clock::time_point start = Clock::now();
                (oursNow ? task.runOurs : task.runTheirs)();
                const double seconds = SecondsSince(start);
                (oursNow ? timing.ours : timing.theirs).push_back(seconds);
                if (!(oursNow ? task.checkOurs : task.checkTheirs)()) {
                    std::fprintf(stderr, "%s: %s gave a wrong result\n", task.name, oursNow ? "ours" : task.tool);
                    allRight = false;
                }
            }
        }
        const double ours = Median(timing.ours);
        const double theirs = Median(timing.theirs);
        const double ratio = theirs / ours;
        worst = std::min(worst, ratio);
        std::printf("%-34s %10.3f %10.3f  (%-16s) %7.2f\n", task.name, ours, theirs, task.tool, ratio);
        std::fflush(stdout);
    }
    PrepareJoin();
    PrepareSplit();
    std::printf("lowest ratio %.2f (target: at least 0.90)\n", worst);
    return allRight ? 0 : 1;
}

}   // namespace
}   // namespace vorlix

int main(int argc, char** argv) { return vorlix::Run(argc, argv); }
