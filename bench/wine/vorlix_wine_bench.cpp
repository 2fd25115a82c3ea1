// Our side of the Wine benchmark (scripts/bench-wine.sh): one operation per
// run, called exactly as its button calls it, timed inside the process so
// that Wine's start-up is not counted. Prints "seconds <s>" and, for the
// comparison, "same <0|1> count <n>".
//
//   vorlix_wine_bench make <folder> <MiB>        the inputs (untimed)
//   vorlix_wine_bench join <output> <input>...
//   vorlix_wine_bench split <input>              pieces of 1000000, sync check on, beside the input
//   vorlix_wine_bench compare <a> <b>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "base/path_buffer.h"
#include "bench/wine/bench_clock.h"
#include "stream/compare_dump.h"
#include "stream/join.h"
#include "stream/split.h"

namespace vorlix {
namespace {

constexpr std::size_t kFrameSize = 418;
constexpr std::uint8_t kFrameHeader[4] = {0xFF, 0xFB, 0x92, 0x64};
constexpr std::int32_t kCutSize = 1000000;
constexpr int kJoinParts = 4;

PathBuffer PathOf(const char* text) {
    PathBuffer path;
    path.AssignCut(text);
    return path;
}

// Frames of 418 bytes, each a header and filler without 0xFF, so that every
// frame sync the split finds is a header.
std::vector<std::uint8_t> FrameBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((state >> 16) % 255);
    }
    for (std::size_t at = 0; at + 4 <= size; at += kFrameSize) std::memcpy(&bytes[at], kFrameHeader, 4);
    return bytes;
}

bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    ByteStream out(path.c_str(), StreamMode::WriteBinary);
    return out.WriteBlock(std::span<const std::uint8_t>(data, size)) && out.Flush();
}

// frames.mp3, an equal frames-copy.mp3, the four consecutive parts of it
// (part1..4.mp3) and split-ours\frames.mp3, the split's input in a folder of
// its own so that its pieces can be cleared.
int Make(const std::string& folder, long mebibytes) {
    const std::size_t total = static_cast<std::size_t>(mebibytes) << 20;
    const std::vector<std::uint8_t> bytes = FrameBytes(total);
    bool ok = WriteWhole(folder + "\\frames.mp3", bytes.data(), total) &&
              WriteWhole(folder + "\\frames-copy.mp3", bytes.data(), total) &&
              WriteWhole(folder + "\\split-ours\\frames.mp3", bytes.data(), total);
    const std::size_t partSize = total / kJoinParts;
    for (int i = 0; i < kJoinParts && ok; ++i) {
        const std::size_t size = i + 1 < kJoinParts ? partSize : total - partSize * (kJoinParts - 1);
        ok = WriteWhole(folder + "\\part" + std::to_string(i + 1) + ".mp3", bytes.data() + partSize * i, size);
    }
    if (!ok) std::fprintf(stderr, "cannot write the inputs in %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int Run(int argc, char** argv) {
    const std::string task = argc > 1 ? argv[1] : "";
    if (task == "make" && argc == 4) return Make(argv[2], std::atol(argv[3]));
    if (task == "join" && argc >= 4) {
        std::vector<PathBuffer> inputs;
        for (int i = 3; i < argc; ++i) inputs.push_back(PathOf(argv[i]));
        const PathBuffer output = PathOf(argv[2]);
        const std::int64_t start = Now();
        const JoinResult result = JoinFiles(inputs, output);
        const double seconds = SecondsSince(start);
        std::printf("seconds %.6f\n", seconds);
        return result.complete ? 0 : 1;
    }
    if (task == "split" && argc == 3) {
        const PathBuffer input = PathOf(argv[2]);
        const std::int64_t start = Now();
        const SplitOptions options{"mp3", kCutSize, true};
        const PieceReport report = SplitFiles(std::span<const PathBuffer>(&input, 1), options);
        const double seconds = SecondsSince(start);
        std::printf("seconds %.6f\npieces %zu\n", seconds, report.written.size());
        return report.complete ? 0 : 1;
    }
    if (task == "compare" && argc == 4) {
        const std::int64_t start = Now();
        const Comparison result = CompareFiles(argv[2], argv[3]);
        const double seconds = SecondsSince(start);
        std::printf("seconds %.6f\nsame %d count %lld\n", seconds, result.same ? 1 : 0,
                    static_cast<long long>(result.count));
        return 0;
    }
    std::fprintf(stderr, "usage: %s make <folder> <MiB> | join <output> <input>... | split <input> | compare <a> <b>\n",
                 argv[0]);
    return 2;
}

}   // namespace
}   // namespace vorlix

int main(int argc, char** argv) {
    // The window program has advapi32 from its start (user32 and shell32
    // import it); this program would load it inside the first timed call,
    // where the seed of the first temporary's name asks the system for
    // random bytes.
    LoadLibraryW(L"advapi32.dll");
    return vorlix::Run(argc, argv);
}
