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
#include <thread>
#endif

namespace vorlix::cli {
namespace {

namespace fs = std::filesystem;

// Reports wait in memory only for one batch: a library of any size is
// printed as it goes, in order, with its workers kept busy.
constexpr std::size_t kBatchPerJob = 32;

unsigned Processors() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
#else
    return std::max(1u, std::thread::hardware_concurrency());
#endif
}

// Calls task(i) for every i below count on up to jobs threads, and returns
// when all are done. The Windows build's threads are the system's own: its
// C++ library has no std::thread.
void ParallelFor(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) task(i);
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs, count));
    if (threads <= 1) return worker();
#ifdef _WIN32
    struct Start {
        const decltype(worker)* run;
    } start{&worker};
    const auto entry = [](LPVOID p) -> DWORD {
        (*static_cast<Start*>(p)->run)();
        return 0;
    };
    std::vector<HANDLE> handles;
    for (unsigned t = 1; t < threads; ++t) {
        if (HANDLE h = CreateThread(nullptr, 0, entry, &start, 0, nullptr)) handles.push_back(h);
    }
    worker();
    for (HANDLE h : handles) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
#else
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
#endif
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
    const std::size_t batch = std::size_t{jobs} * kBatchPerJob;
    for (std::size_t first = 0; first < files.size(); first += batch) {
        const std::size_t count = std::min(batch, files.size() - first);
        std::vector<FileReport> reports(count);
        ParallelFor(count, jobs, [&](std::size_t i) {
            try {
                reports[i] = work(files[first + i]);
            } catch (const std::exception& e) {
                reports[i] = FileReport{};
                reports[i].Refuse(e.what());
            }
            ++finished;
        });
        const Progress::Hold hold(*progress);
        for (std::size_t i = 0; i < count; ++i) {
            FileReport& report = reports[i];
            const std::string& file = files[first + i];
            output.Text(report.text);
            for (const auto& [name, n] : report.counts) summary.counts[name] += n;
            if (report.Failed()) {
                ++summary.failed;
                const Failure failure = FailReport(output, file, report);
                if (summary.many) {
                    documents.push_back({{"file", JsonText(file)}, {"error", FailureWording(failure, report.words)}});
                }
                continue;
            }
            if (summary.many) {
                // Text output needs no document: a library's would only be built to be dropped.
                if (output.json) documents.push_back(std::move(report.json));
            } else {
                output.Json(report.json);
            }
        }
    }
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
