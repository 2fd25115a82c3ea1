#include "stream/join.h"

#include <memory>
#include <span>

#include "app/input_list.h"
#include "app/main_window.h"
#include "base/path_names.h"
#include "platform/dialog_platform.h"
#include "stream/raw_io.h"

namespace vorlix {
namespace {

constexpr std::size_t kJoinBlockSize = 256 * 1024;
constexpr char kOutputIsListedText[] = "出力ファイルが入力リストにあるため、結合しません";

}  // namespace

void JoinFiles(int count, const PathBuffer& outputPath) {
    // Opening the output truncates it: when it is one of the inputs, that
    // file's bytes would be lost before they are read. Nothing is written then.
    for (int i = 0; i < count && i < kMaxInputFiles; ++i) {
        if (IsSameFile(inputList.entries[i].c_str(), outputPath.c_str())) {
            Platform().ShowMessageBox(mainWindow, kOutputIsListedText, "vorlix", MessageIcon::Exclamation);
            return;
        }
    }
    ByteStream output(outputPath.c_str(), StreamMode::WriteBinary);
    for (int i = 0; i < count && i < kMaxInputFiles; ++i) AppendFile(output, inputList.entries[i]);
    output.Close();
}

void AppendFile(ByteStream& output, const PathBuffer& inputPath) {
    ByteStream input(inputPath.c_str(), StreamMode::ReadBinary);
    if (!input.IsOpen()) return;
    if (output.IsOpen() && !output.Failed()) {
        const int inFd = input.SynchronizedDescriptor();
        const int outFd = output.SynchronizedDescriptor();
        for (;;) {
            const std::int64_t copied = KernelCopy(inFd, outFd, std::uint64_t{1} << 30);
            if (copied == 0) return;
            if (copied < 0) break;   // the rest goes by blocks, from where the copy stopped
            output.AdvanceAfterDirectTransfer(copied);
        }
    }
    // An output that cannot be written still has every input read to its end.
    const auto block = std::make_unique<std::uint8_t[]>(kJoinBlockSize);
    for (;;) {
        const std::size_t got = input.ReadBlock(std::span<std::uint8_t>(block.get(), kJoinBlockSize));
        if (got == 0) break;
        output.WriteBlock(std::span<const std::uint8_t>(block.get(), got));
    }
    input.Close();
}

}  // namespace vorlix
