// tag: show or set the ID3v1 fields of a file, as the window program's tag
// editor does; a genre by its number or by a name of the genre file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/cp932_text.h"
#include "cli/commands.h"
#include "cli/program_folder.h"
#include "cli/tag_text.h"
#include "id3/genre_table.h"
#include "id3/id3v1_tag.h"

namespace vorlix::cli {
namespace {

struct TagArguments {
    std::string file;
    std::optional<std::string> title, artist, album, year, comment, genre, genres;
    std::optional<int> track;
    TagEncoding encoding = TagEncoding::Cp932;
};

std::string Field(const char* text, std::size_t width) { return std::string(text, strnlen(text, width)); }

// Genre names are the genre file's, in the window program's code page.
std::string GenreNameText(const GenreTable& genres, int number) { return Cp932ToUtf8(genres.Entry(number)).utf8; }

// cut: the fields that a write just cut, for the JSON document.
void Show(Output& output, const std::string& file, const Id3v1Tag& tag, bool present, const GenreTable& genres,
          TagEncoding encoding, const std::vector<std::string>& cut = {}) {
    const std::string genreName = GenreNameText(genres, tag.genre[0]);
    const std::pair<const char*, std::string> texts[] = {
        {"title", Field(tag.title, 30)}, {"artist", Field(tag.artist, 30)},   {"album", Field(tag.album, 30)},
        {"year", Field(tag.year, 4)},    {"comment", Field(tag.comment, 30)},
    };
    if (output.json) {
        nlohmann::json document{{"file", JsonText(file)}, {"present", present}};
        if (!present) return output.Json(document);
        nlohmann::json raw = nlohmann::json::object();
        for (const auto& [name, bytes] : texts) AddJsonText(document, raw, name, bytes, encoding);
        document["track"] = tag.track;
        document["genre"] = tag.genre[0];
        document["genreName"] = genreName;
        if (!raw.empty()) document["raw"] = raw;
        if (!cut.empty()) document["cut"] = cut;
        return output.Json(document);
    }
    if (!present) return output.Text(file + ": no ID3v1 tag\n");
    std::string text;
    for (const auto& [name, bytes] : texts) {
        text += std::string(name) + std::string(9 - std::strlen(name), ' ') +
                ShowStored(bytes, encoding).utf8 + "\n";
    }
    text += "track    " + std::to_string(tag.track) + "\ngenre    " + std::to_string(tag.genre[0]);
    if (!genreName.empty()) text += " " + genreName;
    output.Text(text + "\n");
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

void Tag(Output& output, const TagArguments& a) {
    const GenreFile genreFile = a.genres ? FindGenreFile({*a.genres}) : FindGenreFile();
    GenreTable genres;
    if (!genreFile.path.empty()) genres.Load(genreFile.path.c_str());
    const Id3v1Read read = ReadId3v1Tag(a.file.c_str());
    // A missing file, a folder or a failed read is never "no tag": a write
    // would otherwise create a file or put a second tag behind the audio.
    if (read.error) return output.Fail(a.file, read.error.Reason());
    const bool present = read.found;
    // A new tag starts empty, not from a tag read before: each run reads one file.
    Id3v1Tag tag = read.tag;
    const bool setting = a.title || a.artist || a.album || a.year || a.comment || a.genre || a.track;
    if (!setting) return Show(output, a.file, tag, present, genres, a.encoding);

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
    const int track = a.track ? *a.track : tag.track;
    // A track number takes the comment's last two bytes.
    const std::size_t commentWidth = track != 0 ? Id3v1Tag::kTextWidth - 2 : Id3v1Tag::kTextWidth;
    std::vector<std::string> cut;
    const auto bytes = [&](const NewField& field) { return FieldBytes(a.file, field, a.encoding, cut); };
    constexpr std::size_t kText = Id3v1Tag::kTextWidth;
    const std::string title = bytes({"--title", a.title, tag.title, kText, kText});
    const std::string artist = bytes({"--artist", a.artist, tag.artist, kText, kText});
    const std::string album = bytes({"--album", a.album, tag.album, kText, kText});
    const std::string year = bytes({"--year", a.year, tag.year, Id3v1Tag::kYearWidth, Id3v1Tag::kYearWidth});
    const std::string comment = bytes({"--comment", a.comment, tag.comment, kText, commentWidth});
    tag.SetFields(title.c_str(), artist.c_str(), album.c_str(), year.c_str(), comment.c_str(),
                  static_cast<std::uint8_t>(genre), static_cast<std::uint8_t>(track));
    const TagWritten written = WriteId3v1Tag(a.file.c_str(), tag);
    if (!written.Done()) {
        // An appended tag that did not land whole was taken back.
        return output.Fail(a.file, "the tag could not be written: " + written.error.Reason() +
                                       (present ? "" : "; the file keeps its size"));
    }
    Show(output, a.file, tag, true, genres, a.encoding, cut);
}

}   // namespace

void AddTagCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("tag", "Show the ID3v1 tag, or set some of its fields");
    auto a = std::make_shared<TagArguments>();
    command->add_option("file", a->file, "The MP3 file")->required();
    command->add_option("--title", a->title, "Title (30 bytes in the tag's encoding)");
    command->add_option("--artist", a->artist, "Artist (30 bytes)");
    command->add_option("--album", a->album, "Album (30 bytes)");
    command->add_option("--year", a->year, "Year (4 bytes)");
    command->add_option("--comment", a->comment, "Comment (30 bytes; 28 with a track number)");
    command->add_option("--track", a->track, "Track number 1-255, 0 for none")->check(CLI::Range(0, 255));
    command->add_option("--genre", a->genre, "Genre: its number 0-255, or the beginning of a name of the genre file");
    command->add_option("--genres", a->genres,
                        "The genre file (default: genre.ini next to the program, else in the installed data folder)");
    AddTagEncodingOption(*command, a->encoding);
    command->footer(R"(Texts are given in UTF-8 and stored in code page 932, as the window program
writes and reads them on a Japanese system (--tag-encoding latin1 or utf8
for files tagged otherwise); they are shown in UTF-8. A character the
encoding has no form for is refused (exit status 2) and nothing is written.
A text longer than its field is cut between two characters, and standard
error says which field was cut. Fields not given keep their texts.

Examples:
  vorlix-cli tag song.mp3
  vorlix-cli tag song.mp3 --title "夜の歌" --artist "Someone" --genre Rock --track 3
  vorlix-cli --json tag --tag-encoding latin1 old.mp3)");
    command->callback([a, &output] { Tag(output, *a); });
}

}   // namespace vorlix::cli
