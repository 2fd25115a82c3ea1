// MPEG audio frames and tags as bytes, for the tests of the frame layer.
// Lengths are given by the tests themselves, worked out by hand from the
// format's formulas, so that a wrong table in the system shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/test_files.h"

namespace vorlix::testing {

using HeaderBytes = std::array<std::uint8_t, 4>;

// MPEG-1 Layer III, 44.1 kHz, joint stereo, no CRC.
inline constexpr HeaderBytes kL3At128{0xFF, 0xFB, 0x90, 0x64};      // 417 bytes
inline constexpr HeaderBytes kL3At128Pad{0xFF, 0xFB, 0x92, 0x64};   // 418 bytes
inline constexpr HeaderBytes kL3At64{0xFF, 0xFB, 0x50, 0x64};       // 208 bytes
inline constexpr HeaderBytes kL3At320{0xFF, 0xFB, 0xE0, 0x64};      // 1044 bytes
inline constexpr std::size_t kL3At128Length = 417;
// MPEG-2 Layer III, 22.05 kHz, 64 kb/s: 72 * 64000 / 22050 = 208 bytes, 576 samples.
inline constexpr HeaderBytes kMpeg2L3At64{0xFF, 0xF3, 0x80, 0x64};
// The same in mono: 208 bytes, 9 bytes of side information.
inline constexpr HeaderBytes kMpeg2MonoAt64{0xFF, 0xF3, 0x80, 0xC4};
// MPEG-1 Layer II, 44.1 kHz, 128 kb/s: 417 bytes, 1152 samples.
inline constexpr HeaderBytes kL2At128{0xFF, 0xFD, 0x80, 0x64};

// Free format: MPEG-1 Layer III, 44.1 kHz, joint stereo, bitrate index 0.
inline constexpr HeaderBytes kFreeL3{0xFF, 0xFB, 0x00, 0x64};
inline constexpr HeaderBytes kFreeL3Pad{0xFF, 0xFB, 0x02, 0x64};

// A frame: the header, then payload without FF bytes, length bytes in all.
inline Bytes FrameOf(const HeaderBytes& header, std::size_t length, std::uint32_t seed = 5) {
    Bytes frame = PatternBytes(length, seed);
    std::copy(header.begin(), header.end(), frame.begin());
    return frame;
}

// count frames of 417 bytes (MPEG-1 Layer III, 128 kb/s, 44.1 kHz).
inline Bytes CbrFrames(std::size_t count, std::uint32_t seed = 5) {
    Bytes all;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes frame = FrameOf(kL3At128, kL3At128Length, seed + static_cast<std::uint32_t>(i));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// count free-format frames of length bytes, every third one padded (one byte more).
inline Bytes FreeFrames(std::size_t count, std::size_t length = 653, std::uint32_t seed = 5) {
    Bytes all;
    for (std::size_t i = 0; i < count; ++i) {
        const bool padded = i % 3 == 2;
        const Bytes frame =
            FrameOf(padded ? kFreeL3Pad : kFreeL3, length + (padded ? 1 : 0), seed + static_cast<std::uint32_t>(i));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// Frames of changing bitrate: 64, 128 and 320 kb/s in turn (208, 417, 1044 bytes).
inline Bytes VbrFrames(std::size_t count) {
    const HeaderBytes headers[] = {kL3At64, kL3At128, kL3At320};
    const std::size_t lengths[] = {208, 417, 1044};
    Bytes all;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes frame = FrameOf(headers[i % 3], lengths[i % 3], static_cast<std::uint32_t>(i));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// The other encoders' information frame, by its published layout: an
// MPEG-1 Layer III frame of 128 kb/s whose side information is zero, and 32
// bytes after the header "VBRI", version 1, delay 576, quality 75, bytes,
// frames and a table of 100 entries of two bytes, scale 1, 4 frames each.
inline Bytes VbriFrame(std::uint32_t frames, std::uint32_t bytes) {
    Bytes frame(kL3At128Length, 0);
    std::copy(kL3At128.begin(), kL3At128.end(), frame.begin());
    const auto put = [&frame](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) frame[at + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    };
    std::copy_n("VBRI", 4, frame.begin() + 36);
    put(40, 1, 2);
    put(42, 576, 2);
    put(44, 75, 2);
    put(46, bytes, 4);
    put(50, frames, 4);
    put(54, 100, 2);
    put(56, 1, 2);
    put(58, 2, 2);
    put(60, 4, 2);
    for (std::size_t i = 0; i < 100; ++i) put(62 + 2 * i, bytes / 100, 2);
    return frame;
}

// An ID3v2 tag of the given body; with footer, a version 2.4 tag with its footer.
inline Bytes Id3v2Tag(const Bytes& body, bool footer = false) {
    const std::size_t n = body.size();
    const std::uint8_t size[4] = {static_cast<std::uint8_t>(n >> 21 & 0x7F), static_cast<std::uint8_t>(n >> 14 & 0x7F),
                                  static_cast<std::uint8_t>(n >> 7 & 0x7F), static_cast<std::uint8_t>(n & 0x7F)};
    Bytes tag{'I',     'D',
              '3',     static_cast<std::uint8_t>(footer ? 4 : 3),
              0,       static_cast<std::uint8_t>(footer ? 0x10 : 0),
              size[0], size[1],
              size[2], size[3]};
    tag.insert(tag.end(), body.begin(), body.end());
    if (footer) {
        const Bytes end{'3', 'D', 'I', 4, 0, 0x10, size[0], size[1], size[2], size[3]};
        tag.insert(tag.end(), end.begin(), end.end());
    }
    return tag;
}

inline Bytes Id3v1Tag() {
    Bytes tag = BytesOf("TAG");
    tag.resize(128, ' ');
    return tag;
}

inline Bytes Lyrics3v1Tag() { return BytesOf("LYRICSBEGINsome lyrics, version oneLYRICSEND"); }

inline Bytes Lyrics3v2Tag() {
    const std::string body =
        "LYRICSBEGININD00002"
        "10LYR00012line of text";
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return BytesOf(body + size + "LYRICS200");
}

// An APE tag of one item; version 2 with a header, or version 1 with a footer only.
inline Bytes ApeTag(bool withHeader) {
    const Bytes item = Concat({Bytes{5, 0, 0, 0, 0, 0, 0, 0}, BytesOf("Title"), Bytes{0}, BytesOf("Hello")});
    auto block = [&](bool isHeader) {
        const std::uint32_t size = static_cast<std::uint32_t>(item.size() + 32);
        std::uint32_t flags = withHeader ? 0x80000000u : 0;
        if (isHeader) flags |= 0x20000000u;
        Bytes b = BytesOf("APETAGEX");
        const std::uint32_t fields[] = {withHeader ? 2000u : 1000u, size, 1, flags};
        for (const std::uint32_t v : fields) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        b.resize(32, 0);
        return b;
    };
    return withHeader ? Concat({block(true), item, block(false)}) : Concat({item, block(false)});
}

}   // namespace vorlix::testing
