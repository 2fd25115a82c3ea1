// FindFirstSync on a file made of the input, compared with a byte-wise scan
// (which starts after a leading ID3v2 tag), DecodeFrameHeader on the four
// bytes found there, and the display text ShowFrameHeader builds from them.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stream/frame_header.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

namespace {

// Length of a leading ID3v2 tag: "ID3", version and revision below 0xFF, flags,
// four size bytes below 0x80; a footer adds 10 more. 0 when the file has none.
std::size_t LeadingTagLength(std::span<const std::uint8_t> file) {
    if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0 || file[3] == 0xFF || file[4] == 0xFF) return 0;
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (file[i] >= 0x80) return 0;
        size = (size << 7) | file[i];
    }
    return 10 + size + ((file[5] & 0x10) != 0 ? 10 : 0);
}

// The count of the byte-wise scan: up to and including the sync's 0xFF, or every byte.
std::int64_t ReferenceScan(std::span<const std::uint8_t> file) {
    std::size_t i = std::min(LeadingTagLength(file), file.size());
    std::int64_t count = static_cast<std::int64_t>(i);
    while (i < file.size()) {
        const std::uint8_t b = file[i++];
        ++count;
        if (b != 0xFF) continue;
        if (i >= file.size()) break;
        const std::uint8_t second = file[i++];
        ++count;
        if (second > 0xE0) return count - 1;
    }
    return count;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const std::string path = ScratchFile("header.mp3");
    WriteWholeFile(path, file);

    const std::int64_t found = FindFirstSync(path.c_str());
    FUZZ_CHECK(found == ReferenceScan(file));

    const std::int64_t position = found - 1 > 0 ? found - 1 : 0;
    std::uint8_t header[4] = {};
    for (std::size_t k = 0; k < 4 && position + k < size; ++k) header[k] = data[position + k];
    FrameHeaderFields fields;
    const int usable = DecodeFrameHeader(header, fields);
    const int layerCode = (header[1] >> 1) & 3;
    const int brIndex = header[2] >> 4;
    const int frIndex = (header[2] >> 2) & 3;
    FUZZ_CHECK(usable == (frIndex < 3 && brIndex >= 1 && brIndex <= 14 && layerCode != 0 ? 1 : 0));
    FUZZ_CHECK(fields.version == ((header[1] >> 3) & 1));
    FUZZ_CHECK(fields.layer == (usable ? 4 - layerCode : layerCode));
    FUZZ_CHECK(fields.error == (usable ? 1 - (header[1] & 1) : (header[1] & 1)));
    FUZZ_CHECK(fields.br_index == brIndex && fields.fr_index == frIndex);
    FUZZ_CHECK(fields.padding == ((header[2] >> 1) & 1) && fields.ext == (header[2] & 1));
    FUZZ_CHECK(fields.mode == (header[3] >> 6) && fields.mode_ext == ((header[3] >> 4) & 3));
    FUZZ_CHECK(fields.copyright == ((header[3] >> 3) & 1) && fields.original == ((header[3] >> 2) & 1));
    FUZZ_CHECK(fields.emphasis == (header[3] & 3));

    // The display: nothing for an empty file, else the bytes at the position and the position.
    const auto view = ReadFirstFrameHeader(path.c_str()).view;
    if (static_cast<std::size_t>(position) >= size) {
        FUZZ_CHECK(!view.has_value());
    } else {
        FUZZ_CHECK(view.has_value() && view->position == position && view->usable == (usable == 1));
        const std::string display = FormatFrameHeader(*view);
        char expected[64];
        std::snprintf(expected, sizeof expected, "header: %02x %02x %02X %02x (%lld)\r\n", header[0], header[1],
                      header[2], header[3], static_cast<long long>(position));
        FUZZ_CHECK(display.rfind(expected, 0) == 0);
    }
    return 0;
}
