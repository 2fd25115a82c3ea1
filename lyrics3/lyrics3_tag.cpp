#include "lyrics3/lyrics3_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_source.h"
#include "base/byte_stream.h"
#include "format/lyrics3.h"
#include "id3/id3v1_tag.h"

namespace vorlix {
namespace {

constexpr std::string_view kBeginMarker = "LYRICSBEGIN";
constexpr std::string_view kVersion2End = "LYRICS200";
constexpr std::size_t kSizeDigits = 6;

struct BuiltIn {
    const char* id;
    std::uint32_t capacity;
};
// The order is fixed: SetUpBuiltIns fills slot 0 with the initial indications, and Lyrics()
// returns slot 1. Moving a row would send those texts to another field.
constexpr BuiltIn kBuiltIns[Lyrics3Tag::kBuiltInCount] = {
    {"IND", Lyrics3Field::kIndicationsCapacity}, {"LYR", Lyrics3Field::kMaxCapacity},
    {"EAR", Lyrics3Field::kMaxCapacity},         {"EAL", Lyrics3Field::kMaxCapacity},
    {"ETT", Lyrics3Field::kMaxCapacity},         {"AUT", Lyrics3Field::kMaxCapacity},
    {"INF", Lyrics3Field::kMaxCapacity},         {"IMG", Lyrics3Field::kMaxCapacity},
};
constexpr char kInitialIndications[] = "11";

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Where the tag is, by the reader's rule: the tag ends at the ID3v1 tag, or
// at the end of the file; nothing when the file could not be opened.
format::Lyrics3Search LocateForReader(InputFile& in, std::int64_t fileSize, std::int64_t base) {
    if (fileSize < base) return {};
    return format::FindLyrics3(in, 0, static_cast<std::uint64_t>(fileSize - base), base > 0,
                               format::Lyrics3Rule::Reader);
}

// The first failure of a file's reads: a later one adds nothing.
void KeepFirst(FileError& kept, FileError error) {
    if (!kept) kept = error;
}

}   // namespace

Lyrics3Tag::Lyrics3Tag() { SetUpBuiltIns(); }

void Lyrics3Tag::SetUpBuiltIns() {
    for (int i = 0; i < kBuiltInCount; ++i) fields[i].SetUp(kBuiltIns[i].id, kBuiltIns[i].capacity);
    fields[0].CopyData(kInitialIndications, sizeof kInitialIndications - 1);
}

void Lyrics3Tag::Reset() {
    for (Lyrics3Field& field : fields) field.Release();
    SetUpBuiltIns();
    count = kBuiltInCount;
    fieldsTotal = 0;
    fieldAreaSize = 0;
    hasId3v1 = false;
    version = format::Lyrics3Version::None;
    lyricsLength = 0;
    tagsOffset = -1;
}

const Lyrics3Field* Lyrics3Tag::FindField(const char* idText) const {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (std::strncmp(fields[i].id, idText, 3) == 0) return &fields[i];
    }
    return nullptr;
}

Lyrics3Field* Lyrics3Tag::FindField(const char* idText) {
    return const_cast<Lyrics3Field*>(static_cast<const Lyrics3Tag*>(this)->FindField(idText));
}

// An ID not yet in the model is measured against kMaxCapacity because AppendField sets up new
// fields with that capacity. The two must stay in step, or FieldAreaAfterStore would predict a
// wrong size.
std::uint32_t Lyrics3Tag::StoredLength(const char* idText, std::uint32_t length) const {
    const Lyrics3Field* field = FindField(idText);
    return std::min(length, field != nullptr ? field->capacity : Lyrics3Field::kMaxCapacity);
}

std::int64_t Lyrics3Tag::FieldArea() const {
    std::int64_t area = 0;
    for (std::uint32_t i = 0; i < count; ++i) area += fields[i].EncodedSize();
    return area;
}

// Say LYR holds 100 bytes: storing 150 gives area + 50, since its 8 head bytes are already
// counted. A new ID with 150 bytes gives area + 158. With every slot taken a new ID changes
// nothing, so the area stays the same.
std::int64_t Lyrics3Tag::FieldAreaAfterStore(const char* idText, std::uint32_t length) const {
    const std::int64_t area = FieldArea();
    const std::int64_t stored = StoredLength(idText, length);
    if (const Lyrics3Field* field = FindField(idText)) return area - field->size + stored;
    if (count >= static_cast<std::uint32_t>(kSlotCount)) return area;
    return area + stored + 8;
}

std::uint32_t Lyrics3Tag::StoreField(const char* idText, const char* data, std::uint32_t length,
                                     std::vector<std::string>* appendedIds) {
    return StoreField(idText, std::span<const char>(data, length), length, appendedIds);
}

std::uint32_t Lyrics3Tag::StoreField(const char* idText, std::span<const char> data, std::uint32_t length,
                                     std::vector<std::string>* appendedIds) {
    if (Lyrics3Field* field = FindField(idText)) {
        if (FieldAreaAfterStore(idText, length) <= kMaxFieldArea) field->CopyData(data, length);
    } else {
        AppendField(idText, data, length, appendedIds);
    }
    // Returned even when the store was refused or cut: ParseField passes it on as the distance to
    // the next field, so a field that was not kept is still stepped over in full.
    return length + 8;
}

std::uint32_t Lyrics3Tag::AppendField(const char* idText, std::span<const char> data, std::uint32_t length,
                                      std::vector<std::string>* appendedIds) {
    if (count >= static_cast<std::uint32_t>(kSlotCount)) return 0;
    if (FieldAreaAfterStore(idText, length) > kMaxFieldArea) return 0;
    // When the call comes from ParseField, idText points into the field area, so the string
    // recorded here runs past the three ID characters up to the next NUL.
    if (appendedIds != nullptr) appendedIds->emplace_back(idText);
    Lyrics3Field& field = fields[count];
    field.SetUp(idText, Lyrics3Field::kMaxCapacity);
    field.CopyData(data, length);
    // Raised last: FieldAreaAfterStore and FindField look only at slots below count, so the new
    // slot must not be counted before it is filled.
    ++count;
    return length;
}

// A field starting "LYR00012" has its 12 data bytes at offset 8 and returns 20. The sixth byte of
// sizeText stays NUL to end the digits for sscanf. A negative size counts as the largest one, so
// the result is at least 8 and the caller's position always advances.
std::uint32_t Lyrics3Tag::ParseField(std::span<const char> rest, std::vector<std::string>* appendedIds) {
    char sizeText[6] = {};
    std::memcpy(sizeText, rest.data() + 3, std::min<std::size_t>(5, rest.size() > 3 ? rest.size() - 3 : 0));
    int declared = 0;
    // "%d" allows leading blanks and a sign; no number at all counts as the largest size.
    if (std::sscanf(sizeText, "%d", &declared) != 1) declared = static_cast<int>(Lyrics3Field::kMaxCapacity);
    if (declared < 0 || declared >= static_cast<int>(Lyrics3Field::kMaxCapacity)) {
        declared = static_cast<int>(Lyrics3Field::kMaxCapacity);
    }
    const std::uint32_t length = static_cast<std::uint32_t>(declared);
    // The payload is the whole remainder, not just this field; length limits the copy. When the
    // declared size runs past the end of the area, CopyData fills the missing bytes with NULs.
    const std::span<const char> payload = rest.size() > 8 ? rest.subspan(8) : std::span<const char>();
    return StoreField(rest.data(), payload, length, appendedIds);
}

Lyrics3Read ReadLyrics3Tag(const char* path, FileAccess access) {
    Lyrics3Read read;
    bool& hasId3v1 = read.hasId3v1;
    format::Lyrics3Version& version = read.version;
    InputFile in(path, access);
    FileError error = in.OpenError();
    const std::int64_t fileSize = in.IsOpen() ? static_cast<std::int64_t>(in.Size()) : -1;

    // A file shorter than a tag has none.
    std::uint8_t id3Marker[3] = {};
    bool markerRead = false;
    if (fileSize >= static_cast<std::int64_t>(format::kId3v1Size)) {
        const ReadResult marker = in.ReadAt(static_cast<std::uint64_t>(fileSize) - format::kId3v1Size, id3Marker);
        KeepFirst(error, marker.error);
        markerRead = marker.count == sizeof id3Marker;
    }
    hasId3v1 = markerRead && format::IsId3v1Marker(id3Marker);
    const std::int64_t base = hasId3v1 ? static_cast<std::int64_t>(format::kId3v1Size) : 0;

    const format::Lyrics3Search found = LocateForReader(in, fileSize, base);
    if (found.error) KeepFirst(error, found.error->cause);
    version = format::Lyrics3Version::None;
    if (found.place && !error) {
        // The lyrics (version 1) or the field area (version 2), read as located.
        std::string& work = found.place->version == format::Lyrics3Version::One ? read.lyrics : read.area;
        work.assign(static_cast<std::size_t>(found.place->contentSize), '\0');
        const ReadResult content =
            work.empty() ? ReadResult{}
                         : in.ReadAt(found.place->contentOffset,
                                     std::span(reinterpret_cast<std::uint8_t*>(work.data()), work.size()));
        KeepFirst(error, content.error);
        if (content.count == work.size()) {
            version = found.place->version;
        }
    }

    // A read that failed anywhere tells nothing about the tags: no tag, and
    // no offset a rewrite could trust.
    if (error) {
        hasId3v1 = false;
        version = format::Lyrics3Version::None;
    }
    if (version != format::Lyrics3Version::One) read.lyrics.clear();
    if (version != format::Lyrics3Version::Two) read.area.clear();
    // The layouts: "LYRICSBEGIN", the lyrics and "LYRICSEND" (11 + n + 9) for
    // version 1; "LYRICSBEGIN", the field area, six digits and "LYRICS200"
    // (11 + area + 6 + 9) for version 2.
    std::int64_t tagLength = 0;
    if (version == format::Lyrics3Version::One) tagLength = static_cast<std::int64_t>(read.lyrics.size()) + 20;
    if (version == format::Lyrics3Version::Two) tagLength = static_cast<std::int64_t>(read.area.size()) + 26;
    read.tagsOffset = fileSize < 0 || error ? -1 : fileSize - base - tagLength;
    read.found = version != format::Lyrics3Version::None;
    if (error) read.failure = StepFailed(path, in.IsOpen() ? FailureStep::Read : FailureStep::Open, error);
    return read;
}

Lyrics3Merged Lyrics3Tag::Merge(const Lyrics3Read& read) {
    Lyrics3Merged merged;
    merged.found = read.found;
    merged.failure = read.failure;
    hasId3v1 = read.hasId3v1;
    version = read.version;
    tagsOffset = read.tagsOffset;
    if (version == format::Lyrics3Version::One) {
        const auto length = static_cast<std::uint32_t>(read.lyrics.size());
        Lyrics().CopyData(read.lyrics, length);
    } else if (version == format::Lyrics3Version::Two) {
        // The area is followed by the string's NUL, which ends every ID caption and data copy.
        const std::string& area = read.area;
        std::size_t position = 0;
        while (position < area.size()) {
            if (area.size() - position < 8) break;   // a field head that does not fit ends the parse
            position += ParseField(std::span(area.data() + position, area.size() - position), &merged.appendedIds);
        }
        fieldsTotal = static_cast<std::int32_t>(FieldArea());
        fieldAreaSize = static_cast<std::int32_t>(area.size());
    } else {
        Lyrics().Clear();
    }
    lyricsLength = Lyrics().size;
    return merged;
}

bool Lyrics3Tag::Write(const char* path, FileAccess access) {
    ByteStream out(path, StreamMode::UpdateBinary, access);
    const std::int64_t size = out.Position();
    if (WriteTo(out) && out.Close()) return true;
    // Part of a tag (a full disk takes what fits) is found by no reader and
    // hides the end of the audio: the file gets its size back.
    if (size >= 0) out.Truncate(size);
    return false;
}

bool Lyrics3Tag::WriteTo(ByteStream& out) {
    const std::int64_t area = FieldArea();
    // The size field has six digits; a larger model is never written with a lying size.
    if (area > kMaxFieldArea) return false;
    bool written = out.WriteBlock(AsBytes(kBeginMarker));
    // Empty fields are written too, as 8 bytes such as "AUT00000". A failed field does not stop
    // the loop; it only makes the final result false.
    for (std::uint32_t i = 0; i < count; ++i) written = fields[i].Write(out) && written;
    char sizeText[8];
    // A freshly constructed model has eight heads of 8 bytes and the two bytes "11", so area is 66
    // and the text is "000077". The largest area allowed, 999988, gives 999999, which still fits
    // six digits.
    std::snprintf(sizeText, sizeof sizeText, "%06d", static_cast<int>(area + 11));
    written = out.WriteBlock(AsBytes(std::string_view(sizeText, kSizeDigits))) && written;
    written = out.WriteBlock(AsBytes(kVersion2End)) && written;
    written = out.Flush() && written;
    // Set even when a write failed, but left alone when the model was refused as too large.
    fieldAreaSize = static_cast<std::int32_t>(area);
    return written;
}

}   // namespace vorlix
