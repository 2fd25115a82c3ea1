#include "cli/cue_tracks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/code_page.h"
#include "base/path_buffer.h"
#include "base/path_names.h"
#include "cli/placement.h"
#include "cli/program_folder.h"
#include "frames/file_io.h"
#include "id3/id3v1_tag.h"
#include "text/cp932_text.h"

namespace vorlix::cli {
namespace {

// A sheet of a few hundred tracks is a few tens of kilobytes; anything far
// larger is no sheet, and is not read into memory.
constexpr std::uint64_t kMaxSheetBytes = 4 << 20;
// The longest name a folder entry may have on the systems the program runs on.
constexpr std::size_t kMaxNameBytes = 255;
constexpr char kPieceExtension[] = ".mp3";
constexpr std::uint8_t kNoGenre = 255;

std::string Number(std::uint32_t number, std::size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::size_t NumberWidth(const format::CueSheet& sheet) {
    const std::uint32_t highest = sheet.tracks.empty() ? 0 : sheet.tracks.back().number;
    return std::max<std::size_t>(2, std::to_string(highest).size());
}

// The folder part of the input, its separator included ("" for a bare name).
std::string FolderPrefix(const std::string& input) {
    std::size_t separator = FindLastCharacter(input, kPathSeparator);
#ifdef _WIN32
    // Windows takes '/' as well, and "C:name" lies in the drive's current folder.
    const std::size_t slash = FindLastCharacter(input, '/');
    if (slash != std::string::npos && (separator == std::string::npos || slash > separator)) separator = slash;
    if (separator == std::string::npos && input.size() >= 2 && input[1] == ':') return input.substr(0, 2);
#endif
    return separator == std::string::npos ? std::string() : input.substr(0, separator + 1);
}

// Code page 932 for an ID3v1 field: '?' for a character without a code,
// then cut between two characters to the field's width.
std::string Id3v1Text(std::string_view utf8, std::size_t width) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto c = NextUtf8Character(utf8, at);
        if (!c) ++at;
        const auto code = c ? Cp932Code(*c) : std::nullopt;
        if (!code) {
            bytes += '?';
            continue;
        }
        if (*code > 0xFF) bytes += static_cast<char>(*code >> 8);
        bytes += static_cast<char>(*code & 0xFF);
    }
    bytes.resize(WholeCp932Length(bytes, width));
    return bytes;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// REM DATE as a time stamp: a date written yyyy, yyyy-MM or yyyy-MM-dd, with
// '/' or '.' also taken between the parts, in the form the ID3v2.4 time
// stamp has; any other text as it is.
std::string TimeStamp(const std::string& date) {
    const auto digits = [&date](std::size_t at, std::size_t count) {
        if (at + count > date.size()) return false;
        return std::all_of(date.begin() + static_cast<std::ptrdiff_t>(at),
                           date.begin() + static_cast<std::ptrdiff_t>(at + count), IsDigit);
    };
    const auto ends = [&date](std::size_t at) { return at == date.size() || !IsDigit(date[at]); };
    if (!digits(0, 4) || !ends(4)) return date;
    std::string stamp = date.substr(0, 4);
    for (std::size_t at = 4; stamp.size() < 10; at += 3) {
        if (at >= date.size() || std::strchr("-/.", date[at]) == nullptr || !digits(at + 1, 2) || !ends(at + 3)) break;
        stamp += '-';
        stamp += date.substr(at + 1, 2);
    }
    return stamp;
}

std::string TrackText(const PieceTexts& texts) {
    if (texts.track == 0) return {};
    std::string text = std::to_string(texts.track);
    if (texts.tracks != 0) text.append("/").append(std::to_string(texts.tracks));
    return text;
}

CueTracks Failed(Failure failure) {
    CueTracks failed;
    failed.failure = std::move(failure);
    return failed;
}

CueTracks Refuse(const std::string& file, std::string refusal) { return Failed(Refused(file, std::move(refusal))); }

}   // namespace

std::uint8_t GenreByte(const std::string& genre, const GenreTable& genres) {
    if (genre.empty()) return kNoGenre;
    const Cp932Encoding name = Utf8ToCp932(genre);
    if (!name.Ok()) return kNoGenre;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (int number = 0; number < GenreTable::kSearchedEntries; ++number) {
        const std::string_view entry = genres.Entry(number);
        if (entry.size() != name.bytes.size()) continue;
        if (std::equal(entry.begin(), entry.end(), name.bytes.begin(),
                       [&upper](char a, char b) { return upper(a) == upper(b); })) {
            return static_cast<std::uint8_t>(number);
        }
    }
    return kNoGenre;
}

PieceTags RenderPieceTags(const PieceTexts& texts, std::span<const format::Id3v2Frame> pictures,
                          const GenreTable& genres) {
    PieceTags tags;
    const format::Id3v2Texts id3v2{texts.title, texts.artist, texts.album,
                                   TimeStamp(texts.date), TrackText(texts), texts.genre};
    tags.leading = format::RenderId3v24Tag(id3v2, pictures);

    constexpr std::size_t kText = format::kId3v1TextWidth;
    const std::uint8_t track = texts.track <= 255 ? static_cast<std::uint8_t>(texts.track) : 0;
    Id3v1Tag tag;
    tag.SetFields(Id3v1Text(texts.title, kText).c_str(), Id3v1Text(texts.artist, kText).c_str(),
                  Id3v1Text(texts.album, kText).c_str(), Id3v1Text(texts.date, format::kId3v1YearWidth).c_str(), "",
                  GenreByte(texts.genre, genres), track);
    const Id3v1Block block = tag.Render();
    tags.trailing.assign(block.begin(), block.end());
    return tags;
}

PieceTexts CueTrackTexts(const format::CueSheet& sheet, std::size_t index) {
    const format::CueTrack& track = sheet.tracks.at(index);
    PieceTexts texts;
    texts.title = track.title;
    texts.artist = track.performer.empty() ? sheet.performer : track.performer;
    texts.album = sheet.title;
    texts.date = sheet.date;
    texts.genre = sheet.genre;
    texts.track = track.number;
    texts.tracks = sheet.tracks.back().number;
    return texts;
}

std::string CueTrackPath(const std::string& input, const format::CueSheet& sheet, std::size_t index) {
    const format::CueTrack& track = sheet.tracks.at(index);
    const std::size_t width = NumberWidth(sheet);
    const std::string number = Number(track.number, width);
    const std::string folder = FolderPrefix(input);
    const std::size_t extension = std::strlen(kPieceExtension);
    if (folder.size() + number.size() + extension > PathBuffer::kMaxLength) return {};
    const std::size_t nameRoom = std::min(kMaxNameBytes, PathBuffer::kMaxLength - folder.size());
    if (number.size() + extension > nameRoom) return {};
    std::string title = NamePart(track.title.empty() ? "Track " + number : track.title);
    // The room for the title and the blank before it.
    const std::size_t room = nameRoom - number.size() - extension;
    title.resize(room > 1 ? WholeCharacterLength(title, room - 1) : 0);
    return folder + number + (title.empty() ? "" : " " + title) + kPieceExtension;
}

CueTracks LoadCueTracks(const std::string& input, const std::string& cueFile, FileAccess access) {
    GenreTable genres;
    const GenreFile genreFile = FindGenreFile();
    if (!genreFile.path.empty()) genres.Load(genreFile.path.c_str());
    return LoadCueTracks(input, cueFile, genres, access);
}

CueTracks LoadCueTracks(const std::string& input, const std::string& cueFile, const GenreTable& genres,
                        FileAccess access) {
    std::vector<std::uint8_t> bytes;
    {
        InputFile sheetFile(cueFile, access);
        if (!sheetFile.IsOpen()) return Failed(StepFailed(cueFile, FailureStep::Open, sheetFile.OpenError()));
        if (sheetFile.Size() > kMaxSheetBytes) {
            return Refuse(cueFile, "is " + std::to_string(sheetFile.Size()) + " bytes, too large for a CUE sheet");
        }
        bytes.resize(static_cast<std::size_t>(sheetFile.Size()));
        if (const FileError error = sheetFile.ReadFully(0, bytes)) {
            return Failed(StepFailed(cueFile, FailureStep::Read, error));
        }
    }
    const format::CueReading reading = format::ParseCueSheet(bytes);
    if (reading.error) return Refuse(cueFile, reading.error->Text());
    const format::CueSheet& sheet = reading.sheet;

    format::PictureRead pictures;
    {
        InputFile source(input, access);
        if (!source.IsOpen()) return Failed(StepFailed(input, FailureStep::Open, source.OpenError()));
        pictures = format::ReadLeadingPictures(source);
        if (pictures.error) {
            // Named as the other reads of the input are: the file and the cause.
            return Failed(StepFailed(input, FailureStep::Read, pictures.error->cause));
        }
    }

    CueTracks loaded;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        frames::ExactTrack track;
        track.path = CueTrackPath(input, sheet, i);
        if (track.path.empty()) return Refuse(input, "its folder leaves no room for the names of the CUE sheet's pieces");
        // A piece must never take the place of the file it is cut from.
        if (IsSameFile(track.path.c_str(), input.c_str())) {
            return Refuse(input, "is the name of TRACK " + std::to_string(sheet.tracks[i].number) +
                                     "'s piece; rename it or the track's TITLE");
        }
        track.startCueFrames = sheet.tracks[i].start;
        const PieceTexts texts = CueTrackTexts(sheet, i);
        loaded.fields.push_back({Number(sheet.tracks[i].number, NumberWidth(sheet)), NamePart(texts.title),
                                 NamePart(texts.artist), NamePart(texts.album)});
        PieceTags tags = RenderPieceTags(texts, pictures.pictures, genres);
        track.leadingTags = std::move(tags.leading);
        track.trailingTags = std::move(tags.trailing);
        loaded.tracks.tracks.push_back(std::move(track));
    }
    return loaded;
}

}   // namespace vorlix::cli
