// tag: show or set the ID3v1 fields of a file, as the window program's tag
// editor does; a genre by its number or by a name of the genre file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/program_folder.h"
#include "id3/genre_table.h"
#include "id3/id3v1_tag.h"

namespace vorlix::cli {
namespace {

struct TagArguments {
    std::string file;
    std::optional<std::string> title, artist, album, year, comment, genre, genres;
    std::optional<int> track;
};

std::string Field(const char* text, std::size_t width) { return std::string(text, strnlen(text, width)); }

void Show(Output& output, const std::string& file, const Id3v1Tag& tag, bool present, const GenreTable& genres) {
    const std::string genreName = genres.Entry(tag.genre[0]);
    if (output.json) {
        if (!present) return output.Json({{"file", JsonText(file)}, {"present", false}});
        return output.Json({{"file", JsonText(file)},
                            {"present", true},
                            {"title", JsonText(Field(tag.title, 30))},
                            {"artist", JsonText(Field(tag.artist, 30))},
                            {"album", JsonText(Field(tag.album, 30))},
                            {"year", JsonText(Field(tag.year, 4))},
                            {"comment", JsonText(Field(tag.comment, 30))},
                            {"track", tag.track},
                            {"genre", tag.genre[0]},
                            {"genreName", JsonText(genreName)}});
    }
    if (!present) return output.Text(file + ": no ID3v1 tag\n");
    std::string text = "title    " + Field(tag.title, 30) + "\nartist   " + Field(tag.artist, 30) + "\nalbum    " +
                       Field(tag.album, 30) + "\nyear     " + Field(tag.year, 4) + "\ncomment  " +
                       Field(tag.comment, 30) + "\ntrack    " + std::to_string(tag.track) + "\ngenre    " +
                       std::to_string(tag.genre[0]);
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
    // The table gives kNoMatch also when nothing matched: a match is a name that begins with the text.
    const int found = genres.FindByName(text.c_str());
    const bool matched = !text.empty() && std::strncmp(genres.Entry(found), text.c_str(), text.size()) == 0;
    return matched ? std::optional(found) : std::nullopt;
}

void Tag(Output& output, const TagArguments& a) {
    GenreTable genres;
    genres.Load(a.genres ? a.genres->c_str() : GenreFilePath().c_str());
    Id3v1Tag tag;
    const TagRead read = ReadId3v1Tag(a.file.c_str(), tag);
    // A missing file, a folder or a failed read is never "no tag": a write
    // would otherwise create a file or put a second tag behind the audio.
    if (read.error) return output.Fail(a.file, read.error.Reason(), 0);
    const bool present = read.found;
    const bool setting = a.title || a.artist || a.album || a.year || a.comment || a.genre || a.track;
    if (!setting) return Show(output, a.file, tag, present, genres);
    if (!present) tag = Id3v1Tag{};   // a new tag starts empty, not from a tag read before

    int genre = tag.genre[0];
    if (a.genre) {
        const auto number = GenreNumber(*a.genre, genres);
        if (!number) return output.Fail(*a.genre, "no such genre (a number 0-255, or a name of the genre file)", 0);
        genre = *number;
    }
    const auto pick = [](const std::optional<std::string>& given, const char* held) {
        return given ? *given : std::string(held);
    };
    // SetFields cuts each text to its field, as the editor's boxes do.
    tag.SetFields(pick(a.title, tag.title).c_str(), pick(a.artist, tag.artist).c_str(),
                  pick(a.album, tag.album).c_str(), pick(a.year, tag.year).c_str(),
                  pick(a.comment, tag.comment).c_str(), static_cast<std::uint8_t>(genre),
                  static_cast<std::uint8_t>(a.track ? *a.track : tag.track));
    tag.present = present;
    const TagWritten written = tag.Write(a.file.c_str());
    if (!written.Done()) {
        // An appended tag that did not land whole was taken back.
        return output.Fail(a.file,
                           "the tag could not be written: " + written.error.Reason() +
                               (present ? "" : "; the file keeps its size"),
                           0);
    }
    Show(output, a.file, tag, true, genres);
}

}   // namespace

void AddTagCommand(CLI::App& program, Output& output) {
    auto* command = program.add_subcommand("tag", "Show the ID3v1 tag, or set some of its fields");
    auto a = std::make_shared<TagArguments>();
    command->add_option("file", a->file, "The MP3 file")->required();
    command->add_option("--title", a->title, "Title (30 bytes)");
    command->add_option("--artist", a->artist, "Artist (30 bytes)");
    command->add_option("--album", a->album, "Album (30 bytes)");
    command->add_option("--year", a->year, "Year (4 bytes)");
    command->add_option("--comment", a->comment, "Comment (30 bytes; 28 with a track)");
    command->add_option("--track", a->track, "Track number, 0 for none")->check(CLI::Range(0, 255));
    command->add_option("--genre", a->genre, "Genre: its number, or a name of the genre file");
    command->add_option("--genres", a->genres, "The genre file (default: genre.ini next to the program)");
    command->callback([a, &output] { Tag(output, *a); });
}

}   // namespace vorlix::cli
