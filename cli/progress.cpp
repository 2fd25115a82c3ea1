#include "cli/progress.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "cli/output.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorlix::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing for the first second: a short run shows no progress at all.
constexpr auto kQuiet = std::chrono::milliseconds(1000);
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
#if defined(_WIN32)
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    draw_lock_ = CreateMutexW(nullptr, FALSE, nullptr);
    if (stop_event_ == nullptr || draw_lock_ == nullptr) {
        // No progress shown; the run itself goes on.
        if (stop_event_ != nullptr) CloseHandle(stop_event_);
        if (draw_lock_ != nullptr) CloseHandle(draw_lock_);
        stop_event_ = draw_lock_ = nullptr;
        return;
    }
    auto entry = [](void* self) -> DWORD {
        static_cast<Progress*>(self)->Watch();
        return 0;
    };
    thread_ = CreateThread(nullptr, 0, entry, this, 0, nullptr);
    if (thread_ == nullptr) {
        CloseHandle(stop_event_);
        CloseHandle(draw_lock_);
        stop_event_ = draw_lock_ = nullptr;
    }
#else
    thread_ = std::thread([this] { Watch(); });
#endif
}

Progress::~Progress() {
#if defined(_WIN32)
    if (thread_ == nullptr) return;
    SetEvent(stop_event_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_event_);
    CloseHandle(draw_lock_);
#else
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
#endif
}

bool Progress::Watching() const {
#if defined(_WIN32)
    return thread_ != nullptr;
#else
    return thread_.joinable();
#endif
}

void Progress::Lock() {
#if defined(_WIN32)
    WaitForSingleObject(draw_lock_, INFINITE);
#else
    draw_mutex_.lock();
#endif
}

void Progress::Unlock() {
#if defined(_WIN32)
    ReleaseMutex(draw_lock_);
#else
    draw_mutex_.unlock();
#endif
}

Progress::Hold::Hold(Progress& progress) : progress_(progress) {
    if (!progress_.Watching()) return;
    progress_.Lock();
    if (progress_.terminal_ && progress_.shown_) {
        WriteText(stderr, "\r\033[K");
        progress_.shown_ = false;
    }
}

Progress::Hold::~Hold() {
    if (!progress_.Watching()) return;
    std::fflush(stdout);
    progress_.Unlock();
}

bool Progress::WaitForStop(std::chrono::milliseconds time) {
#if defined(_WIN32)
    return WaitForSingleObject(stop_event_, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
#else
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, time, [this] { return stop_; });
#endif
}

void Progress::Watch() {
    const auto start = Clock::now();
    if (WaitForStop(kQuiet)) return;
    const auto tick = terminal_ ? kTerminalTick : kLineTick;
    for (;;) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Draw(done_(), seconds, false);
        if (WaitForStop(tick)) break;
    }
    Draw(total_, std::chrono::duration<double>(Clock::now() - start).count(), true);
}

void Progress::Draw(std::uint64_t done, double seconds, bool last) {
    Lock();
    Show(done, seconds, last);
    Unlock();
}

// The lines are built by appending: GCC 12's overlap warning misfires on
// a literal followed by operator+ in the Windows cross build.
void Progress::Show(std::uint64_t done, double seconds, bool last) {
    if (done > total_) done = total_;
    std::string line;
    if (!terminal_) {
        line.append("progress ").append(std::to_string(done)).append(" ");
        line.append(std::to_string(total_)).append(" ").append(unit_).append("\n");
        WriteText(stderr, line);
        return;
    }
    if (last) {
        // The line goes again: what stays is the run's own report.
        if (shown_) WriteText(stderr, "\r\033[K");
        return;
    }
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    line.append("\r").append(Amount(done, unit_)).append(" of ").append(Amount(total_, unit_));
    if (unit_ != "bytes") line.append(" ").append(unit_);   // "3 of 12 files"; bytes say MB
    if (rate > 0) {
        line.append("  ");
        if (unit_ == "bytes") {
            line.append(Amount(static_cast<std::uint64_t>(rate), unit_)).append("/s");
        } else {
            // A slow file takes more than a second: tenths, or the rate shows 0.
            char files[32];
            std::snprintf(files, sizeof files, rate < 10 ? "%.1f files/s" : "%.0f files/s", rate);
            line.append(files);
        }
        line.append("  ").append(TimeLeft(static_cast<double>(total_ - done) / rate)).append(" left");
    }
    line.append("\033[K");
    WriteText(stderr, line);
    shown_ = true;
}

}   // namespace vorlix::cli
