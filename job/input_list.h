// The input list and the job settings: the two records every operation of
// the window program works from, and the list file that keeps the list
// between runs. No window here: the main dialog shows them (app/input_list.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/file_faults.h"
#include "base/path_buffer.h"

namespace vorlix {

inline constexpr int kMaxInputFiles = 40;

struct InputList {
    PathBuffer entries[kMaxInputFiles];
    int count = 0;   // entries at and beyond count keep their old texts

    // The listed entries, 0 to count - 1.
    std::span<const PathBuffer> Listed() const {
        const int n = count < 0 ? 0 : (count > kMaxInputFiles ? kMaxInputFiles : count);
        return std::span<const PathBuffer>(entries, static_cast<std::size_t>(n));
    }
};

struct JobSettings {
    // Seven bytes of the extension's code page 932 form (of its UTF-8 form when
    // it has none), kept in UTF-8: a character may take three bytes here.
    static constexpr std::size_t kExtensionLimit = 7;
    static constexpr std::size_t kExtensionSize = 3 * kExtensionLimit + 1;
    PathBuffer outputPath;
    char pieceExtension[kExtensionSize] = {};
    std::int32_t cutSize = 0;
    std::int32_t startPosition = 0;
};

// The list file holds one name a line, CR LF, in code page 932 when every
// name has an exact form there (the file the window program has always
// written), otherwise in UTF-8 after a byte order mark; the names of the list
// are UTF-8. A line is at most a path buffer's length, which a whole name fits.

// The job settings' defaults, then the list as the list file holds it (either form).
void LoadInputList(const PathBuffer& listFilePath, InputList& list, JobSettings& settings);
// Writes the list file as a new file that replaces the old one only when it
// is whole and on the disk; when anything fails, the old list file stays as it was.
void SaveInputList(const PathBuffer& listFilePath, const InputList& list, int count, FileAccess access = {});
// Orders entries first to last by their code page 932 forms, byte by byte; a
// name without one after every name with one, by its UTF-16 text.
void SortInputList(InputList& list, int first, int last);

// Stores a field text as the piece extension: at most its first 7 bytes, one
// fewer when the 7th byte would be the first half of a double-byte character.
void SetPieceExtension(JobSettings& settings, std::string_view text);

}   // namespace vorlix
