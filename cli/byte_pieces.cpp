#include "cli/byte_pieces.h"

#include <span>

#include "base/path_names.h"
#include "cli/byte_mode.h"
#include "cli/file_guard.h"
#include "cli/frame_pieces.h"
#include "stream/cut_by_time.h"
#include "stream/split.h"

namespace vorlix::cli {
namespace {

// The piece extension as the window program's field keeps it: at most seven bytes.
bool ExtensionFits(Output& output, const std::string& extension) {
    // The limit counts bytes, so a UTF-8 letter outside ASCII uses up two or more of the seven; an
    // empty extension passes.
    if (extension.size() <= 7) return true;
    output.Fail(extension, "a piece extension has at most 7 characters");
    return false;
}

// A byte run's pieces are staged under "<input's index>" and the rest of the
// name the operation gives them ("-0001.mp3", "-130.mp3"), so that each
// staged piece tells its input and number.
class BytePlacement {
public:
    BytePlacement(Output& output, const std::vector<PathBuffer>& inputs, const BytePieceOptions& options)
        : output_(output), inputs_(inputs), options_(options), placement_(output, options.place) {}

    Placement& Get() { return placement_; }
    // A split's pieces run on in numbers: with --force, those past its last are named.
    void Numbered() { numbered_ = true; }

    // The staging folders, one for each folder the pieces land in; false after a reported failure.
    bool Stage() {
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            const auto staged = placement_.Staged(placement_.FolderFor(inputs_[i].c_str()), std::to_string(i) + ".x");
            if (!staged) return false;
            bases_.push_back(*staged);
        }
        return true;
    }

    PieceBase Base() const {
        return [this](const char* input) {
            for (std::size_t i = 0; i < inputs_.size(); ++i) {
                if (inputs_[i].c_str() == input) return bases_[i];
            }
            return std::string(input);
        };
    }

    // The name a piece of input i takes, given the rest of the operation's name.
    std::string Target(std::size_t i, const std::string& rest) const {
        if (!placement_.Options().single.empty()) return placement_.Options().single;
        const char* input = inputs_[i].c_str();
        PathBuffer file;
        FilePartOf(input, file);
        PathBuffer stem;
        StripExtension(stem, placement_.Options().folder.empty() ? input : file.c_str());
        if (!placement_.Template()) {
            return (placement_.Options().folder.empty() ? std::string() : placement_.FolderFor(input)) + stem.c_str() +
                   rest;
        }
        PieceFields fields;
        StripExtension(stem, file.c_str());
        fields.stem = stem.c_str();
        fields.extension = options_.extension;
        fields.number = NumberIn(rest);
        return placement_.FolderFor(input) + placement_.Template()->Render(fields);
    }

    // The name a staged piece takes.
    std::string TargetOfStaged(const std::string& staged) const {
        PathBuffer file;
        FilePartOf(staged.c_str(), file);
        const std::string name = file.c_str();
        const std::size_t digits = name.find_first_not_of("0123456789");
        const std::size_t i = std::stoul(name.substr(0, digits));
        return Target(i, name.substr(digits));
    }

    // Progress of the run: what its staging folders hold, of the inputs' bytes.
    std::unique_ptr<Progress> Watch() const {
        std::uint64_t total = 0;
        for (const PathBuffer& input : inputs_) total += QueryFileSize(input.c_str());
        return placement_.Watch(total);
    }

    // Reports the pieces as ReportPieces does, under the names they take.
    void Report(const PieceReport& report) {
        if (!report.unwritable.empty()) {
            Failure failed = report.unwritable.front();
            failed.file = TargetOfStaged(failed.file);
            return output_.Fail({}, failed, FailureWords::Why, "the pieces of this run are removed");
        }
        std::vector<PlannedOutput> planned;
        for (const std::string& piece : report.written) planned.push_back({piece, TargetOfStaged(piece)});
        std::vector<std::string> inputs;
        for (const PathBuffer& input : inputs_) inputs.emplace_back(input.c_str());
        if (!placement_.Place(planned, inputs)) return;
        PieceReport placed = report;
        for (std::size_t i = 0; i < planned.size(); ++i) placed.written[i] = planned[i].target;
        ReportPieces(output_, placed);
        if (numbered_ && !planned.empty()) NoteStale(report.written.back());
    }

    // Before the run: fails on the names known to exist.
    bool CheckFree(const std::vector<std::pair<std::size_t, std::uint64_t>>& known) {
        std::vector<std::string> names;
        for (const auto& [i, number] : known) names.push_back(Target(i, Numbered(number)));
        return placement_.CheckFree(names);
    }

private:
    static std::uint64_t NumberIn(const std::string& rest) {
        if (rest.size() < 2 || rest[0] != '-') return 1;
        const std::size_t end = rest.find_first_not_of("0123456789", 1);
        if (end == 1 || end == std::string::npos || rest[end] != '.') return 1;
        return std::stoull(rest.substr(1, end - 1));
    }

    // The rest of a numbered piece's name: "-0001.mp3".
    std::string Numbered(std::uint64_t number) const {
        char rest[64];
        std::snprintf(rest, sizeof rest, "-%04llu.%s", static_cast<unsigned long long>(number), options_.extension.c_str());
        return rest;
    }

    // With --force: the numbered names past the last staged piece that hold files.
    void NoteStale(const std::string& lastStaged) const {
        PathBuffer file;
        FilePartOf(lastStaged.c_str(), file);
        const std::string name = file.c_str();
        const std::size_t digits = name.find_first_not_of("0123456789");
        const std::size_t i = std::stoul(name.substr(0, digits));
        placement_.NoteStalePieces(NumberIn(name.substr(digits)),
                                   [&](std::uint64_t number) { return Target(i, Numbered(number)); });
    }

    Output& output_;
    const std::vector<PathBuffer>& inputs_;
    const BytePieceOptions& options_;
    Placement placement_;
    std::vector<std::string> bases_;
    bool numbered_ = false;
};

}   // namespace

void RunByteSplit(Output& output, const std::vector<std::string>& files, std::int32_t size,
                  const BytePieceOptions& options) {
    const auto inputs = NamesOf(output, files);
    if (!inputs || !ExtensionFits(output, options.extension) || !SettledForReading(output, files)) return;
    BytePlacement placement(output, *inputs, options);
    if (!placement.Get().Ok() || !CheckTemplate(output, placement.Get(), PieceCount::Many, false, false)) return;
    // Without the sync check every piece's name is known before the run
    // (each input gives ceil(size / cut) pieces, one that cannot be opened
    // uses up one number): those that exist are named before anything is
    // written. With it the names are known at the end, and checked all
    // together before any piece takes its name.
    std::vector<std::pair<std::size_t, std::uint64_t>> known;
    std::uint64_t number = 1;
    for (std::size_t i = 0; i < inputs->size() && !options.sync; ++i) {
        const std::uint64_t bytes = QueryFileSize((*inputs)[i].c_str());
        const std::uint64_t count = (bytes + size - 1) / size;
        for (std::uint64_t k = 0; k < count; ++k) known.emplace_back(i, number + k);
        number += std::max<std::uint64_t>(count, 1);
    }
    if (!placement.CheckFree(known) || !placement.Stage()) return;
    placement.Numbered();
    SplitOptions split{options.extension.c_str(), size, options.sync, placement.Base()};
    const PieceReport report = [&] {
        const auto watch = placement.Watch();
        return SplitFiles(*inputs, split);
    }();
    placement.Report(report);
}

void RunByteExtract(Output& output, const std::string& file, std::int32_t size, std::int32_t start,
                    const BytePieceOptions& options) {
    const auto input = NamesOf(output, {file});
    if (!input || !ExtensionFits(output, options.extension) || !SettledForReading(output, {file})) return;
    BytePlacement placement(output, *input, options);
    if (!placement.Get().Ok() || !CheckTemplate(output, placement.Get(), PieceCount::One, false, false)) return;
    if (!placement.CheckFree({{0, 1}}) || !placement.Stage()) return;
    const ExtractOptions extract{options.extension.c_str(), size, start, options.sync, placement.Base()};
    const PieceReport report = [&] {
        const auto watch = placement.Watch();
        return ExtractPiece(input->front(), std::span<const PathBuffer>(&input->front(), 1), extract);
    }();
    placement.Report(report);
}

void RunByteCut(Output& output, const std::string& file, const std::string& whole, const std::string& from,
                const std::string& to, const BytePieceOptions& options) {
    const auto input = NamesOf(output, {file});
    if (!input || !ExtensionFits(output, options.extension) || !SettledForReading(output, {file})) return;
    // The window program reads each time into 20 bytes.
    for (const std::string* time : {&whole, &from, &to}) {
        if (time->size() >= kTimeFieldSize) return output.Fail(*time, "a time has at most 19 characters");
    }
    BytePlacement placement(output, *input, options);
    if (!placement.Get().Ok() || !CheckTemplate(output, placement.Get(), PieceCount::One, false, false)) return;
    if (!placement.Stage()) return;
    const CutOptions cut{options.extension.c_str(), whole.c_str(), from.c_str(), to.c_str(), options.sync,
                         placement.Base()};
    const auto report = [&] {
        const auto watch = placement.Watch();
        return CutByTime(input->front(), std::span<const PathBuffer>(&input->front(), 1), cut);
    }();
    if (!report) return output.Fail(whole, "the whole time is 0: nothing to cut");
    placement.Report(*report);
}

}   // namespace vorlix::cli
