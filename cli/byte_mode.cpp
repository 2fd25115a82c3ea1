#include "cli/byte_mode.h"

#include <cstdio>

#include "base/path_names.h"

namespace vorlix::cli {

std::optional<PathBuffer> NameOf(Output& output, const std::string& name) {
    PathBuffer path;
    if (!path.Assign(name)) {
        output.Fail(name, "the name is longer than 259 bytes", 0);
        return std::nullopt;
    }
    return path;
}

std::optional<std::vector<PathBuffer>> NamesOf(Output& output, const std::vector<std::string>& names) {
    std::vector<PathBuffer> paths;
    for (const std::string& name : names) {
        const auto path = NameOf(output, name);
        if (!path) return std::nullopt;
        paths.push_back(*path);
    }
    return paths;
}

void ReportPieces(Output& output, const std::string& input, const PieceReport& report) {
    if (!report.complete) {
        for (const std::string& piece : report.written) DeleteFileNamed(piece.c_str());
        return output.Fail(input, "a piece could not be written whole; the pieces of this run are removed", 0);
    }
    for (const std::string& skipped : report.skipped) {
        std::fprintf(stderr, "vorlix-cli: %s: not written, it is one of the input files\n", skipped.c_str());
    }
    if (output.json) {
        nlohmann::json written = nlohmann::json::array();
        nlohmann::json skipped = nlohmann::json::array();
        for (const std::string& piece : report.written) written.push_back(JsonText(piece));
        for (const std::string& piece : report.skipped) skipped.push_back(JsonText(piece));
        return output.Json({{"pieces", written}, {"skipped", skipped}});
    }
    for (const std::string& piece : report.written) output.Text(piece + "\n");
}

}   // namespace vorlix::cli
