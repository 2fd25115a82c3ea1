// header, dump and compare: the window program's inspection of a file.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/file_guard.h"
#include "cli/file_runner.h"
#include "cli/standard_input.h"
#include "stream/compare_dump.h"
#include "stream/frame_header.h"

namespace vorlix::cli {
namespace {

// One file's header, for the runner of many files.
FileReport Header(const std::string& file) {
    // The report carries success and failure alike, so every path returns it and nothing is
    // printed from here.
    FileReport report;
    // An empty path ends the work with the report as SettledPath left it. From here on path is the
    // name that is opened, while file, the name as the user gave it, is the one shown in messages
    // and JSON.
    const std::string path = SettledPath(file, report);
    if (path.empty()) return report;
    const FrameHeaderRead read = ReadFirstFrameHeader(path.c_str());
    if (read.error) {
        report.Fail(StepFailed(file, FailureStep::Read, read.error), FailureWords::Why);
        return report;
    }
    // A missing view means an empty file only because a read error has been ruled out just before;
    // with the two tests swapped, a failed read could be told as an empty file.
    if (!read.view) {
        report.Refuse("is empty");
        return report;
    }
    const auto& view = read.view;
    // Text and JSON are both filled, since this function has no Output to ask which of them is
    // wanted.
    report.text = FormatFrameHeader(*view) + "\n";
    const FrameHeaderFields& f = view->fields;
    // Four pairs of hexadecimal digits, three spaces and the closing null take 12 of the 16 bytes,
    // as in "ff fb 90 64".
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02x %02x %02x %02x", view->bytes[0], view->bytes[1], view->bytes[2],
                  view->bytes[3]);
    report.json = {{"file", JsonText(file)},
                   {"offset", view->position},
                   {"bytes", bytes},
                   {"usable", view->usable},
                   {"version", f.version},
                   {"layer", f.layer},
                   {"error", f.error},
                   {"br_index", f.br_index},
                   {"fr_index", f.fr_index},
                   {"padding", f.padding},
                   {"ext", f.ext},
                   {"mode", f.mode},
                   {"mode_ext", f.mode_ext},
                   {"copyright", f.copyright},
                   {"original", f.original},
                   {"emphasis", f.emphasis}};
    return report;
}

// Two checks come before the read: ReadablePath gives the name to open or a failure text, and
// SettleForReading gives a refusal text, where empty means go on. Either one ends the command
// before a byte is dumped.
void Dump(Output& output, const std::string& file) {
    std::string failure;
    const std::string path = ReadablePath(file, failure);
    if (path.empty()) return output.Fail(file, failure);
    if (const std::string refusal = SettleForReading(file); !refusal.empty()) return output.Fail(file, refusal);
    const HeadDump dump = HeadDumpText(path.c_str());
    if (dump.error) return output.Fail(file, dump.error.Reason());
    if (!dump.text) return output.Fail(file, "is empty");
    const auto& text = dump.text;
    // JSON takes the dump as it is; the line end below is added for plain text only.
    if (output.json) return output.Json({{"file", JsonText(file)}, {"dump", *text}});
    // A dump that already ends in CR LF gets no second line end, which would show as a blank line.
    output.Text(*text + (text->ends_with("\r\n") ? "" : "\n"));
}

// Filled while the command line is parsed and read only when the callback runs.
struct CompareArguments {
    std::string first;
    std::string second;
};

// As cmp: exit 0 when the files are the same, 1 when they differ, 2 when one
// cannot be opened or read (then nothing is said about the files).
void Compare(Output& output, const CompareArguments& arguments) {
    // Set ahead of the first check, so that it already holds when SettledForReading meets a file
    // it has to refuse.
    output.trouble = ExitCode::Usage;
    if (!SettledForReading(output, {arguments.first, arguments.second})) {
        output.status = ExitCode::Usage;   // cmp's status for trouble
        return;
    }
    const Comparison result = CompareFiles(arguments.first.c_str(), arguments.second.c_str());
    if (result.outcome != CompareOutcome::Compared) {
        // The file name is left empty because either of the two may be the one that failed. The
        // status is assigned after Fail, so that it stands whatever Fail itself sets.
        output.Fail({}, result.failure, FailureWords::Why);
        output.status = ExitCode::Usage;   // cmp's status for trouble
        return;
    }
    if (output.json) {
        output.Json({{"same", result.same}, {"count", result.count}});
    } else {
        // The longer form needs at most 46 characters, 20 of them for the widest 64-bit number, so
        // the line is not cut.
        char line[96];
        // The one count is worded in two ways: with a count of 2, equal files read "same, 2 bytes"
        // and others "differ after 2 equal bytes". Both formats must go on taking exactly one
        // 64-bit argument.
        std::snprintf(line, sizeof line,
                      result.same ? "same, %" PRId64 " bytes\n" : "differ after %" PRId64 " equal bytes\n",
                      result.count);
        output.Text(line);
    }
    // A difference is a result, not a trouble: it is printed first and then changes only the exit
    // status. Equal files leave the status untouched.
    if (!result.same) output.status = ExitCode::Failed;
}

}   // namespace

void AddHeaderCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("header", "Show the first frame header, field by field");
    // Parsing happens after this function has returned, so the callback shares ownership of the
    // set the options write into. The output is held by reference and must outlive the program's
    // parse.
    auto set = std::make_shared<FileSet>();
    AddFileSetOptions(*command, *set, "The MP3 files");
    command->footer(R"(The first four bytes that begin with a frame sync (FF, then a byte above
E0), decoded field by field as the window program shows them. A FILE -
reads standard input. Several
files, or -r DIR, are shown in input order ({"files": [...]} with --json).

Examples:
  vorlix-cli header song.mp3
  vorlix-cli header -r music
  vorlix-cli --json header song.mp3)");
    command->callback([set, &output] { RunFiles(output, *set, Header); });
}

void AddDumpCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("dump", "Show the first 256 bytes in hexadecimal");
    auto file = std::make_shared<std::string>();
    command->add_option("file", *file, "The file")->required();
    command->footer(R"(A FILE - reads standard input.

Examples:
  vorlix-cli dump song.mp3
  vorlix-cli --json dump song.mp3)");
    // One file only, so Dump writes to the output itself and needs no runner or report.
    command->callback([file, &output] { Dump(output, *file); });
}

void AddCompareCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("compare", "Compare two files byte by byte (exit 1 when they differ, 2 when one cannot be read)");
    auto arguments = std::make_shared<CompareArguments>();
    command->add_option("first", arguments->first, "The first file")->required();
    command->add_option("second", arguments->second, "The second file")->required();
    command->footer(R"(As cmp: exit status 0 when the files are the same, 1 when they differ,
2 when one cannot be opened or read.

Examples:
  vorlix-cli compare song.mp3 copy.mp3
  vorlix-cli --json compare song.mp3 copy.mp3)");
    // The options write into the members of this shared object, so the callback must hold the same
    // object and not a copy of its contents.
    command->callback([arguments, &output] { Compare(output, *arguments); });
}

}   // namespace vorlix::cli
