#include "stream/cut_by_time.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "base/path_names.h"
#include "stream/segment_copier.h"
#include "stream/written_pieces.h"

namespace vorlix {
namespace {

constexpr std::int64_t kPartLimit = std::int64_t{1} << 40;     // far beyond any time, far below overflow
constexpr std::int64_t kOffsetLimit = std::int64_t{1} << 40;   // far beyond any file size

// A decimal integer in the manner of the standard text-to-integer
// conversion; digits beyond any meaningful time saturate instead of overflowing.
std::int64_t ParseTimePart(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    std::int64_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        value = std::min(value * 10 + (part[i] - '0'), kPartLimit);
    }
    return negative ? -value : value;
}

// The name text: the time text without its ':' characters.
void NameTextOf(char (&dest)[kTimeFieldSize], const char* time) {
    std::size_t n = 0;
    for (const char* c = time; *c != '\0' && n + 1 < kTimeFieldSize; ++c) {
        if (*c != ':') dest[n++] = *c;
    }
    dest[n] = '\0';
}

}   // namespace

std::int32_t ParseTimeText(const char* text) {
    const std::string_view all(text);
    const auto colons = std::count(all.begin(), all.end(), ':');
    if (colons > 2) return 0;
    std::string_view hours, minutes, seconds = all;
    if (colons == 2) {
        const std::size_t first = all.find(':');
        const std::size_t second = all.find(':', first + 1);
        hours = all.substr(0, first);
        minutes = all.substr(first + 1, second - first - 1);
        seconds = all.substr(second + 1);
    } else if (colons == 1) {
        const std::size_t first = all.find(':');
        minutes = all.substr(0, first);
        seconds = all.substr(first + 1);
    }
    const std::int64_t total = ParseTimePart(hours) * 3600 + ParseTimePart(minutes) * 60 + ParseTimePart(seconds);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::optional<PieceReport> CutByTime(const PathBuffer& entry, std::span<const PathBuffer> listed,
                                     const CutOptions& options, FileAccess access) {
    const std::int32_t whole = ParseTimeText(options.wholeTime);
    const std::int32_t first = ParseTimeText(options.firstTime);
    const std::int32_t second = ParseTimeText(options.secondTime);
    if (whole == 0) return std::nullopt;

    char nameText[kTimeFieldSize];
    NameTextOf(nameText, second < first ? options.secondTime : options.firstTime);

    WrittenPieces pieces(listed, access);
    PieceInput input(entry.c_str(), pieces.Access());
    // The size of the file that is open: a name may change hands in between.
    if (!pieces.OpenInput(input, entry)) return pieces.Report();
    const auto size = static_cast<std::int64_t>(input.file.Size());
    // Wide arithmetic throughout: the byte offsets of large times on a large
    // file would overflow 32 bits.
    const std::int64_t fileSize = std::min<std::int64_t>(size, kOffsetLimit);
    const std::int64_t bytesPerSecond = fileSize / whole;
    // Offsets far beyond any file are all alike; clamping them keeps the difference in range.
    const auto offsetOf = [&](std::int32_t seconds) {
        return std::clamp<std::int64_t>(std::int64_t{seconds} * bytesPerSecond, -kOffsetLimit, kOffsetLimit);
    };
    const std::int64_t start = offsetOf(std::min(first, second));
    std::int64_t length = offsetOf(std::max(first, second)) - start;
    // A span reaching past the end (or a negative one, which the copier takes
    // as a very large count) runs to the end of the file.
    const std::int64_t rest = std::max<std::int64_t>(fileSize - std::max<std::int64_t>(start, 0), 0);
    if (length < 0 || length > rest) length = rest;

    WrittenPieces::SeekInput(input, start);
    PathBuffer base;
    StripExtension(base, PieceBaseOf(options.pieceBase, entry).c_str());
    PathBuffer pieceName;
    // A name that would not fit is left empty: the piece is skipped.
    if (!pieceName.Format("%s-%s.%s", base.c_str(), nameText, options.extension)) pieceName.clear();
    SyncCarry carry;   // a sync held back at the end of the piece is dropped with it
    pieces.Copy(input, entry, pieceName, static_cast<std::uint64_t>(length), options.syncCheck, carry);
    return pieces.Report();
}

}   // namespace vorlix
