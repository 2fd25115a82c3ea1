/*
 * Carries out the byte-based split, extract and cut. Each run turns the user's names into path
 * buffers, checks the extension, calls one stream operation and hands its report to ReportPieces.
 * A check that fails ends the run before the stream operation starts, so no piece is written for a
 * refused extension or an overlong time.
 */
#include "cli/byte_pieces.h"

#include <span>

#include "cli/byte_mode.h"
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

}   // namespace

void RunByteSplit(Output& output, const std::vector<std::string>& files, std::int32_t size,
                  const BytePieceOptions& options) {
    const auto inputs = NamesOf(output, files);
    if (!inputs || !ExtensionFits(output, options.extension)) return;
    const PieceReport report = SplitFiles(*inputs, SplitOptions{options.extension.c_str(), size, options.sync});
    ReportPieces(output, report);
}

void RunByteExtract(Output& output, const std::string& file, std::int32_t size, std::int32_t start,
                    const BytePieceOptions& options) {
    const auto input = NameOf(output, file);
    if (!input || !ExtensionFits(output, options.extension)) return;
    const ExtractOptions extract{options.extension.c_str(), size, start, options.sync};
    // The one input is viewed as a span of length one without a copy, so `input` has to stay alive
    // until the call returns.
    ReportPieces(output, ExtractPiece(*input, std::span<const PathBuffer>(&*input, 1), extract));
}

void RunByteCut(Output& output, const std::string& file, const std::string& whole, const std::string& from,
                const std::string& to, const BytePieceOptions& options) {
    const auto input = NameOf(output, file);
    if (!input || !ExtensionFits(output, options.extension)) return;
    // The window program reads each time into 20 bytes.
    for (const std::string* time : {&whole, &from, &to}) {
        // The comparison is >= because the terminating zero takes one of the 20 bytes: 19
        // characters pass, 20 are refused.
        if (time->size() >= kTimeFieldSize) return output.Fail(*time, "a time has at most 19 characters");
    }
    const CutOptions cut{options.extension.c_str(), whole.c_str(), from.c_str(), to.c_str(), options.sync};
    const auto report = CutByTime(*input, std::span<const PathBuffer>(&*input, 1), cut);
    if (!report) return output.Fail(whole, "the whole time is 0: nothing to cut");
    ReportPieces(output, *report);
}

}   // namespace vorlix::cli
