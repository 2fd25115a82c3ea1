#include "cli/file_runner.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/progress.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace vorlix::cli {
namespace {

namespace fs = std::filesystem;

// Reports wait in memory only for a window of files ahead of the one to be
// printed next: a library of any size is printed as it goes, in order.
constexpr std::size_t kWindowPerJob = 32;

unsigned Processors() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
#else
    return std::max(1u, std::thread::hardware_concurrency());
#endif
}

// A lock and a condition on it, for the workers and the printer. The
// Windows build's are the system's own: its C++ library has neither.
class Gate {
public:
#ifdef _WIN32
    Gate() {
        InitializeSRWLock(&lock_);
        InitializeConditionVariable(&changed_);
    }
    void Lock() { AcquireSRWLockExclusive(&lock_); }
    void Unlock() { ReleaseSRWLockExclusive(&lock_); }
    void Wait() { SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0); }
    void NotifyAll() { WakeAllConditionVariable(&changed_); }
#else
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    void Wait() {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        changed_.wait(held);
        held.release();
    }
    void NotifyAll() { changed_.notify_all(); }
#endif
    // Waits, the lock held, until ready() holds.
    template <typename Ready>
    void WaitUntil(const Ready& ready) {
        while (!ready()) Wait();
    }

    class Held {
    public:
        explicit Held(Gate& gate) : gate_(gate) { gate_.Lock(); }
        ~Held() { gate_.Unlock(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        Gate& gate_;
    };

private:
#ifdef _WIN32
    SRWLOCK lock_;
    CONDITION_VARIABLE changed_;
#else
    std::mutex mutex_;
    std::condition_variable changed_;
#endif
};

// Threads that run body beside the calling thread, joined when it ends.
// Where a thread cannot be made, there are fewer.
class Workers {
public:
    Workers(unsigned count, const std::function<void()>& body) : body_(body) {
        for (unsigned t = 0; t < count; ++t) {
#ifdef _WIN32
            const auto entry = [](LPVOID p) -> DWORD {
                (*static_cast<const std::function<void()>*>(p))();
                return 0;
            };
            if (HANDLE h = CreateThread(nullptr, 0, entry, const_cast<std::function<void()>*>(&body_), 0, nullptr)) threads_.push_back(h);
#else
            try {
                threads_.emplace_back(body_);
            } catch (const std::system_error&) {
                break;
            }
#endif
        }
    }
    ~Workers() {
        for (auto& thread : threads_) {
#ifdef _WIN32
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
#else
            thread.join();
#endif
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    std::size_t Started() const { return threads_.size(); }

private:
    const std::function<void()>& body_;
#ifdef _WIN32
    std::vector<HANDLE> threads_;
#else
    std::vector<std::thread> threads_;
#endif
};

// Gives report(i) for every i below count to print, in order, each as soon
// as it and those before it are done. Up to jobs threads make the reports,
// each taking the next file as it finishes one, and the calling thread
// prints: a thread that the system holds back (a loaded machine) delays the
// printing of its file, never the work of the others, who go on within the
// window.
void RunInOrder(std::size_t count, unsigned jobs, const std::function<FileReport(std::size_t)>& report,
                const std::function<void(std::size_t, FileReport&)>& print) {
    const auto oneByOne = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            FileReport made = report(i);
            print(i, made);
        }
    };
    if (jobs <= 1 || count <= 1) return oneByOne(0);
    std::vector<std::optional<FileReport>> slots(std::min(std::size_t{jobs} * kWindowPerJob, count));
    Gate gate;
    // Under the gate; printed is written by the printer alone. A wake-up
    // costs a system call and a switch of threads: each side wakes the
    // other only when it waits for what was just done.
    std::size_t next = 0, printed = 0;
    bool printerWaits = false;
    std::size_t workersWaiting = 0;
    bool stopped = false;   // the printer failed: the workers end after their file
    const std::function<void()> worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                const Gate::Held held(gate);
                ++workersWaiting;
                gate.WaitUntil([&] { return stopped || next >= count || next < printed + slots.size(); });
                --workersWaiting;
                if (stopped || next >= count) return;
                i = next++;
            }
            FileReport made = report(i);
            bool wake = false;
            {
                const Gate::Held held(gate);
                slots[i % slots.size()] = std::move(made);
                wake = printerWaits && i == printed;
            }
            if (wake) gate.NotifyAll();
        }
    };
    const Workers workers(static_cast<unsigned>(std::min<std::size_t>(jobs, count)), worker);
    if (workers.Started() == 0) return oneByOne(0);
    std::vector<FileReport> ready;
    try {
        while (printed < count) {
            ready.clear();
            bool wake = false;
            {
                const Gate::Held held(gate);
                printerWaits = true;
                gate.WaitUntil([&] { return slots[printed % slots.size()].has_value(); });
                printerWaits = false;
                // Every report done in order is taken at once.
                for (std::size_t p = printed; p < count && slots[p % slots.size()]; ++p) {
                    ready.push_back(std::move(*slots[p % slots.size()]));
                    slots[p % slots.size()].reset();
                }
                printed += ready.size();
                wake = workersWaiting != 0;
            }
            if (wake) gate.NotifyAll();
            const std::size_t first = printed - ready.size();
            for (std::size_t k = 0; k < ready.size(); ++k) print(first + k, ready[k]);
        }
    } catch (...) {
        {
            const Gate::Held held(gate);
            stopped = true;
        }
        gate.NotifyAll();
        throw;
    }
}

std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

bool IsMp3Name(const fs::path& path) {
    std::string extension = Utf8Name(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return extension == ".mp3";
}

// The .mp3 files in folder and below, sorted; a symbolic link is neither
// followed nor listed, whatever it points to.
std::vector<std::string> FolderFiles(const std::string& folder, Output& output) {
    std::vector<std::string> files;
    const fs::path root(std::u8string(folder.begin(), folder.end()));
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)) && !fs::is_directory(root, error)) {
        output.Fail(folder, "no such folder");
        return files;
    }
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error) {
        output.Fail(folder, "the folder cannot be read: " + error.message());
        return files;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            output.Fail(folder, "a folder below cannot be read: " + error.message());
            error.clear();
            continue;
        }
        // The kind the folder's listing gives (no call per entry where the
        // file system tells it); a link is taken for what it is, never followed.
        std::error_code statusError;
        if (!IsMp3Name(it->path()) || it->is_symlink(statusError) || statusError) continue;
        if (it->is_regular_file(statusError) && !statusError) files.push_back(Utf8Name(it->path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}   // namespace

void AddFileSetOptions(CLI::App& command, FileSet& set, const std::string& description) {
    set.parsed = &command;
    set.fileOption = command.add_option("file", set.files, description);
    set.folderOption = command.add_option("-r,--recursive", set.folders,
                       "A folder: every file ending in .mp3 (any case) in it and below; symbolic links are not followed")
        ->type_name("DIR")
        ->allow_extra_args(false);   // -r A B: B is a FILE
    command.add_option("-j,--jobs", set.jobs, "Files worked on side by side (default: the number of processors)")
        ->check(CLI::Range(1u, 1024u));
}

std::vector<std::string> ListFiles(const FileSet& set, Output& output, bool& many) {
    std::vector<std::string> files;
    std::size_t file = 0, folder = 0;
    const auto addFolder = [&] {
        const std::vector<std::string> found = FolderFiles(set.folders[folder++], output);
        files.insert(files.end(), found.begin(), found.end());
    };
    // The parser records each FILE and each -r as it meets them, in order.
    if (set.parsed != nullptr) {
        for (const CLI::Option* given : set.parsed->parse_order()) {
            if (given == set.fileOption && file < set.files.size()) files.push_back(set.files[file++]);
            if (given == set.folderOption && folder < set.folders.size()) addFolder();
        }
    }
    while (file < set.files.size()) files.push_back(set.files[file++]);
    while (folder < set.folders.size()) addFolder();
    many = !set.folders.empty() || set.files.size() > 1;
    return files;
}

Failure FailReport(Output& output, const std::string& file, const FileReport& report) {
    Failure failure = *report.failure;
    failure.file = file;
    output.Fail(file, failure, report.words);
    return failure;
}

RunSummary RunFiles(Output& output, const FileSet& set, const FileWork& work) {
    RunSummary summary;
    if (set.files.empty() && set.folders.empty()) {
        output.Usage("give a FILE or -r DIR");
        return summary;
    }
    const std::vector<std::string> files = ListFiles(set, output, summary.many);
    summary.files = files.size();
    const unsigned jobs = set.jobs != 0 ? set.jobs : Processors();
    nlohmann::json documents = nlohmann::json::array();
    // Files finished, of all: the watcher reads the count, the workers add to
    // it. One file alone shows none: "0 of 1 files" says nothing.
    std::atomic<std::uint64_t> finished{0};
    auto progress = std::make_unique<Progress>(output.ProgressWanted(), summary.many ? files.size() : 0, "files",
                                               [&finished] { return finished.load(); });
    const auto made = [&](std::size_t i) {
        FileReport report;
        try {
            report = work(files[i]);
        } catch (const std::exception& e) {
            report = FileReport{};
            report.Refuse(e.what());
        }
        ++finished;
        return report;
    };
    const auto print = [&](std::size_t i, FileReport& report) {
        const Progress::Hold hold(*progress);
        const std::string& file = files[i];
        output.Text(report.text);
        for (const auto& [name, n] : report.counts) summary.counts[name] += n;
        if (report.Failed()) {
            ++summary.failed;
            const Failure failure = FailReport(output, file, report);
            if (summary.many) {
                documents.push_back({{"file", JsonText(file)}, {"error", FailureWording(failure, report.words)}});
            }
            return;
        }
        if (summary.many) {
            // Text output needs no document: a library's would only be built to be dropped.
            if (output.json) documents.push_back(std::move(report.json));
        } else {
            output.Json(std::move(report.json));
        }
    };
    RunInOrder(files.size(), jobs, made, print);
    progress.reset();   // its line is gone before the document and the summary
    if (summary.many) output.Json({{"files", std::move(documents)}});
    return summary;
}

std::string SummaryText(const RunSummary& summary, const std::vector<std::string>& names) {
    std::string text = std::to_string(summary.files) + (summary.files == 1 ? " file" : " files");
    std::string parts;
    for (const std::string& name : names) {
        const auto found = summary.counts.find(name);
        const std::size_t n = found == summary.counts.end() ? 0 : found->second;
        parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + name;
    }
    parts += (parts.empty() ? "" : ", ") + std::to_string(summary.failed) + " failed";
    return text + ": " + parts;
}

}   // namespace vorlix::cli
