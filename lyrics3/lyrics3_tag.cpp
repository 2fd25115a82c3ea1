#include "lyrics3/lyrics3_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_stream.h"
#include "id3/id3v1_tag.h"

namespace vorlix {
namespace {

constexpr std::string_view kBeginMarker = "LYRICSBEGIN";
constexpr std::string_view kVersion1End = "LYRICSEND";
constexpr std::string_view kVersion2End = "LYRICS200";
constexpr std::size_t kMarkerLength = 9;
constexpr std::size_t kSizeDigits = 6;

// A version-1 tag is searched in the last bytes of the file: room for the
// markers and up to 5089 bytes of lyrics.
constexpr std::int64_t kVersion1Window = 5109;
constexpr std::size_t kVersion1ReadLimit = 999999;

struct BuiltIn {
    const char* id;
    std::uint32_t capacity;
};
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

// The first occurrence of needle in haystack from position from on, or npos.
std::size_t Find(std::string_view haystack, std::string_view needle, std::size_t from = 0) {
    return haystack.find(needle, from);
}

// Six ASCII digits, or -1: anything else is no size the tag can be trusted by.
std::int64_t ParseTagSize(const std::uint8_t* digits) {
    std::int64_t value = 0;
    for (std::size_t i = 0; i < kSizeDigits; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return -1;
        value = value * 10 + (digits[i] - '0');
    }
    return value;
}

}   // namespace

Lyrics3Version EndMarkerVersion(std::span<const std::uint8_t> marker) {
    if (marker.size() < kMarkerLength) return Lyrics3Version::None;
    if (std::memcmp(marker.data(), kVersion1End.data(), kMarkerLength) == 0) return Lyrics3Version::One;
    if (std::memcmp(marker.data(), kVersion2End.data(), kMarkerLength) == 0) return Lyrics3Version::Two;
    return Lyrics3Version::None;
}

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
    version = Lyrics3Version::None;
    lyricsLength = 0;
    tagsOffset = -1;
    appendedIds_.clear();
}

std::vector<std::string> Lyrics3Tag::TakeAppendedIds() { return std::exchange(appendedIds_, {}); }

const Lyrics3Field* Lyrics3Tag::FindField(const char* idText) const {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (std::strncmp(fields[i].id, idText, 3) == 0) return &fields[i];
    }
    return nullptr;
}

Lyrics3Field* Lyrics3Tag::FindField(const char* idText) {
    return const_cast<Lyrics3Field*>(static_cast<const Lyrics3Tag*>(this)->FindField(idText));
}

std::uint32_t Lyrics3Tag::StoredLength(const char* idText, std::uint32_t length) const {
    const Lyrics3Field* field = FindField(idText);
    return std::min(length, field != nullptr ? field->capacity : Lyrics3Field::kMaxCapacity);
}

std::int64_t Lyrics3Tag::FieldArea() const {
    std::int64_t area = 0;
    for (std::uint32_t i = 0; i < count; ++i) area += fields[i].EncodedSize();
    return area;
}

std::int64_t Lyrics3Tag::FieldAreaAfterStore(const char* idText, std::uint32_t length) const {
    const std::int64_t area = FieldArea();
    const std::int64_t stored = StoredLength(idText, length);
    if (const Lyrics3Field* field = FindField(idText)) return area - field->size + stored;
    if (count >= static_cast<std::uint32_t>(kSlotCount)) return area;
    return area + stored + 8;
}

std::uint32_t Lyrics3Tag::StoreField(const char* idText, const char* data, std::uint32_t length) {
    return StoreField(idText, std::span<const char>(data, length), length);
}

std::uint32_t Lyrics3Tag::StoreField(const char* idText, std::span<const char> data, std::uint32_t length) {
    if (Lyrics3Field* field = FindField(idText)) {
        if (FieldAreaAfterStore(idText, length) <= kMaxFieldArea) field->CopyData(data, length);
    } else {
        AppendField(idText, data, length);
    }
    return length + 8;
}

std::uint32_t Lyrics3Tag::AppendField(const char* idText, std::span<const char> data, std::uint32_t length) {
    if (count >= static_cast<std::uint32_t>(kSlotCount)) return 0;
    if (FieldAreaAfterStore(idText, length) > kMaxFieldArea) return 0;
    appendedIds_.emplace_back(idText);
    Lyrics3Field& field = fields[count];
    field.SetUp(idText, Lyrics3Field::kMaxCapacity);
    field.CopyData(data, length);
    ++count;
    return length;
}

std::uint32_t Lyrics3Tag::ParseField(std::span<const char> rest) {
    char sizeText[6] = {};
    std::memcpy(sizeText, rest.data() + 3, std::min<std::size_t>(5, rest.size() > 3 ? rest.size() - 3 : 0));
    int declared = 0;
    // "%d" allows leading blanks and a sign; no number at all counts as the largest size.
    if (std::sscanf(sizeText, "%d", &declared) != 1) declared = static_cast<int>(Lyrics3Field::kMaxCapacity);
    if (declared < 0 || declared >= static_cast<int>(Lyrics3Field::kMaxCapacity)) {
        declared = static_cast<int>(Lyrics3Field::kMaxCapacity);
    }
    const std::uint32_t length = static_cast<std::uint32_t>(declared);
    const std::span<const char> payload = rest.size() > 8 ? rest.subspan(8) : std::span<const char>();
    return StoreField(rest.data(), payload, length);
}

bool Lyrics3Tag::ReadVersion1Lyrics(ByteStream& in) {
    std::vector<std::uint8_t> window(kVersion1ReadLimit);
    const std::size_t got = in.ReadBlock(window);
    if (in.IoError()) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(window.data()), got);

    const std::size_t begin = Find(bytes, kBeginMarker);
    if (begin == std::string_view::npos) return false;
    const std::size_t lyricsStart = begin + kBeginMarker.size();
    // The lyrics hold no NUL: an end marker counts only before the first NUL.
    std::size_t limit = bytes.find('\0', lyricsStart);
    if (limit == std::string_view::npos) limit = bytes.size();
    const std::string_view candidates = bytes.substr(0, limit);
    std::size_t end = Find(candidates, kVersion1End, lyricsStart);
    if (end == std::string_view::npos) end = Find(candidates, kVersion2End, lyricsStart);
    if (end == std::string_view::npos) return false;

    const std::uint32_t length = static_cast<std::uint32_t>(end - lyricsStart);
    Lyrics().CopyData(std::span(bytes.data() + lyricsStart, length), length);
    return true;
}

TagRead Lyrics3Tag::Read(const char* path, FileAccess access) {
    ByteStream in(path, StreamMode::ReadBinary, access);
    std::int64_t fileSize = -1;
    if (in.Seek(0, SeekOrigin::End)) fileSize = in.Position();

    std::uint8_t id3Marker[3] = {};
    in.Seek(-static_cast<std::int64_t>(kId3v1TagSize), SeekOrigin::End);
    const bool markerRead = in.ReadBlock(id3Marker) == sizeof id3Marker;
    hasId3v1 = markerRead && IsId3v1Tag(id3Marker);
    const std::int64_t base = hasId3v1 ? static_cast<std::int64_t>(kId3v1TagSize) : 0;

    std::uint8_t endMarker[kMarkerLength] = {};
    in.Seek(-(base + static_cast<std::int64_t>(kMarkerLength)), SeekOrigin::End);
    version = in.ReadBlock(endMarker) == kMarkerLength ? EndMarkerVersion(endMarker) : Lyrics3Version::None;

    if (version == Lyrics3Version::One) {
        if (!in.Seek(-(kVersion1Window + base), SeekOrigin::End)) {
            in.ClearState();
            in.Seek(0, SeekOrigin::Start);
        }
        // An end marker without its start in the window is no tag: removal must
        // not strip a length that the file does not bear out.
        if (!ReadVersion1Lyrics(in)) version = Lyrics3Version::None;
    } else if (version == Lyrics3Version::Two) {
        std::uint8_t sizeDigits[kSizeDigits] = {};
        in.Seek(-(15 + base), SeekOrigin::End);
        const std::int64_t tagSize = in.ReadBlock(sizeDigits) == kSizeDigits ? ParseTagSize(sizeDigits) : -1;
        const std::int64_t area = tagSize - static_cast<std::int64_t>(kBeginMarker.size());
        // The whole tag, start marker included, must lie inside the file.
        if (tagSize < static_cast<std::int64_t>(kBeginMarker.size()) || fileSize < 0 || area + 26 + base > fileSize) {
            version = Lyrics3Version::None;
        } else {
            std::vector<char> work(static_cast<std::size_t>(area) + 1, '\0');
            in.Seek(-(15 + base + area), SeekOrigin::End);
            const std::size_t got =
                area > 0 ? in.ReadBlock(std::span(reinterpret_cast<std::uint8_t*>(work.data()), area)) : 0;
            if (got != static_cast<std::size_t>(area)) {
                version = Lyrics3Version::None;
            } else {
                // work holds a NUL after the area, which ends every ID caption and data copy.
                std::int64_t position = 0;
                while (position < area) {
                    if (area - position < 8) break;   // a field head that does not fit ends the parse
                    const std::span<const char> rest(work.data() + position, static_cast<std::size_t>(area - position));
                    position += ParseField(rest);
                }
                fieldsTotal = static_cast<std::int32_t>(FieldArea());
                fieldAreaSize = static_cast<std::int32_t>(area);
            }
        }
    }

    // A read that failed anywhere (the stream keeps its error to the end)
    // tells nothing about the tags: no tag, and no offset a rewrite could trust.
    const FileError error = in.IoError();
    if (error) {
        hasId3v1 = false;
        version = Lyrics3Version::None;
    }
    if (version == Lyrics3Version::None) Lyrics().Clear();
    lyricsLength = Lyrics().size;
    // The layouts: "LYRICSBEGIN", the lyrics and "LYRICSEND" (11 + n + 9) for
    // version 1; "LYRICSBEGIN", the field area, six digits and "LYRICS200"
    // (11 + area + 6 + 9) for version 2.
    std::int64_t tagLength = 0;
    if (version == Lyrics3Version::One) tagLength = static_cast<std::int64_t>(lyricsLength) + 20;
    if (version == Lyrics3Version::Two) tagLength = static_cast<std::int64_t>(fieldAreaSize) + 26;
    tagsOffset = fileSize < 0 || error ? -1 : fileSize - base - tagLength;
    return {version != Lyrics3Version::None, error};
}

bool Lyrics3Tag::Write(const char* path, FileAccess access) {
    ByteStream out(path, StreamMode::UpdateBinary, access);
    const std::int64_t size = out.Position();
    if (WriteTo(out) && out.Close()) return true;
    // Part of a tag (a full disk takes what fits) is found by no reader and
    // hides the end of the audio: the file gets its size back.
    if (size >= 0 && out.IsOpen()) TruncateNativeFile(out.SynchronizedDescriptor(), size);
    return false;
}

bool Lyrics3Tag::WriteTo(ByteStream& out) {
    const std::int64_t area = FieldArea();
    // The size field has six digits; a larger model is never written with a lying size.
    if (area > kMaxFieldArea) return false;
    bool written = out.WriteBlock(AsBytes(kBeginMarker));
    for (std::uint32_t i = 0; i < count; ++i) written = fields[i].Write(out) && written;
    char sizeText[8];
    std::snprintf(sizeText, sizeof sizeText, "%06d", static_cast<int>(area + 11));
    written = out.WriteBlock(AsBytes(std::string_view(sizeText, kSizeDigits))) && written;
    written = out.WriteBlock(AsBytes(kVersion2End)) && written;
    written = out.Flush() && written;
    fieldAreaSize = static_cast<std::int32_t>(area);
    return written;
}

}   // namespace vorlix
