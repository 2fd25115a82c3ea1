// ReadLyrics3Tag on a file made of the input, merged into a model kept over
// the run. The first byte chooses how the rest is wrapped, so that both
// versions are reached with and without an ID3v1 tag after them:
//   bits 0-1  0: the rest is the end of the file as it is
//             1: "LYRICSBEGIN", the rest, "LYRICSEND"
//             2: "LYRICSBEGIN", the rest as field area, its true six-digit size, "LYRICS200"
//             3: "LYRICSBEGIN", the rest as field area, the rest's first six bytes as size, "LYRICS200"
//   bit 2     an ID3v1 tag follows
//   bit 3     with a version-2.00 wrapping: the model is filled to its last slot before the read
//   bits 4-7  audio in front: that many times 700 bytes, so that the version-1
//             search window is met both inside the file and beyond its start
// After the read the model must keep its invariants, and writing it to a new
// file and reading that back must give the same fields.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "id3/id3v1_tag.h"
#include "lyrics3/lyrics3_tag.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

namespace {

// The model lives for the whole run, as the program's does: fields accumulate.
Lyrics3Tag lyrics3Tag;

struct FieldCopy {
    std::string id;
    std::string data;
    bool operator==(const FieldCopy&) const = default;
};

std::vector<FieldCopy> Snapshot() {
    std::vector<FieldCopy> fields;
    for (std::uint32_t i = 0; i < lyrics3Tag.count; ++i) {
        const Lyrics3Field& field = lyrics3Tag.Slot(i);
        fields.push_back({std::string(field.id, 3), std::string(field.data.get(), field.size)});
    }
    return fields;
}

void CheckModel() {
    const Lyrics3Tag& tag = lyrics3Tag;
    FUZZ_CHECK(tag.count >= static_cast<std::uint32_t>(Lyrics3Tag::kBuiltInCount));
    FUZZ_CHECK(tag.count <= static_cast<std::uint32_t>(Lyrics3Tag::kSlotCount));
    FUZZ_CHECK(static_cast<int>(tag.version) >= 0 && static_cast<int>(tag.version) <= 2);
    std::set<std::string> ids;
    for (std::uint32_t i = 0; i < tag.count; ++i) {
        const Lyrics3Field& field = tag.Slot(i);
        FUZZ_CHECK(field.data != nullptr);
        FUZZ_CHECK(field.capacity == (i == 0 ? Lyrics3Field::kIndicationsCapacity : Lyrics3Field::kMaxCapacity));
        FUZZ_CHECK(field.size <= field.capacity);
        FUZZ_CHECK(field.data[field.size] == '\0');
        FUZZ_CHECK(field.id[3] == '\0');
        // An ID keeps NUL bytes after its first NUL, so IDs that differ as three bytes differ in a search too.
        FUZZ_CHECK(field.id[0] != '\0' || field.id[1] == '\0');
        FUZZ_CHECK(field.id[1] != '\0' || field.id[2] == '\0');
        FUZZ_CHECK(ids.insert(std::string(field.id, 3)).second);
    }
    for (std::uint32_t i = 0; i < Lyrics3Tag::kBuiltInCount; ++i) {
        FUZZ_CHECK(lyrics3Tag.FindField(tag.Slot(i).id) == &lyrics3Tag.Slot(i));
    }
    static const char* const kBuiltIns[] = {"IND", "LYR", "EAR", "EAL", "ETT", "AUT", "INF", "IMG"};
    for (int i = 0; i < Lyrics3Tag::kBuiltInCount; ++i) FUZZ_CHECK(std::memcmp(tag.Slot(i).id, kBuiltIns[i], 4) == 0);
    FUZZ_CHECK(tag.lyricsLength == tag.Slot(1).size);
    FUZZ_CHECK(tag.FieldArea() <= Lyrics3Tag::kMaxFieldArea);
}

void FillEverySlot() {
    char id[4] = {};
    for (int n = 0; lyrics3Tag.count < static_cast<std::uint32_t>(Lyrics3Tag::kSlotCount); ++n) {
        std::snprintf(id, sizeof id, "Z%02X", n);
        lyrics3Tag.StoreField(id, "x", 1);
    }
}

// Brings the model back to its constructed state, or to every slot in use,
// without rebuilding its buffers when the slots in use are already the right ones.
void PrepareModel(bool full) {
    static bool wasFull = false;
    const std::uint32_t wanted = full ? Lyrics3Tag::kSlotCount : Lyrics3Tag::kBuiltInCount;
    if (lyrics3Tag.count != wanted || wasFull != full) {
        lyrics3Tag.Reset();
        if (full) FillEverySlot();
    } else {
        lyrics3Tag.Slot(0).CopyData(std::span<const char>("11", 2), 2);
        for (std::uint32_t i = 1; i < Lyrics3Tag::kBuiltInCount; ++i) lyrics3Tag.Slot(i).CopyData({}, 0);
        for (std::uint32_t i = Lyrics3Tag::kBuiltInCount; i < lyrics3Tag.count; ++i) {
            lyrics3Tag.Slot(i).CopyData(std::span<const char>("x", 1), 1);
        }
        lyrics3Tag.fieldsTotal = 0;
        lyrics3Tag.fieldAreaSize = 0;
        lyrics3Tag.hasId3v1 = false;
        lyrics3Tag.version = format::Lyrics3Version::None;
        lyrics3Tag.lyricsLength = 0;
    }
    wasFull = full;
}

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const int wrapping = options & 3;
    const bool withId3v1 = (options & 4) != 0;
    // Only a version-2.00 tag can meet a full model, and a full model is slow to check.
    const bool fullModel = (options & 8) != 0 && wrapping >= 2;
    const std::size_t audioLength = static_cast<std::size_t>(options >> 4) * 700;

    Bytes file(audioLength);
    for (std::size_t i = 0; i < audioLength; ++i) file[i] = static_cast<std::uint8_t>('a' + i % 26);
    const std::string_view restText(reinterpret_cast<const char*>(rest.data()), rest.size());
    switch (wrapping) {
    case 0:
        Append(file, restText);
        break;
    case 1:
        Append(file, "LYRICSBEGIN");
        Append(file, restText);
        Append(file, "LYRICSEND");
        break;
    case 2: {
        char sizeText[16];
        std::snprintf(sizeText, sizeof sizeText, "%06zu", rest.size() + 11);
        Append(file, "LYRICSBEGIN");
        Append(file, restText);
        Append(file, std::string_view(sizeText).substr(0, 6));
        Append(file, "LYRICS200");
        break;
    }
    case 3:
        Append(file, "LYRICSBEGIN");
        Append(file, restText.substr(std::min<std::size_t>(6, restText.size())));
        Append(file, restText.substr(0, 6));
        Append(file, "LYRICS200");
        break;
    }
    if (withId3v1) {
        Bytes tag(format::kId3v1Size, 0);
        std::memcpy(tag.data(), "TAG", 3);
        file.insert(file.end(), tag.begin(), tag.end());
    }

    PrepareModel(fullModel);
    const std::string path = ScratchFile("lyrics.mp3");
    WriteWholeFile(path, file);

    const Lyrics3Read read = ReadLyrics3Tag(path.c_str());
    FUZZ_CHECK(read.found == (read.version != format::Lyrics3Version::None));
    FUZZ_CHECK(read.tagsOffset >= 0 && static_cast<std::size_t>(read.tagsOffset) <= file.size());
    const std::uint32_t countBefore = lyrics3Tag.count;
    const Lyrics3Merged merged = lyrics3Tag.Merge(read);
    const bool found = merged.found;
    FUZZ_CHECK(found == (lyrics3Tag.version != format::Lyrics3Version::None));
    // One box for every field the model appended, none for a field it holds.
    FUZZ_CHECK(merged.appendedIds.size() == lyrics3Tag.count - countBefore);
    const bool endsInTag =
        file.size() >= format::kId3v1Size && std::memcmp(file.data() + file.size() - format::kId3v1Size, "TAG", 3) == 0;
    FUZZ_CHECK(lyrics3Tag.hasId3v1 == endsInTag);
    CheckModel();
    if (lyrics3Tag.version == format::Lyrics3Version::None) FUZZ_CHECK(lyrics3Tag.Slot(1).size == 0);
    if (lyrics3Tag.version == format::Lyrics3Version::Two) {
        FUZZ_CHECK(lyrics3Tag.fieldsTotal == lyrics3Tag.FieldArea());
        FUZZ_CHECK(lyrics3Tag.fieldAreaSize >= 0);
        FUZZ_CHECK(static_cast<std::size_t>(lyrics3Tag.fieldAreaSize) + 26 <= file.size());
    }
    // A file shorter than an ID3v1 tag has no tag at all (the first seek fails).
    if (file.size() < format::kId3v1Size)
        FUZZ_CHECK(lyrics3Tag.version == format::Lyrics3Version::None && !lyrics3Tag.hasId3v1);
    const bool longEnough = file.size() >= format::kId3v1Size;
    // A true size always points at the start marker inside the file.
    if (wrapping == 2 && longEnough && lyrics3Tag.hasId3v1 == withId3v1)
        FUZZ_CHECK(lyrics3Tag.version == format::Lyrics3Version::Two);
    // Clean lyrics between the two version-1 markers are found as they are.
    if (wrapping == 1 && longEnough && !withId3v1 && !lyrics3Tag.hasId3v1 && rest.size() <= 5089 &&
        restText.find('\0') == std::string_view::npos && restText.find("LYRICSBEGIN") == std::string_view::npos &&
        restText.find("LYRICSEND") == std::string_view::npos && restText.find("LYRICS200") == std::string_view::npos) {
        FUZZ_CHECK(lyrics3Tag.version == format::Lyrics3Version::One);
        FUZZ_CHECK(std::string_view(lyrics3Tag.Slot(1).data.get(), lyrics3Tag.Slot(1).size) == restText);
    }

    // Write the model as read into a new file and read it back: the same fields, no new ID.
    const std::vector<FieldCopy> before = Snapshot();
    const std::string copyPath = ScratchFile("rewritten.mp3");
    const Bytes audio(format::kId3v1Size, 'a');
    WriteWholeFile(copyPath, audio);
    lyrics3Tag.Write(copyPath.c_str());
    const Bytes written = ReadWholeFile(copyPath);
    FUZZ_CHECK(written.size() == audio.size() + static_cast<std::size_t>(lyrics3Tag.FieldArea()) + 26);
    FUZZ_CHECK(std::equal(audio.begin(), audio.end(), written.begin()));
    FUZZ_CHECK(lyrics3Tag.fieldAreaSize == lyrics3Tag.FieldArea());
    // Field data that happens to put "TAG" 128 bytes before the end makes the file look tagged.
    if (std::memcmp(written.data() + written.size() - format::kId3v1Size, "TAG", 3) == 0) return 0;
    const Lyrics3Merged again = lyrics3Tag.Merge(ReadLyrics3Tag(copyPath.c_str()));
    FUZZ_CHECK(again);
    FUZZ_CHECK(lyrics3Tag.version == format::Lyrics3Version::Two);
    FUZZ_CHECK(!lyrics3Tag.hasId3v1);
    FUZZ_CHECK(again.appendedIds.empty());
    FUZZ_CHECK(Snapshot() == before);
    FUZZ_CHECK(lyrics3Tag.fieldsTotal == lyrics3Tag.FieldArea());
    CheckModel();
    return 0;
}
