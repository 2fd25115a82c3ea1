// The Lyrics3 tag of a file as it is there (ReadLyrics3Tag), and the
// in-memory model a run keeps: 200 field slots, 8 of them built in, and what
// the read merged last found out about its file. Fields accumulate over the
// run: a merged read replaces only the fields its tag holds, nothing frees a slot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "format/lyrics3.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_field.h"

namespace vorlix {

class ByteStream;

// What a read found at the end of a file, as it is there: nothing of the
// run's model. A read that failed anywhere gives the error, version None and
// tagsOffset -1, never "no tag" alone.
struct Lyrics3Read : TagRead {
    bool hasId3v1 = false;
    format::Lyrics3Version version = format::Lyrics3Version::None;
    std::string lyrics;   // version 1: the bytes between "LYRICSBEGIN" and the end marker
    std::string area;     // version 2: the field area, fields one after another
    // Where the tags begin (the Lyrics3 tag, else the ID3v1 tag, else the end
    // of the file): the audio part is what lies before. -1 when the file
    // could not be opened or read.
    std::int64_t tagsOffset = -1;
};

// Reads the tags at the end of the file; found when it has a usable Lyrics3
// tag of either version.
Lyrics3Read ReadLyrics3Tag(const char* path, FileAccess access = {});

// A read merged into a model: what the read found, and the whole ID texts of
// the fields the model appended (the dialog shows a box for each).
struct Lyrics3Merged : TagRead {
    std::vector<std::string> appendedIds;
};

struct Lyrics3Tag {
    static constexpr int kSlotCount = 200;
    static constexpr int kBuiltInCount = 8;
    // The six-digit tag size counts the field area and "LYRICSBEGIN".
    static constexpr std::int64_t kMaxTagSize = 999999;
    static constexpr std::int64_t kMaxFieldArea = kMaxTagSize - 11;

    // Slot i is fields[i]: the built-in fields in slots 0 to 7 (IND, LYR, EAR,
    // EAL, ETT, AUT, INF, IMG), then the spare fields in order. Indices, not
    // pointers, so the record can never hold a reference into itself.
    Lyrics3Field fields[kSlotCount];
    std::uint32_t count = kBuiltInCount;   // slots in use, 8 to 200
    std::int32_t fieldsTotal = 0;          // sum of size + 8 over the slots in use, by the last version-2 merge
    std::int32_t fieldAreaSize = 0;        // field area of the version-2 tag read or written last
    bool hasId3v1 = false;
    format::Lyrics3Version version = format::Lyrics3Version::None;
    std::uint32_t lyricsLength = 0;   // size of LYR as the last merged read left it
    // tagsOffset of the read merged last: -1 until a read, and after one that
    // failed, when nothing is known of the file's tags and no rewrite may go by them.
    std::int64_t tagsOffset = -1;

    Lyrics3Tag();
    Lyrics3Tag(const Lyrics3Tag&) = delete;
    Lyrics3Tag& operator=(const Lyrics3Tag&) = delete;

    // Back to the constructed state: built-in fields as at start, no spare field in use.
    void Reset();

    Lyrics3Field& Slot(std::uint32_t index) { return fields[index]; }
    const Lyrics3Field& Slot(std::uint32_t index) const { return fields[index]; }
    Lyrics3Field& Lyrics() { return fields[1]; }

    // The field in use whose ID matches the first three characters of the
    // text (case-sensitive; a NUL in the same place in both ends the match), or null.
    Lyrics3Field* FindField(const char* idText);
    const Lyrics3Field* FindField(const char* idText) const;

    // Stores data under the ID (replacing the field of that ID, or appending
    // one) and gives length + 8 whatever happened. Data beyond the field's
    // capacity is dropped; a store that would make the tag too large for its
    // six-digit size stores nothing. The whole ID text of an appended field
    // goes into appendedIds when given.
    std::uint32_t StoreField(const char* idText, const char* data, std::uint32_t length,
                             std::vector<std::string>* appendedIds = nullptr);
    std::uint32_t StoreField(const char* idText, std::span<const char> data, std::uint32_t length,
                             std::vector<std::string>* appendedIds = nullptr);
    // Puts a new field into slot count and gives length, or 0 when all slots
    // are in use (or the tag would grow past its six-digit size).
    std::uint32_t AppendField(const char* idText, std::span<const char> data, std::uint32_t length,
                              std::vector<std::string>* appendedIds = nullptr);

    // The bytes a field of this length would hold under this ID (its capacity cuts it).
    std::uint32_t StoredLength(const char* idText, std::uint32_t length) const;
    // The field area of the slots in use, and what it would be after storing
    // length bytes under the ID.
    std::int64_t FieldArea() const;
    std::int64_t FieldAreaAfterStore(const char* idText, std::uint32_t length) const;

    // Takes in what a read of a file found: every field of its tag replaces
    // the field of that ID (a new ID is appended); without a tag LYR is
    // emptied; every other field keeps what it held. Sets hasId3v1, version,
    // lyricsLength and tagsOffset, and after a version-2 tag fieldsTotal and
    // fieldAreaSize.
    Lyrics3Merged Merge(const Lyrics3Read& read);
    // Appends a version-2.00 tag of all slots in use to the end of the file.
    // A model whose size would not fit in six digits is not written. Gives
    // whether the whole tag reached the file; a tag that did not is taken
    // back, so the file keeps its size. A missing file is not created.
    bool Write(const char* path, FileAccess access = {});
    // The same tag written to a stream at its position; sets fieldAreaSize.
    bool WriteTo(ByteStream& out);

    // Stores the field at the start of rest (the rest of the field area,
    // followed by a NUL byte) and gives D + 8, the distance to the next field.
    std::uint32_t ParseField(std::span<const char> rest, std::vector<std::string>* appendedIds = nullptr);

private:
    void SetUpBuiltIns();
};

}   // namespace vorlix
