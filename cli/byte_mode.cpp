#include "cli/byte_mode.h"

#include "base/path_names.h"

namespace vorlix::cli {

std::optional<PathBuffer> NameOf(Output& output, const std::string& name) {
    PathBuffer path;
    if (!path.Assign(name)) {
        output.Fail(name, "the name is " + LongerThanNameLimit());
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

void ReportPieces(Output& output, const PieceReport& report) {
    if (!report.unwritable.empty()) {
        for (const std::string& piece : report.written) DeleteFileNamed(piece.c_str());
        return output.Fail({}, report.unwritable.front(), FailureWords::Why, "the pieces of this run are removed");
    }
    for (const std::string& skipped : report.skipped) {
        Output::Note(skipped, "not written, it is one of the input files");
    }
    // Every input that could not be opened or read is named; the pieces made
    // before a failed read are whole and stay. With --json all of it is one document.
    for (const Failure& unreadable : report.unreadable) output.Fail({}, unreadable, FailureWords::Why);
    if (output.json) {
        nlohmann::json written = nlohmann::json::array();
        nlohmann::json skipped = nlohmann::json::array();
        nlohmann::json unreadable = nlohmann::json::array();
        for (const std::string& piece : report.written) written.push_back(JsonText(piece));
        for (const std::string& piece : report.skipped) skipped.push_back(JsonText(piece));
        for (const Failure& file : report.unreadable) {
            nlohmann::json entry{{"file", JsonText(file.file)}, {"reason", FailureWording(file, FailureWords::Why)}};
            if (file.offset) entry["offset"] = *file.offset;
            unreadable.push_back(std::move(entry));
        }
        return output.Json(
            {{"pieces", written}, {"skipped", skipped}, {"unreadable", unreadable}, {"bytes", report.bytesRead}});
    }
    for (const std::string& piece : report.written) output.Text(piece + "\n");
}

}   // namespace vorlix::cli
