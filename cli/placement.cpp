#include "cli/placement.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/byte_source.h"
#include "base/code_page.h"
#include "base/native_file.h"
#include "base/path_names.h"
#include "cli/native_path.h"
#include "text/cp932_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace vorlix::cli {
namespace {

constexpr char kFields[] = "{stem} {n} {n:W} {ext} {start} {end} {track} {title} {performer} {album}";

bool IsForbiddenInNames(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return c < 0x80 && std::strchr("/\\:*?\"<>|", static_cast<int>(c)) != nullptr;
}

std::string WithSeparator(std::string folder) {
    if (folder.empty()) return folder;
    const char last = folder.back();
#if defined(_WIN32)
    if (last != '\\' && last != '/' && last != ':') folder += '\\';
#else
    if (last != '/') folder += '/';
#endif
    return folder;
}

// The folder part of a path, its separator included ("" for a bare name).
std::string FolderPart(const std::string& path) {
    std::size_t separator = FindLastCharacter(path, kPathSeparator);
#if defined(_WIN32)
    const std::size_t slash = FindLastCharacter(path, '/');
    if (slash != std::string::npos && (separator == std::string::npos || slash > separator)) separator = slash;
    if (separator == std::string::npos && path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
#endif
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Copies a staged output to standard output; the failure's reason, or "".
std::string CopyToStandardOutput(const std::string& staged) {
    InputFile input(staged);
    if (!input.IsOpen()) return input.OpenError().Reason();
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::uint8_t> block(1 << 20);
    for (std::uint64_t at = 0;;) {
        const ReadResult read = input.ReadAt(at, block);
        if (read.error) return read.error.Reason();
        if (read.count == 0) break;
        if (std::fwrite(block.data(), 1, read.count, stdout) != read.count) return std::strerror(errno);
        at += read.count;
    }
    if (std::fflush(stdout) != 0) return std::strerror(errno);
    return {};
}

// Whether two names are one folder entry: a link at an output's name, even a
// hard one, is another entry, which the output may replace without touching
// the input; the input's own entry it may not.
bool SameEntry(const std::string& first, const std::string& second) {
    if (!IsSameFile(first.c_str(), second.c_str())) return false;
    const auto entry = [](const std::string& name) {
        const std::filesystem::path path = NativePath(name);
        std::error_code error;
        std::filesystem::path folder = std::filesystem::canonical(
            path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), error);
        return std::make_pair(error ? path.parent_path() : folder, path.filename());
    };
    return entry(first) == entry(second);
}

}   // namespace

std::string NamePart(std::string_view text) {
    std::string name;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = NextUtf8Character(text, at);
        if (!c) {
            name += '_';
            ++at;
            continue;
        }
        if (IsForbiddenInNames(*c)) {
            name += '_';
        } else {
            AppendUtf8(name, *c);
        }
    }
    return name;
}

std::string NameClock(double seconds) {
    const auto millis = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000));
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRIu64 "-%02" PRIu64 "-%02" PRIu64 ".%03" PRIu64, millis / 3600000,
                  millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
    return text;
}

std::optional<NameTemplate> NameTemplate::Parse(const std::string& text, std::string& error) {
    NameTemplate parsed;
    std::string literal;
    const auto flush = [&] {
        if (!literal.empty()) parsed.parts_.push_back({Field::Text, literal, 0});
        literal.clear();
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '/' || c == '\\') {
            error = "--name " + text + ": a name holds no folder (give the folder with -d)";
            return std::nullopt;
        }
        if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
            literal += c;
            ++at;
            continue;
        }
        if (c == '}') {
            error = "--name " + text + ": a '}' without its '{' (write }} for one)";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        const std::size_t close = text.find('}', at);
        if (close == std::string::npos) {
            error = "--name " + text + ": a '{' without its '}' (write {{ for one)";
            return std::nullopt;
        }
        const std::string name = text.substr(at + 1, close - at - 1);
        Part part;
        static const std::pair<const char*, Field> kNamed[] = {
            {"stem", Field::Stem},   {"n", Field::Number},         {"ext", Field::Extension},
            {"start", Field::Start}, {"end", Field::End},          {"track", Field::Track},
            {"title", Field::Title}, {"performer", Field::Performer}, {"album", Field::Album},
        };
        bool known = false;
        for (const auto& [key, field] : kNamed) {
            if (name == key) {
                part.field = field;
                known = true;
            }
        }
        if (!known && name.size() > 2 && name.compare(0, 2, "n:") == 0 &&
            name.find_first_not_of("0123456789", 2) == std::string::npos && name.size() <= 4) {
            part.field = Field::Number;
            part.width = std::stoi(name.substr(2));
            known = part.width >= 1 && part.width <= 20;
        }
        if (!known) {
            error = "--name " + text + ": no field {" + name + "} (the fields: " + kFields + ")";
            return std::nullopt;
        }
        flush();
        parsed.parts_.push_back(part);
        at = close;
    }
    flush();
    if (parsed.parts_.empty()) {
        error = "--name is empty";
        return std::nullopt;
    }
    return parsed;
}

bool NameTemplate::Uses(std::initializer_list<Field> fields) const {
    for (const Part& part : parts_) {
        for (const Field field : fields) {
            if (part.field == field) return true;
        }
    }
    return false;
}

bool NameTemplate::NamesEachPiece() const { return Uses({Field::Number, Field::Start, Field::End, Field::Track}); }
bool NameTemplate::UsesTimes() const { return Uses({Field::Start, Field::End}); }
bool NameTemplate::UsesTrack() const { return Uses({Field::Track, Field::Title, Field::Performer, Field::Album}); }

std::string NameTemplate::Render(const PieceFields& fields) const {
    std::string name;
    const auto time = [](const std::optional<double>& seconds) { return seconds ? NameClock(*seconds) : ""; };
    for (const Part& part : parts_) {
        switch (part.field) {
        case Field::Text:
            name += part.text;
            break;
        case Field::Stem:
            name += fields.stem;
            break;
        case Field::Number: {
            std::string digits = std::to_string(fields.number);
            if (digits.size() < static_cast<std::size_t>(part.width)) digits.insert(0, part.width - digits.size(), '0');
            name += digits;
            break;
        }
        case Field::Extension:
            name += fields.extension;
            break;
        case Field::Start:
            name += time(fields.start);
            break;
        case Field::End:
            name += time(fields.end);
            break;
        case Field::Track:
            if (fields.track) name += fields.track->track;
            break;
        case Field::Title:
            if (fields.track) name += fields.track->title;
            break;
        case Field::Performer:
            if (fields.track) name += fields.track->performer;
            break;
        case Field::Album:
            if (fields.track) name += fields.track->album;
            break;
        }
    }
    // A template that does not place the extension ends with it, as every
    // piece's name does.
    if (!Uses({Field::Extension}) && !fields.extension.empty()) name += "." + fields.extension;
    return NamePart(name);
}

void AddPlacementOptions(CLI::App& command, PlacementOptions& options, bool pieces) {
    if (pieces) {
        command.add_option("-d,--output-dir", options.folder, "Put the outputs in DIR (made when missing)")
            ->type_name("DIR");
        command
            .add_option("--name", options.nameTemplate,
                        std::string("Name the outputs from TEMPLATE, of the fields ") + kFields +
                            " (see below)")
            ->type_name("TEMPLATE");
    }
    command.add_flag("-f,--force", options.force, "Replace files of the outputs' names");
    command.add_flag("--dry-run", options.dryRun, "Say what would be made or replaced, and write nothing");
}

void AddSingleOutput(CLI::App& command, PlacementOptions& options) {
    auto* single = command.add_option("-o,--output", options.single,
                                      "The piece's name in place of the default one (- for standard output)");
    for (const char* name : {"--output-dir", "--name"}) {
        if (CLI::Option* other = command.get_option_no_throw(name)) single->excludes(other);
    }
}

Placement::Placement(Output& output, const PlacementOptions& options) : output_(output), options_(options) {
    if (options_.single == "-" && output_.json) {
        output_.Usage("-o - writes the audio to standard output, where --json would write its document");
        ok_ = false;
        return;
    }
    if (options_.nameTemplate.empty()) return;
    std::string error;
    template_ = NameTemplate::Parse(options_.nameTemplate, error);
    if (!template_) {
        output_.Usage(error);
        ok_ = false;
    }
}

std::string Placement::FolderFor(const std::string& input) const {
    if (!options_.single.empty() && input != options_.single) return FolderFor(options_.single);
    if (input == "-") {
        // Standard output's copy is staged in the temporary folder.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        return error ? std::string() : WithSeparator(Utf8Of(folder));
    }
    if (!options_.folder.empty()) return WithSeparator(options_.folder);
    return FolderPart(input);
}

bool Placement::Ready(const std::string& landsIn) {
    if (!landsIn.empty() && !options_.folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(NativePath(landsIn), error);
        if (error) {
            output_.Fail(options_.folder, "cannot be made: " + error.message());
            return false;
        }
    }
    // What a killed run left there goes first.
    RemoveStaleTemporaries(landsIn);
    return true;
}

bool Placement::PrepareDirect(const std::string& target, const std::vector<std::string>& inputs) {
    if (options_.force) {
        // Without --force CheckFree has refused any name that exists, an input's among them.
        for (const std::string& input : inputs) {
            if (SameEntry(target, input)) {
                output_.Usage(target + ": an output would take the name of an input; nothing is written");
                return false;
            }
        }
    }
    const std::string landsIn = FolderPart(target);
    if (!Ready(landsIn)) return false;
    direct_.push_back(landsIn);
    return true;
}

std::optional<std::string> Placement::Staged(const std::string& landsIn, const std::string& name) {
    auto found = staging_.find(landsIn);
    if (found == staging_.end()) {
        if (!Ready(landsIn)) return std::nullopt;
        auto staging = std::make_unique<StagingFolder>(landsIn);
        if (!staging->IsOpen()) {
            output_.Fail(landsIn.empty() ? "." : landsIn, "cannot hold new files: " + staging->Error().Reason());
            return std::nullopt;
        }
        found = staging_.emplace(landsIn, std::move(staging)).first;
    }
    return found->second->Inside(name);
}

std::unique_ptr<Progress> Placement::Watch(std::uint64_t total) const {
    std::vector<std::filesystem::path> folders;
    for (const auto& [landsIn, staging] : staging_) folders.push_back(NativePath(staging->Path()));
    return std::make_unique<Progress>(output_.ProgressWanted(), total, "bytes", [folders, direct = direct_] {
        std::uint64_t bytes = 0;
        for (const std::string& folder : direct) bytes += BytesInTemporaries(folder);
        for (const auto& folder : folders) {
            std::error_code error;
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
                 entry.increment(error)) {
                std::error_code sizeError;
                const std::uintmax_t size = entry->file_size(sizeError);
                if (!sizeError) bytes += size;
            }
        }
        return bytes;
    });
}

namespace {

// /dev/stdout, /dev/fd/N and the like: --force renames over a link, not
// through it, and a rename there would put a file in place of the system's
// own link.
bool LeadsToAnOpenFileOfAProcess([[maybe_unused]] const std::string& name) {
#ifdef _WIN32
    return false;
#else
    std::error_code error;
    const std::filesystem::path path(name);
    const std::filesystem::path folder =
        std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
    if (error) return false;
    const auto underProc = [](const std::filesystem::path& p) {
        const std::string text = p.generic_string();
        return text == "/proc" || text.rfind("/proc/", 0) == 0;
    };
    if (underProc(folder)) return true;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return !error && underProc(target.is_absolute() ? target : folder / target);
#endif
}

}   // namespace

bool Placement::Refuse(std::size_t count, const std::function<std::string(std::size_t)>& nameOf,
                       const std::function<FileKind(std::size_t, const std::string&)>& kindOf) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = nameOf(i);
        if (name == "-") continue;
        const FileKind kind = kindOf(i, name);
        if (kind == FileKind::Missing) continue;
        if (kind == FileKind::Link && options_.force && LeadsToAnOpenFileOfAProcess(name)) {
            output_.Fail(name, "leads to an open file of a process, not to a file; nothing is written (-o - writes "
                               "standard output)");
            return true;
        }
        if (kind == FileKind::Folder || kind == FileKind::Other) {
            output_.Fail(name, ErrorForKind(kind).Reason() + "; nothing is written");
            return true;
        }
        if (!options_.force) taken.push_back(name);
    }
    for (const std::string& name : taken) output_.Fail(name, "exists; nothing is written (--force replaces it)");
    return !taken.empty();
}

bool Placement::CheckFree(const std::vector<std::string>& names) {
    return !Refuse(names.size(), [&names](std::size_t i) { return names[i]; },
                   [](std::size_t, const std::string& name) { return KindOfPath(name.c_str()); });
}

bool Placement::Place(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs) {
    return Place(outputs.size(), [&outputs](std::size_t i) { return outputs[i]; }, inputs);
}

namespace {

// FNV-1a: names of one hash are the only ones that can be one name.
std::uint64_t NameHash(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The hashes that more than one of the names have.
std::vector<std::uint64_t> SharedHashes(std::vector<std::uint64_t> hashes) {
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::uint64_t> shared;
    for (std::size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i] == hashes[i - 1] && (shared.empty() || shared.back() != hashes[i])) shared.push_back(hashes[i]);
    }
    return shared;
}

}   // namespace

bool Placement::Place(std::size_t count, const std::function<PlannedOutput(std::size_t)>& plan,
                      const std::vector<std::string>& inputs) {
    const auto targetOf = [&plan](std::size_t i) { return plan(i).target; };
    std::vector<std::uint64_t> hashes;
    hashes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string target = targetOf(i);
        if (target != "-") hashes.push_back(NameHash(target));
    }
    const std::vector<std::uint64_t> shared = SharedHashes(std::move(hashes));
    std::set<std::string> seen;   // of the names whose hash is shared
    // What each name holds, looked at once (a byte a piece): only a name
    // that holds something can be an input's.
    std::vector<FileKind> kinds(count, FileKind::Missing);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string target = targetOf(i);
        if (target == "-") continue;
        if (std::binary_search(shared.begin(), shared.end(), NameHash(target)) && !seen.insert(target).second) {
            output_.Usage(target +
                          ": two outputs would take this name; nothing is written (a --name field that differs "
                          "from piece to piece, as {n}, keeps them apart)");
            return false;
        }
        kinds[i] = KindOfPath(target.c_str());
        if (kinds[i] == FileKind::Missing) continue;
        for (const std::string& input : inputs) {
            if (SameEntry(target, input)) {
                output_.Usage(target + ": an output would take the name of an input; nothing is written");
                return false;
            }
        }
    }
    if (Refuse(count, targetOf, [&kinds](std::size_t i, const std::string&) { return kinds[i]; })) return false;
    if (options_.dryRun) {
        nlohmann::json create = nlohmann::json::array();
        nlohmann::json replace = nlohmann::json::array();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string target = targetOf(i);
            const bool exists = target != "-" && KindOfPath(target.c_str()) != FileKind::Missing;
            output_.Text(std::string(exists ? "would replace " : "would create ") + target + "\n");
            (exists ? replace : create).push_back(JsonText(target));
        }
        output_.Json({{"dry_run", true}, {"create", create}, {"replace", replace}});
        return false;
    }
    // Only the names that were new are taken back after a failure: one that
    // replaced a file would hold nothing otherwise.
    std::vector<bool> placedNew(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const PlannedOutput planned = plan(i);
        // Without --force a rename that refuses to replace succeeds only on a
        // new name: only a replacing run has to look.
        const bool existed =
            options_.force && planned.target != "-" && KindOfPath(planned.target.c_str()) != FileKind::Missing;
        if (planned.target == "-") {
            output_.dataOnStdout = true;
            const std::string failure = CopyToStandardOutput(planned.staged);
            if (failure.empty()) continue;
            output_.Fail("standard output", "cannot be written: " + failure);
        } else if (const FileDone moved = options_.force
                                               ? ReplaceFileNamed(planned.staged.c_str(), planned.target.c_str())
                                               : RenameFileNoReplace(planned.staged.c_str(), planned.target.c_str())) {
            placedNew[i] = !existed;
            continue;
        } else {
            output_.Fail(planned.target, (NameExistsError(moved.error) ? std::string("appeared meanwhile")
                                                                       : "cannot be given its name: " + moved.error.Reason()) +
                                             "; the outputs of this run are removed");
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (placedNew[k]) DeleteFileNamed(targetOf(k).c_str());
        }
        return false;
    }
    return true;
}

void Placement::NoteStalePieces(std::uint64_t last, const std::function<std::string(std::uint64_t)>& nameOf) const {
    const auto& named = template_;
    if (!options_.force || (named && (!named->NamesEachPiece() || named->UsesTimes() || named->UsesTrack()))) return;
    // A bound on the walk, far past any run a user keeps pieces of: names
    // that keep holding files (a folder of every number) end it.
    constexpr std::uint64_t kMostStale = 10000;
    std::string previous = nameOf(last);
    for (std::uint64_t number = last + 1; number < last + kMostStale; ++number) {
        std::string name = nameOf(number);
        if (name.empty() || name == previous || KindOfPath(name.c_str()) == FileKind::Missing) break;
        Output::Note(name, "left from an earlier run, numbered past this run's last piece");
        previous = std::move(name);
    }
}

}   // namespace vorlix::cli
