// The lyrics dialog: shows the fields of the Lyrics3 model one at a time,
// writes one field back into the file's tag, or removes the file's tags.
// Both keep the file as it was under a backup name next to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/in_place_write.h"
#include "base/path_buffer.h"
#include "platform/dialog_platform.h"

namespace vorlix {

struct Session;

// The dialog's context: the session, and what one run of the dialog keeps.
struct LyricsDialogContext {
    explicit LyricsDialogContext(Session& s) : session(s) {}

    Session& session;
    PathBuffer file;                      // list entry 0 as it was when the dialog opened
    PathBuffer backupName;                // empty when the file name cannot have a backup
    std::unique_ptr<char[]> lyricsText;   // the data box's text as the write reads it
    std::uint32_t currentSlot = 1;        // LYR first
    // The file when the dialog opened, before its tags were read: a write
    // or removal is refused when another program changed it since.
    std::optional<FileSnapshot> asRead;
};

// Reads the tags of list entry 0 and opens the dialog on them: after the box
// that says there is no Lyrics3 tag when there is none; not at all, after a
// box that names the file, when the file is there but cannot be read.
void RunLyricsDialog(Session& session);

std::intptr_t LyricsDialogProc(WindowHandle window, const DialogEvent& event);

}   // namespace vorlix
