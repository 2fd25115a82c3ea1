// What the window program keeps between commands: one record, owned by the
// main dialog for the length of the run and handed to each sub-dialog through
// its modal call. Operations never see it: the dialogs pass them what they need.
// The tag reads give what one file holds; what the run keeps over them is
// merged here.
#pragma once

#include <optional>

#include "app/input_list.h"
#include "base/file_faults.h"
#include "base/in_place_write.h"
#include "base/path_buffer.h"
#include "id3/genre_table.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"
#include "platform/dialog_platform.h"

namespace vorlix {

struct Session {
    // The files every operation works on; the list file keeps them between runs.
    InputList inputList;
    // The fields as the last command read them: an empty field keeps the value before.
    JobSettings jobSettings;
    // The tag the last read found: the editor shows it (over a file without a
    // tag, the tag read or set before), and a lyrics rewrite appends it again.
    Id3v1Tag id3v1Tag;
    // The genre names, loaded once at start, listed by the editor.
    GenreTable genreTable;
    // The Lyrics3 model: fields accumulate over the run, a read replaces only
    // the fields its tag holds; the lyrics dialog shows and writes it.
    Lyrics3Tag lyrics3Tag;
    // The file the tag editor read, as it was then: its write is refused
    // when another program replaced or changed the file since.
    std::optional<FileSnapshot> id3v1Snapshot;
    // Reads the ID3v1 tag of the file into the record the editor shows.
    TagRead ReadId3v1Into(const char* path) {
        const Id3v1Read read = ReadId3v1Tag(path, files);
        MergeId3v1Read(id3v1Tag, read);
        return read;
    }
    // Reads the Lyrics3 tag of the file into the model; gives the IDs the
    // model appended, for the boxes that tell of them.
    Lyrics3Merged ReadLyrics3Into(const char* path) { return lyrics3Tag.Merge(ReadLyrics3Tag(path, files)); }

    // The text of the field read last: the file-open dialog starts from it.
    PathBuffer scratchPath;
    // The file-open dialog's record, filled before each dialog.
    FileDialogRecord fileDialogRecord;
    // The command line as the program got it; shown only when it had no exact ANSI form.
    PathBuffer commandLineCopy;
    bool commandLineInexact = false;
    // "vorlix.ini" and "genre.ini" until initialisation places them next to the executable.
    PathBuffer listFilePath{"vorlix.ini"};
    PathBuffer genreFilePath{"genre.ini"};
    // The main dialog, from its initialisation on: the owner of its boxes.
    WindowHandle mainWindow = nullptr;
    // The window system every dialog of the run speaks through.
    DialogPlatform& ui;
    // How the operations reach the files: the system's calls, or the faults a test gives.
    FileAccess files;

    explicit Session(DialogPlatform& platform) : ui(platform) {}
};

}   // namespace vorlix
