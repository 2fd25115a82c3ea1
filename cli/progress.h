// Progress of a long run on standard error. A watcher thread asks how much is
// done a few times a second, so the operation itself pays nothing: what a
// run has written is what its staging folders hold, and a run of many files
// counts the files it has finished.
//
// Nothing shows for the first second. On a terminal it is one line, redrawn:
// done of the total, the rate and the time left, cleared at the end. It
// appears on a terminal unless --json or --no-progress; --progress shows it
// in any case, as lines "progress DONE TOTAL UNIT" where standard error is no
// terminal, for programs that read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace vorlix::cli {

enum class ProgressMode { Auto, On, Off };

// The mode the command line asked for (--progress, --no-progress); --json
// and -q turn Auto off.
struct ProgressChoice {
    ProgressMode mode = ProgressMode::Auto;
    bool json = false;
    bool quiet = false;
};

class Progress {
public:
    // done() is called from the watcher thread; unit is "bytes" or "files".
    Progress(const ProgressChoice& choice, std::uint64_t total, std::string unit, std::function<std::uint64_t()> done);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Keeps the line off the terminal while the caller writes there (a run
    // of many files prints as it goes): the line shown is cleared, none is
    // drawn until the hold ends, and the next tick draws it again. Standard
    // output is flushed at the end, so that what was written comes before
    // the next line.
    class Hold {
    public:
        explicit Hold(Progress& progress);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Progress& progress_;
    };

private:
    bool Watching() const;
    void Lock();
    void Unlock();
    void Watch();
    // Draws under the lock, which keeps a Hold's writing whole.
    void Draw(std::uint64_t done, double seconds, bool last);
    void Show(std::uint64_t done, double seconds, bool last);
    // Waits up to `time` for the destructor's stop; true once stopped.
    bool WaitForStop(std::chrono::milliseconds time);

    std::uint64_t total_;
    std::string unit_;
    std::function<std::uint64_t()> done_;
    bool terminal_ = false;
    bool shown_ = false;
#if defined(_WIN32)
    // The Windows cross compiler's C++ library has no std::thread: the
    // system's own thread, and an event that the destructor sets.
    void* thread_ = nullptr;
    void* stop_event_ = nullptr;
    void* draw_lock_ = nullptr;   // a mutex: the line and a Hold take turns
#else
    std::mutex draw_mutex_;   // the line and a Hold take turns
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
#endif
};

// Whether standard error is a terminal.
bool ErrorIsTerminal();

}   // namespace vorlix::cli
