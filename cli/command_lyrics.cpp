// lyrics: show the Lyrics3 tag of a file, set one field, or remove the tags,
// keeping the file as it was under "<name>-old.<ext>" as the window program does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "cli/byte_mode.h"
#include "cli/commands.h"
#include "cli/file_runner.h"
#include "cli/file_guard.h"
#include "cli/tag_text.h"
#include "cli/tag_v2.h"
#include "format/id3.h"
#include "format/lyrics3.h"
#include "frames/file_io.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"
#include "lyrics3/lyrics_file.h"

namespace vorlix::cli {
namespace {

// The most the window program's lyrics box gives to a write.
constexpr std::size_t kMaxText = 999998;

struct LyricsArguments {
    FileSet files;
    std::string file;   // the one file of a write, or of a show of one
    std::vector<std::string> set;       // ID and text
    std::vector<std::string> setFile;   // ID and the file that holds the text
    bool remove = false;
    bool toUslt = false;
    bool dryRun = false;
    std::string v2Version = "2.4";
    TagEncoding encoding = TagEncoding::Cp932;
};

// Why a rewrite or removal did nothing or did not end as asked, with the system's cause.
std::string OutcomeText(const LyricsFileResult& result, const PathBuffer& backup) {
    const std::string reason = result.Cause() ? result.Cause().Reason() : "failed";
    switch (result.outcome) {
    case LyricsFileOutcome::Done:
        return "done";
    case LyricsFileOutcome::NameRefused:
        return "a file name without an extension, or with one of 8 characters or more, cannot have a backup";
    case LyricsFileOutcome::TooLarge:
        return "the tag would be too large; nothing is written";
    case LyricsFileOutcome::Missing:
        return reason;
    case LyricsFileOutcome::MissingWithBackup:
        return reason + "; its backup " + backup.c_str() + " holds the file as it was, and is left as it is";
    case LyricsFileOutcome::Link:
    case LyricsFileOutcome::NotAFile:
        return reason + "; only a regular file is rewritten, nothing was changed";
    case LyricsFileOutcome::Unreadable:
        return "cannot be read: " + reason + "; the file is as it was";
    case LyricsFileOutcome::BackupFailed:
        return "the backup cannot be made: " + reason + "; the file is as it was";
    case LyricsFileOutcome::WriteFailed:
        return "the new file could not be written: " + reason + "; the file is as it was";
    case LyricsFileOutcome::Restored:
        return "the new file could not take the name: " + reason + "; the file was put back as it was";
    case LyricsFileOutcome::KeptInBackup:
        return "the new file could not take the name: " + reason + "; the file as it was is " + backup.c_str();
    case LyricsFileOutcome::Changed:
        return "another program replaced or changed the file since it was read; nothing was renamed";
    case LyricsFileOutcome::Unfinished:
        return "a rename failed, and so did the one back: " + reason +
               "; the next run on the file finishes or undoes the renames";
    }
    return reason;
}

// Where the tag lies, found by the rule the lyrics reader reads it by; null
// when there is none (or the file can no longer be read).
nlohmann::json TagPlaceJson(const char* path, const Lyrics3Tag& tag) {
    if (tag.version == format::Lyrics3Version::None) return nullptr;
    InputFile input(path);
    const std::uint64_t base = tag.hasId3v1 ? format::kId3v1Size : 0;
    if (!input.IsOpen() || input.Size() < base) return nullptr;
    const format::Lyrics3Search search =
        format::FindLyrics3(input, 0, input.Size() - base, tag.hasId3v1, format::Lyrics3Rule::Reader);
    if (!search.place) return nullptr;
    return {{"offset", search.place->offset}, {"size", search.place->size}};
}

// file: as the user gave it; path: the name it was read by.
FileReport ShowReport(const std::string& file, const char* path, const Lyrics3Tag& tag, TagEncoding encoding) {
    FileReport report;
    nlohmann::json fields = nlohmann::json::array();
    for (std::uint32_t i = 0; i < tag.count; ++i) {
        const Lyrics3Field& field = tag.Slot(i);
        nlohmann::json entry{{"id", ShowStored(field.id, encoding).utf8}};
        nlohmann::json raw = nlohmann::json::object();
        AddJsonText(entry, raw, "data", std::string_view(field.data.get(), field.size), encoding);
        if (!raw.empty()) entry["raw"] = raw["data"];
        fields.push_back(entry);
    }
    report.json = {{"file", JsonText(file)},
                   {"version", static_cast<int>(tag.version)},
                   {"id3v1", tag.hasId3v1},
                   {"tag", TagPlaceJson(path, tag)},
                   {"fields", fields}};
    if (tag.version == format::Lyrics3Version::None) {
        report.text = file + ": no Lyrics3 tag\n";
        return report;
    }
    for (std::uint32_t i = 0; i < tag.count; ++i) {
        const Lyrics3Field& field = tag.Slot(i);
        if (field.size == 0) continue;
        const std::string data = ShowStored(std::string_view(field.data.get(), field.size), encoding).utf8;
        report.text += ShowStored(field.id, encoding).utf8 + "  " + data + "\n";
    }
    return report;
}

void Show(Output& output, const std::string& file, const char* path, const Lyrics3Tag& tag, TagEncoding encoding) {
    const FileReport report = ShowReport(file, path, tag, encoding);
    if (output.json) return output.Json(report.json);
    output.Text(report.text);
}

// One file's tag, for the runner of many files: read as a single show reads it.
FileReport ShowFile(const std::string& file, TagEncoding encoding, FolderLooks& looks) {
    FileReport report;
    const RewriteGuard guard(file.c_str(), looks);
    report.Refuse(GuardRefusal(guard, false));
    if (report.Failed()) return report;
    Lyrics3Tag tag;
    if (const FileError error = ReadLyricsTags(file.c_str(), tag)) {
        report.Fail(StepFailed(file, FailureStep::Read, error));
        return report;
    }
    return ShowReport(file, file.c_str(), tag, encoding);
}

// The whole text file, at most one byte more than a write takes (so that a
// longer one is cut, as the window program's box cuts it); a failed read is
// refused, never written as a shorter text.
std::optional<std::string> ReadText(Output& output, const std::string& path) {
    ByteStream in(path.c_str(), StreamMode::ReadBinary);
    std::string text(kMaxText + 1, '\0');
    const std::size_t got = in.ReadBlock(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (in.IoError()) {
        output.Fail(path, StepFailed(path, FailureStep::Read, in.IoError()));
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

void Lyrics(Output& output, const LyricsArguments& a) {
    if (a.file == "-") {
        return output.Usage("lyrics: - (standard input) is not read; give a file (a write keeps its backup beside it)");
    }
    const auto file = NameOf(output, a.file);
    if (!file) return;
    PathBuffer backup;
    MakeBackupName(file->c_str(), backup);
    // A rewrite is refused before the file is read, so that a missing file
    // whose backup is there is named as such.
    const bool rewrite = a.remove || a.set.size() == 2 || a.setFile.size() == 2;
    // Held from the first read to the last rename: a second writer waits or
    // fails, and the renames are refused if another program changed the file.
    const RewriteGuard guard(file->c_str());
    if (GuardRefuses(output, a.file, guard, rewrite)) return;
    if (rewrite && guard.FinishedRewrite()) {
        // A rewrite now would put the finished one in the backup's place,
        // and the file as it was would be gone.
        return output.Fail(a.file, std::string("an interrupted rewrite of an earlier run was finished; the file as "
                                               "it was is ") +
                                       backup.c_str() + "; nothing more was done, run the command again for this one");
    }
    if (rewrite) {
        const LyricsFileResult check = CheckRewrite(*file, backup);
        if (check.outcome != LyricsFileOutcome::Done) return output.Fail(a.file, OutcomeText(check, backup));
    }
    Lyrics3Tag tag;
    // Appended after a rewritten Lyrics3 tag when the file ends in one.
    Id3v1Tag id3v1;
    if (const FileError error = ReadLyricsTags(file->c_str(), tag, &id3v1)) {
        return output.Fail(a.file, StepFailed(a.file, FailureStep::Read, error));
    }

    if (a.remove) {
        const LyricsFileResult result = RemoveLyricsTags(*file, backup, tag, {}, guard.Snapshot());
        if (result.outcome != LyricsFileOutcome::Done) return output.Fail(a.file, OutcomeText(result, backup));
        if (output.json) return output.Json({{"file", JsonText(a.file)}, {"backup", JsonText(backup.c_str())}});
        return output.Text(a.file + ": tags removed, the file as it was is " + backup.c_str() + "\n");
    }
    std::optional<std::string> id;
    std::optional<std::string> text;
    if (a.set.size() == 2) {
        id = a.set[0];
        text = a.set[1];
    } else if (a.setFile.size() == 2) {
        id = a.setFile[0];
        text = ReadText(output, a.setFile[1]);
        if (!text) return;
    }
    if (!id) return Show(output, a.file, file->c_str(), tag, a.encoding);
    if (id->empty() || text->empty()) return output.Fail(a.file, "an empty ID or text writes nothing");
    // The text in the tag's encoding, cut between two characters to what the
    // lyrics box gives a write and the field holds.
    const std::string whole = a.set.empty() ? StoreUtf8(*text, a.encoding, SIZE_MAX, "--set-file").bytes
                                            : StoreArgument(*text, a.encoding, SIZE_MAX, "--set").bytes;
    const auto length = static_cast<std::uint32_t>(std::min(whole.size(), kMaxText));
    const StoredText stored = CutStored(whole, a.encoding, tag.StoredLength(id->c_str(), length));
    ReportCut(a.file, "field " + *id, stored, a.encoding);
    const LyricsWriteResult result = WriteLyricsField(*file, backup, tag, id3v1, id->c_str(), stored.bytes.c_str(),
                                                      static_cast<std::uint32_t>(stored.bytes.size()), {},
                                                      guard.Snapshot());
    if (result.outcome != LyricsFileOutcome::Done) return output.Fail(a.file, OutcomeText(result, backup));
    // What is shown is what the file now holds; a file that cannot be read
    // back is not shown as one without a tag.
    if (const FileError error = tag.Merge(ReadLyrics3Tag(file->c_str())).Cause()) {
        return output.Fail(a.file, "written, but it cannot be read back: " + error.Reason());
    }
    Show(output, a.file, file->c_str(), tag, a.encoding);
}

}   // namespace

void AddLyricsCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand(
        "lyrics", "Show the Lyrics3 tag, set one field, or remove the tags (the file is kept as <name>-old.<ext>)");
    auto a = std::make_shared<LyricsArguments>();
    AddFileSetOptions(*command, a->files, "The MP3 files (one for a write)");
    // Two values each, and no more: the files that follow are the command's.
    auto* set = command->add_option("--set", a->set, "Set field ID (LYR, EAR, ...) to TEXT")
                    ->expected(2)
                    ->allow_extra_args(false);
    auto* setFile = command->add_option("--set-file", a->setFile, "Set field ID to the text of FILE (UTF-8, as --set)")
                        ->expected(2)
                        ->allow_extra_args(false);
    auto* remove = command->add_flag("--remove", a->remove, "Remove the Lyrics3 and ID3v1 tags");
    auto* toUslt = command->add_flag("--to-uslt", a->toUslt,
                                     "Copy the Lyrics3 lyrics into the ID3v2 tag's USLT frame (language \"und\", "
                                     "no description), which today's players show");
    auto* v2Version = command->add_option("--v2-version", a->v2Version,
                                          "With --to-uslt: the version of a new ID3v2 tag, 2.4 (default) or 2.3")
                          ->check(CLI::IsMember({"2.3", "2.4"}));
    auto* dryRun = command->add_flag("--dry-run", a->dryRun, "With --to-uslt: write nothing, say what would change");
    set->excludes(setFile)->excludes(remove)->excludes(toUslt);
    setFile->excludes(remove)->excludes(toUslt);
    remove->excludes(toUslt);
    v2Version->needs(toUslt);
    dryRun->needs(toUslt);
    AddTagEncodingOption(*command, a->encoding);
    command->footer(R"(The text of --set, and of the file --set-file names, is UTF-8; it is stored
in code page 932, as the window program writes and reads it on a Japanese
system (--tag-encoding latin1 or utf8 for files tagged otherwise), and
shown in UTF-8. A character the encoding has no form for is refused (exit
status 2) and nothing is written. A text longer than the field holds (or
than the window program's 999998 bytes) is cut between two characters, and
standard error says so. Before a rewrite the file is kept as
<name>-old.<ext> next to it. Several files, or -r DIR, are shown in input
order ({"files": [...]} with --json); a write takes one file.
--to-uslt copies each file's Lyrics3 lyrics (LYR, or the version 1 tag's
text) into a USLT frame of its ID3v2 tag, lines ended by LF, every other
frame as it was; a file without a tag gets a 2.4 one (--v2-version 2.3).
It works on every FILE and -r DIR; the Lyrics3 tag stays.

Examples:
  vorlix-cli lyrics song.mp3
  vorlix-cli lyrics -r music
  vorlix-cli lyrics song.mp3 --set EAR "Someone"
  vorlix-cli lyrics song.mp3 --set-file LYR words.txt
  vorlix-cli lyrics song.mp3 --remove
  vorlix-cli lyrics --to-uslt -r music)");
    command->callback([a, &output] {
        const bool rewrite = a->remove || a->set.size() == 2 || a->setFile.size() == 2;
        if (a->toUslt) {
            for (const std::string& file : a->files.files) {
                if (file == "-") return output.Usage("- (standard input) has no file to write the tag to; give a file");
            }
            Id3v2SetOptions options;
            options.dryRun = a->dryRun;
            options.newVersion = a->v2Version == "2.3" ? 3 : 4;
            options.lyricsFromLyrics3 = a->encoding;
            const RunSummary summary =
                RunFiles(output, a->files, [&options](const std::string& file) { return SetId3v2Fields(file, options); });
            return output.Text(SummaryText(summary, {"changed"}) + "\n");
        }
        if (a->files.files.size() == 1 && a->files.folders.empty()) {
            a->file = a->files.files.front();
            return Lyrics(output, *a);
        }
        if (rewrite) return output.Usage("a write or --remove takes exactly one FILE: the fields of a library differ");
        for (const std::string& file : a->files.files) {
            if (file == "-") return output.Usage("lyrics: - (standard input) is not read; give a file");
        }
        FolderLooks looks;
        RunFiles(output, a->files, [encoding = a->encoding, &looks](const std::string& file) { return ShowFile(file, encoding, looks); });
    });
}

}   // namespace vorlix::cli
