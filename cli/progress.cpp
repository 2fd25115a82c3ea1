#include "cli/progress.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "cli/output.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorlix::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing for the first second: a short run shows no progress at all.
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kTerminalTick = std::chrono::milliseconds(200);
constexpr auto kLineTick = std::chrono::milliseconds(1000);

std::string Amount(std::uint64_t count, const std::string& unit) {
    char text[48];
    if (unit != "bytes") {
        std::snprintf(text, sizeof text, "%" PRIu64, count);
    } else if (count >= 1000000000) {
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(count) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(count) / 1e6);
    }
    return text;
}

std::string TimeLeft(double seconds) {
    const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
    return text;
}

}   // namespace

bool ErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

Progress::Progress(const ProgressChoice& choice, std::uint64_t total, std::string unit,
                   std::function<std::uint64_t()> done)
    : total_(total), unit_(std::move(unit)), done_(std::move(done)), terminal_(ErrorIsTerminal()) {
    const bool wanted = choice.mode == ProgressMode::On ||
                        (choice.mode == ProgressMode::Auto && terminal_ && !choice.json && !choice.quiet);
    if (!wanted || total_ == 0) return;
    thread_ = std::thread([this] { Watch(); });
}

Progress::~Progress() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Progress::Watch() {
    const auto start = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, kQuiet, [this] { return stop_; })) return;
    const auto tick = terminal_ ? kTerminalTick : kLineTick;
    for (;;) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Show(done_(), seconds, false);
        if (wake_.wait_for(lock, tick, [this] { return stop_; })) break;
    }
    Show(total_, std::chrono::duration<double>(Clock::now() - start).count(), true);
}

void Progress::Show(std::uint64_t done, double seconds, bool last) {
    if (done > total_) done = total_;
    if (!terminal_) {
        WriteText(stderr, "progress " + std::to_string(done) + " " + std::to_string(total_) + " " + unit_ + "\n");
        return;
    }
    if (last) {
        // The line goes again: what stays is the run's own report.
        if (shown_) WriteText(stderr, "\r\033[K");
        return;
    }
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = "\r" + Amount(done, unit_) + " of " + Amount(total_, unit_);
    if (rate > 0) {
        line += unit_ == "bytes" ? "  " + Amount(static_cast<std::uint64_t>(rate), unit_) + "/s"
                                 : "  " + std::to_string(static_cast<std::uint64_t>(rate)) + " files/s";
        line += "  " + TimeLeft(static_cast<double>(total_ - done) / rate) + " left";
    }
    WriteText(stderr, line + "\033[K");
    shown_ = true;
}

}   // namespace vorlix::cli
