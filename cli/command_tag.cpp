// tag: show a file's ID3v1 and ID3v2 tags, of one file or of a library; set
// the ID3v1 fields as the window program's tag editor does (a genre by its
// number or by a name of the genre file).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/cp932_text.h"
#include "cli/commands.h"
#include "cli/file_guard.h"
#include "cli/file_runner.h"
#include "cli/standard_input.h"
#include "cli/id3v2_file.h"
#include "cli/program_folder.h"
#include "cli/tag_fix.h"
#include "cli/tag_text.h"
#include "cli/tag_v2.h"
#include "id3/genre_table.h"
#include "id3/id3v1_tag.h"

namespace vorlix::cli {
namespace {

struct TagArguments {
    FileSet set;
    LegacyAssumption assume = LegacyAssumption::Auto;
    bool fixEncoding = false;
    bool dryRun = false;
    std::optional<std::string> title, artist, album, year, comment, genre, genres, track;
    bool v2 = false;
    std::string v2Version = "2.4";
    TagEncoding encoding = TagEncoding::Cp932;
};

std::string Field(const char* text, std::size_t width) { return std::string(text, strnlen(text, width)); }

// Genre names are the genre file's, in the window program's code page.
std::string GenreNameText(const GenreTable& genres, int number) { return Cp932ToUtf8(genres.Entry(number)).utf8; }

// One frame of an ID3v2 tag for the JSON document.
nlohmann::json FrameJson(const format::Id3v2FrameRead& frame, const FrameTexts& texts) {
    using K = format::Id3v2FrameKind;
    nlohmann::json json{{"id", frame.id}};
    if (!frame.readable || frame.kind == K::Other) {
        json["bytes"] = frame.storedSize - (frame.id.size() == 3 ? 6 : 10);
        if (frame.encrypted) json["encrypted"] = true;
        if (!frame.readable && !frame.encrypted) json["readable"] = false;
        return json;
    }
    const auto text = [](const Id3v2Shown& shown) { return shown.utf8; };
    if (frame.kind == K::Picture) {
        json["mime"] = JsonText(format::DecodeId3v2Text({format::Id3v2Encoding::Latin1, frame.mime}).utf8);
        json["picture_type"] = frame.pictureType;
        json["description"] = text(texts.description);
        json["bytes"] = frame.body.size() + frame.unread - frame.pictureOffset;
        return json;
    }
    if (frame.kind == K::Comment || frame.kind == K::Lyrics) {
        json["language"] = JsonText(format::DecodeId3v2Text({format::Id3v2Encoding::Latin1, frame.language}).utf8);
    }
    if (frame.kind != K::Text) json["description"] = text(texts.description);
    std::string joined;
    nlohmann::json values = nlohmann::json::array();
    for (const Id3v2Shown& value : texts.values) {
        joined += (joined.empty() ? "" : " / ") + value.utf8;
        values.push_back(value.utf8);
    }
    json["text"] = joined;
    if (texts.values.size() > 1) json["values"] = values;
    json["stored"] = format::Id3v2EncodingName(frame.values.empty() ? format::Id3v2Encoding::Latin1 : frame.values[0].encoding);
    // The reading of the frame: that of its first text that is no plain ASCII.
    const char* readAs = texts.values.empty() ? "ascii" : texts.values[0].readAs;
    for (const Id3v2Shown& value : texts.values) {
        if (std::strcmp(value.readAs, "ascii") != 0) {
            readAs = value.readAs;
            break;
        }
    }
    json["read_as"] = readAs;
    return json;
}

nlohmann::json Id3v2Json(const Id3v2Place& place, const std::vector<FrameTexts>& texts) {
    const format::Id3v2TagRead& tag = place.tag;
    nlohmann::json frames = nlohmann::json::array();
    for (std::size_t i = 0; i < tag.frames.size(); ++i) frames.push_back(FrameJson(tag.frames[i], texts[i]));
    nlohmann::json json{{"version", "2." + std::to_string(tag.version)}, {"size", place.size}, {"frames", frames}};
    if (place.appended) json["appended"] = true;
    if (!tag.faults.empty()) json["faults"] = tag.faults;
    return json;
}

// A text as the text output shows it, marked when it is read otherwise than declared.
std::string ShownLine(const Id3v2Shown& shown) {
    if (shown.misdeclared) return shown.utf8 + "  (read as " + shown.readAs + ", declared Latin-1)";
    if (shown.undecided) return shown.utf8 + "  (Latin-1 as declared; could be code page 932)";
    return shown.utf8;
}

std::string Id3v2Text(const Id3v2Place& place, const std::vector<FrameTexts>& texts) {
    using K = format::Id3v2FrameKind;
    const format::Id3v2TagRead& tag = place.tag;
    std::string text = "ID3v2." + std::to_string(tag.version) + ", " + std::to_string(place.size) + " bytes" +
                       (place.appended ? ", at the end" : "") + "\n";
    for (std::size_t i = 0; i < tag.frames.size(); ++i) {
        const format::Id3v2FrameRead& frame = tag.frames[i];
        std::string line = frame.id + std::string(frame.id.size() < 8 ? 9 - frame.id.size() : 1, ' ');
        const std::size_t header = frame.id.size() == 3 ? 6 : 10;
        if (frame.encrypted) {
            line += "encrypted, " + std::to_string(frame.storedSize - header) + " bytes";
        } else if (!frame.readable || frame.kind == K::Other) {
            line += std::to_string(frame.storedSize - header) + " bytes";
        } else if (frame.kind == K::Picture) {
            line += "picture, " + frame.mime + ", " + format::Id3v2PictureTypeName(frame.pictureType) + ", " +
                    std::to_string(frame.body.size() + frame.unread - frame.pictureOffset) + " bytes";
            if (!texts[i].description.utf8.empty()) line += ", \"" + ShownLine(texts[i].description) + "\"";
        } else {
            if (frame.kind != K::Text) {
                if (!frame.language.empty()) line += "[" + frame.language + "] ";
                if (!texts[i].description.utf8.empty()) line += ShownLine(texts[i].description) + ": ";
            }
            std::string values;
            for (const Id3v2Shown& value : texts[i].values) values += (values.empty() ? "" : " / ") + ShownLine(value);
            line += values;
        }
        text += line + "\n";
    }
    for (const std::string& fault : tag.faults) text += "fault    " + fault + "\n";
    return text;
}

// What tag shows of one file: the ID3v1 fields, then each ID3v2 tag.
// cut: the fields that a write just cut, for the JSON document.
// path: the name the file is read by (standard input's spool for "-").
FileReport Show(const std::string& file, const Id3v1Tag& tag, bool present, const GenreTable& genres,
                const TagArguments& a, const std::vector<std::string>& cut = {}, const std::string& path = {}) {
    FileReport report;
    const Id3v2FileRead v2 = ReadId3v2File(path.empty() ? file : path, Id3v2Bytes::Texts);
    if (v2.failure) {
        report.Fail(*v2.failure);
        return report;
    }
    const TagEncoding encoding = a.encoding;
    const std::string genreName = GenreNameText(genres, tag.genre[0]);
    const std::pair<const char*, std::string> texts[] = {
        {"title", Field(tag.title, 30)}, {"artist", Field(tag.artist, 30)},   {"album", Field(tag.album, 30)},
        {"year", Field(tag.year, 4)},    {"comment", Field(tag.comment, 30)},
    };
    std::vector<std::vector<FrameTexts>> v2Texts;
    for (const Id3v2Place& place : v2.tags) v2Texts.push_back(ReadTagTexts(place.tag, a.assume));
    nlohmann::json document{{"file", JsonText(file)}, {"present", present}};
    std::string text;
    if (present) {
        nlohmann::json raw = nlohmann::json::object();
        for (const auto& [name, bytes] : texts) AddJsonText(document, raw, name, bytes, encoding);
        document["track"] = tag.track;
        document["genre"] = tag.genre[0];
        document["genre_name"] = genreName;
        if (!raw.empty()) document["raw"] = raw;
        if (!cut.empty()) document["cut"] = cut;
        for (const auto& [name, bytes] : texts) {
            text += std::string(name) + std::string(9 - std::strlen(name), ' ') + ShowStored(bytes, encoding).utf8 + "\n";
        }
        text += "track    " + std::to_string(tag.track) + "\ngenre    " + std::to_string(tag.genre[0]);
        if (!genreName.empty()) text += " " + genreName;
        text += "\n";
    } else {
        text += file + ": no ID3v1 tag\n";
    }
    // The first tag is "id3v2"; a file with a tag at the start and one
    // appended at the end gives the second as "id3v2_appended".
    document["id3v2"] = nullptr;
    for (std::size_t t = 0; t < v2.tags.size() && t < 2; ++t) {
        document[t == 0 ? "id3v2" : "id3v2_appended"] = Id3v2Json(v2.tags[t], v2Texts[t]);
    }
    for (std::size_t t = 0; t < v2.tags.size(); ++t) text += Id3v2Text(v2.tags[t], v2Texts[t]);
    if (v2.tags.empty()) text += "no ID3v2 tag\n";
    report.json = std::move(document);
    report.text = a.set.files.size() + a.set.folders.size() > 1 || !a.set.folders.empty() ? "== " + file + "\n" + text : text;
    return report;
}

// A number 0-255 as it is, else the first genre of the table whose name begins with the text.
std::optional<int> GenreNumber(const std::string& text, const GenreTable& genres) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0') {
        if (number >= 0 && number <= 255) return static_cast<int>(number);
        return std::nullopt;
    }
    // The names are in code page 932; a text with a character outside it matches none.
    const Cp932Encoding name = Utf8ToCp932(JsonText(text));
    if (!name.Ok() || name.bytes.empty()) return std::nullopt;
    // The table gives kNoMatch also when nothing matched: a match is a name that begins with the text.
    const int found = genres.FindByName(name.bytes.c_str());
    const bool matched = std::strncmp(genres.Entry(found), name.bytes.c_str(), name.bytes.size()) == 0;
    return matched ? std::optional(found) : std::nullopt;
}

// A field's new bytes: the argument's, or the held ones, in either case cut
// to the field between two characters; a cut is said on standard error.
struct NewField {
    const char* option;
    const std::optional<std::string>& given;
    const char* held;
    std::size_t heldWidth;
    std::size_t width;
};

std::string FieldBytes(const std::string& file, const NewField& field, TagEncoding encoding,
                       std::vector<std::string>& cut) {
    const StoredText stored = field.given ? StoreArgument(*field.given, encoding, field.width, field.option)
                                          : CutStored(Field(field.held, field.heldWidth), encoding, field.width);
    if (stored.cut) {
        ReportCut(file, field.option, stored, encoding);
        cut.push_back(field.option + 2);
    }
    return stored.bytes;
}

std::string GenreMiss(const GenreFile& genreFile) {
    if (genreFile.path.empty()) {
        return "no such genre: " + genreFile.MissingText() + "; a genre number 0-255 works without it";
    }
    return "no such genre in " + genreFile.path + " (a number 0-255, or the beginning of a name there)";
}

// The report of one file as the runner prints it: the ID3v1 tag and the ID3v2 tags.
FileReport ShowFile(const std::string& file, const GenreTable& genres, const TagArguments& a, FolderLooks& looks) {
    FileReport failed;
    std::string refusal;
    const std::string path = ReadablePath(file, refusal);
    // What a killed writer left half done is undone before the tags are
    // read, and the lock held while they are.
    std::optional<RewriteGuard> guard;
    if (!path.empty() && file != "-") refusal = GuardRefusal(guard.emplace(file.c_str(), looks), false);
    failed.Refuse(refusal);
    if (path.empty() || failed.Failed()) return failed;
    const Id3v1Read read = ReadId3v1Tag(path.c_str());
    if (read.failure) {
        failed.Fail(*read.failure, FailureWords::Why);
        return failed;
    }
    return Show(file, read.tag, read.found, genres, a, {}, file == "-" ? path : std::string());
}

void Print(Output& output, const std::string& file, FileReport report) {
    if (report.Failed()) {
        FailReport(output, file, report);
        return;
    }
    output.Text(report.text);
    output.Json(report.json);
}

void SetFields(Output& output, const TagArguments& a, const GenreFile& genreFile, const GenreTable& genres);
void SetV2Fields(Output& output, const TagArguments& a, const GenreFile& genreFile, const GenreTable& genres);

void Tag(Output& output, const TagArguments& a) {
    const bool setting = a.title || a.artist || a.album || a.year || a.comment || a.genre || a.track;
    if ((a.fixEncoding || setting) && std::find(a.set.files.begin(), a.set.files.end(), "-") != a.set.files.end()) {
        return output.Usage("- (standard input) has no file to write the tag to; give a file");
    }
    if (a.fixEncoding) {
        if (setting || a.v2) return output.Usage("--fix-encoding sets no fields");
        const FixOptions options{a.assume, a.dryRun, output.json};
        const RunSummary summary = RunFiles(output, a.set, [&](const std::string& file) { return FixEncoding(file, options); });
        output.Text(SummaryText(summary, {"changed", "undecided"}) + "\n");
        return;
    }
    // The genre names, for all but the fix (which reads no genre).
    const GenreFile genreFile = a.genres ? FindGenreFile({*a.genres}) : FindGenreFile();
    GenreTable genres;
    if (!genreFile.path.empty()) genres.Load(genreFile.path.c_str());
    if (a.v2) {
        if (!setting) return output.Usage("--v2 sets the ID3v2 frames of the fields given: give --title, --artist, ...");
        return SetV2Fields(output, a, genreFile, genres);
    }
    if (a.dryRun) return output.Usage("--dry-run goes with --fix-encoding or --v2");
    if (setting) return SetFields(output, a, genreFile, genres);
    FolderLooks looks;
    const RunSummary summary = RunFiles(output, a.set, [&](const std::string& file) { return ShowFile(file, genres, a, looks); });
    if (summary.many) output.Text(SummaryText(summary, {}) + "\n");
}

// "n" or "n/total", digits only: a track of the ID3v2 tag. The number n.
std::optional<int> TrackNumber(const std::string& text) {
    const std::size_t slash = text.find('/');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.size() <= 6 && part.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::string number = text.substr(0, slash);
    if (!digits(number) || (slash != std::string::npos && !digits(text.substr(slash + 1)))) return std::nullopt;
    return std::stoi(number);
}

void SetV2Fields(Output& output, const TagArguments& a, const GenreFile& genreFile, const GenreTable& genres) {
    Id3v2SetOptions options;
    options.dryRun = a.dryRun;
    options.newVersion = a.v2Version == "2.3" ? 3 : 4;
    Id3v2Fields& f = options.fields;
    // The texts are taken as UTF-8 (an argument that is none is refused here, before any file).
    const auto utf8 = [](const std::optional<std::string>& given, const char* option) -> std::optional<std::string> {
        if (!given) return std::nullopt;
        return StoreArgument(*given, TagEncoding::Utf8, SIZE_MAX, option).bytes;
    };
    f.title = utf8(a.title, "--title");
    f.artist = utf8(a.artist, "--artist");
    f.album = utf8(a.album, "--album");
    f.year = utf8(a.year, "--year");
    f.comment = utf8(a.comment, "--comment");
    if (a.track) {
        // 0, as in the ID3v1 tag, is no track: the frame goes.
        const std::optional<int> number = a.track->empty() ? std::optional(0) : TrackNumber(*a.track);
        if (!number) return output.Usage("--track: a number, or number/total, for the ID3v2 tag");
        f.track = *number == 0 ? std::string() : *a.track;
    }
    if (a.genre) {
        // A number is the genre file's name for it; any other text is the
        // genre's name as given (an ID3v2 tag holds any name).
        const auto number = GenreNumber(*a.genre, genres);
        const bool isNumber = !a.genre->empty() && a.genre->find_first_not_of("0123456789") == std::string::npos;
        if (isNumber) {
            const std::string name = number ? GenreNameText(genres, *number) : std::string();
            if (name.empty()) {
                if (genreFile.path.empty()) return output.Fail(*a.genre, GenreMiss(genreFile));
                return output.Usage(*a.genre + ": the genre file has no name for this number");
            }
            f.genre = name;
        } else {
            f.genre = utf8(a.genre, "--genre");
        }
    }
    const RunSummary summary = RunFiles(output, a.set, [&](const std::string& file) { return SetId3v2Fields(file, options); });
    output.Text(SummaryText(summary, {"changed"}) + "\n");
}

void SetFields(Output& output, const TagArguments& a, const GenreFile& genreFile, const GenreTable& genres) {
    // Setting fields takes one file: the fields of a library differ.
    if (a.set.files.size() != 1 || !a.set.folders.empty()) {
        return output.Usage("setting ID3v1 fields takes exactly one FILE");
    }
    const std::string& file = a.set.files[0];
    if (file == "-") return output.Usage("- (standard input) has no file to write the tag to; give a file");
    // Held from the read to the write: a second writer waits or fails, and
    // a file changed by another program since the read is not written.
    const RewriteGuard guard(file.c_str());
    if (GuardRefuses(output, file, guard, true)) return;
    const Id3v1Read read = ReadId3v1Tag(file.c_str());
    // A missing file, a folder or a failed read is never "no tag": a write
    // would otherwise create a file or put a second tag behind the audio.
    if (read.failure) return output.Fail(file, *read.failure, FailureWords::Why);
    // A new tag starts empty, not from a tag read before: each run reads one file.
    Id3v1Tag tag = read.tag;

    int genre = tag.genre[0];
    if (a.genre) {
        const auto number = GenreNumber(*a.genre, genres);
        if (!number) {
            // A name the genre file does not hold is a wrong command line; a
            // genre file that is missing is the install's failure.
            if (genreFile.path.empty()) return output.Fail(*a.genre, GenreMiss(genreFile));
            return output.Usage(*a.genre + ": " + GenreMiss(genreFile));
        }
        genre = *number;
    }
    int track = tag.track;
    if (a.track) {
        const std::optional<int> number = TrackNumber(*a.track);
        if (!number || *number > 255) return output.Usage("--track: a number 0-255 for the ID3v1 tag");
        track = *number;
    }
    // A track number takes the comment's last two bytes.
    const std::size_t commentWidth = track != 0 ? format::kId3v1TextWidth - 2 : format::kId3v1TextWidth;
    std::vector<std::string> cut;
    const auto bytes = [&](const NewField& field) { return FieldBytes(file, field, a.encoding, cut); };
    constexpr std::size_t kText = format::kId3v1TextWidth;
    const std::string title = bytes({"--title", a.title, tag.title, kText, kText});
    const std::string artist = bytes({"--artist", a.artist, tag.artist, kText, kText});
    const std::string album = bytes({"--album", a.album, tag.album, kText, kText});
    const std::string year = bytes({"--year", a.year, tag.year, format::kId3v1YearWidth, format::kId3v1YearWidth});
    const std::string comment = bytes({"--comment", a.comment, tag.comment, kText, commentWidth});
    tag.SetFields(title.c_str(), artist.c_str(), album.c_str(), year.c_str(), comment.c_str(),
                  static_cast<std::uint8_t>(genre), static_cast<std::uint8_t>(track));
    const InPlaceResult written = WriteId3v1Tag(file.c_str(), tag, {}, guard.Snapshot());
    if (!written.Done()) return output.Fail(file, NotWrittenInPlaceText(written));
    Print(output, file, Show(file, tag, true, genres, a, cut));
}

}   // namespace

void AddTagCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("tag", "Show the ID3v1 and ID3v2 tags, or set fields of the ID3v1 tag");
    auto a = std::make_shared<TagArguments>();
    AddFileSetOptions(*command, a->set, "The MP3 files");
    AddAssumeOption(*command, a->assume);
    command->add_flag("--fix-encoding", a->fixEncoding,
                      "Rewrite as Unicode every ID3v2 text that reads as another encoding than it declares; "
                      "every other byte stays as it was");
    command->add_flag("--dry-run", a->dryRun, "With --fix-encoding or --v2: write nothing, say what would change");
    command->add_flag("--v2", a->v2,
                      "Set the fields given in the ID3v2 tag (TIT2, TPE1, TALB, TDRC or TYER, COMM, TRCK, TCON), "
                      "of every FILE, in place of the ID3v1 tag");
    command->add_option("--v2-version", a->v2Version, "With --v2: the version of a new tag, 2.4 (default) or 2.3")
        ->check(CLI::IsMember({"2.3", "2.4"}));
    command->add_option("--title", a->title, "Title (30 bytes in the tag's encoding)");
    command->add_option("--artist", a->artist, "Artist (30 bytes)");
    command->add_option("--album", a->album, "Album (30 bytes)");
    command->add_option("--year", a->year, "Year (4 bytes)");
    command->add_option("--comment", a->comment, "Comment (30 bytes; 28 with a track number)");
    command->add_option("--track", a->track, "Track number 1-255, 0 for none (with --v2 also number/total)");
    command->add_option("--genre", a->genre, "Genre: its number 0-255, or the beginning of a name of the genre file");
    command->add_option("--genres", a->genres,
                        "The genre file (default: genre.ini next to the program, else in the installed data folder)");
    AddTagEncodingOption(*command, a->encoding);
    command->footer(R"(Shown: the ID3v1 fields, then each ID3v2 tag (version 2.2, 2.3 or 2.4) with
one line per frame: its text, or what a picture is. Older Japanese programs
wrote code page 932 into frames that declare Latin-1; such a text, and UTF-8
declared Latin-1, is shown as read and marked so (--assume).
--fix-encoding rewrites those texts as Unicode (UTF-16 with a byte order
mark in 2.2 and 2.3, UTF-8 in 2.4) and leaves every other byte of the file
as it was; a text it cannot decide stays as declared and is named.
ID3v1 texts stay in their code page. --dry-run says what would change.
Many FILEs or -r DIR show every file, side by side (-j), in input order;
a file that fails is named and the others go on (exit status 1).

ID3v1 texts are given in UTF-8 and stored in code page 932, as the window
program writes and reads them on a Japanese system (--tag-encoding latin1
or utf8 for files tagged otherwise); they are shown in UTF-8. A character
the encoding has no form for is refused (exit status 2) and nothing is
written. A text longer than its field is cut between two characters, and
standard error says which field was cut. Fields not given keep their texts.
Setting fields takes exactly one FILE.

With --v2 the fields given are set in the ID3v2 tag of every FILE (and -r
DIR): TIT2, TPE1, TALB, TDRC (TYER in 2.3, four digits), COMM (language
"und", no description), TRCK ("n" or "n/total") and TCON (a number is the
genre file's name for it; any other text is the name), in UTF-16 with a
byte order mark in 2.2 and 2.3, UTF-8 in 2.4. An empty text takes the frame
out. Every other frame stays as it was, and the tag keeps its version; a
file without a tag gets a 2.4 one (--v2-version 2.3 for players that need
it). A tag that keeps its size is written in place, else the file anew.

Examples:
  vorlix-cli tag song.mp3
  vorlix-cli tag -r Music/
  vorlix-cli tag --fix-encoding --dry-run -r Music/
  vorlix-cli tag song.mp3 --title "夜の歌" --artist "Someone" --genre Rock --track 3
  vorlix-cli tag --v2 --album "Best" --year 2003 -r Music/Best/
  vorlix-cli --json tag --tag-encoding latin1 old.mp3)");
    command->callback([a, &output] { Tag(output, *a); });
}

}   // namespace vorlix::cli
