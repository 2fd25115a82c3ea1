// CopySegment, piece after piece, over a file made of the input, compared with
// a byte-wise model of the copier: every piece's bytes, the carried frame
// sync, how far the input was consumed and whether it reached its end. With
// every piece writable, the pieces joined give the input back.
//   byte 0     bit 0: sync check; bit 1: some pieces cannot be created;
//              bit 2: a sync is carried in from before; bits 3-4: cut-size scale
//              (x1, x64, x4096, x65536); bits 5-7: the body is repeated
//              1, 2, 3, 16, 64, 256, 1024 or 4096 times (at most 1 MiB)
//   bytes 1-8  four cut sizes, 16 bits each, used in turn; 0xFFFF means the
//              largest count (a negative size), 0xFFFE means 0
//   the rest   the body of the file
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stream/segment_copier.h"

using namespace vorlix;
using namespace vorlix::fuzzing;

namespace {

constexpr std::size_t kMaxFile = 1u << 20;   // four of the copier's blocks
constexpr int kMaxPieces = 48;

// The copier as written byte by byte: plain phase, then the extension to the
// next sync. Not traced for coverage: its byte loop would otherwise cost more
// than the copier itself, and its branches say nothing of the code under test.
#define VORLIX_UNTRACED __attribute__((no_sanitize("coverage", "address")))

struct Model {
    const std::uint8_t* input;
    std::size_t size;
    std::size_t position = 0;
    bool atEnd = false;
    bool pending = false;
    std::uint8_t second = 0;

    VORLIX_UNTRACED inline bool Next(std::uint8_t& byte) {
        if (atEnd || position >= size) {
            atEnd = true;
            return false;
        }
        byte = input[position++];
        return true;
    }

    VORLIX_UNTRACED Bytes Copy(std::uint32_t n, bool syncCheck) {
        // A piece holds at most a carried sync and the rest of the input, or
        // the carry, the plain phase and an extension that ends on a pair.
        const std::uint64_t phase = std::max<std::uint64_t>(n, 1);
        const std::uint64_t most = 2 + phase + (syncCheck ? phase + 1 : 0);
        Bytes piece(static_cast<std::size_t>(std::min<std::uint64_t>(size - position + 2, most)));
        std::uint8_t* out = piece.data();
        std::size_t length = 0;
        if (pending) {
            out[length++] = 0xFF;
            out[length++] = second;
            pending = false;
        }
        std::uint8_t byte = 0;
        std::uint32_t i = 0;
        do {
            ++i;
            if (!Next(byte)) break;
            out[length++] = byte;
        } while (i < n);
        if (syncCheck) {
            std::uint32_t j = 0;
            do {
                ++j;
                if (!Next(byte)) break;
                if (byte != 0xFF) {
                    out[length++] = byte;
                } else {
                    std::uint8_t next = 0;
                    ++j;
                    if (!Next(next)) {
                        out[length++] = 0xFF;
                        break;
                    }
                    if (next > 0xE0) {
                        pending = true;
                        second = next;
                        break;
                    }
                    out[length++] = 0xFF;
                    out[length++] = next;
                }
            } while (j < n);
        }
        piece.resize(length);
        return piece;
    }
};

std::uint32_t CutSize(std::uint16_t raw, int scale) {
    if (raw == 0xFFFF) return 0xFFFFFFFFu;
    if (raw == 0xFFFE) return 0;
    static constexpr std::uint32_t kScales[] = {1, 64, 4096, 65536};
    return raw * kScales[scale];
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::uint8_t options = data[0];
    const bool syncCheck = (options & 1) != 0;
    const bool someUnwritable = (options & 2) != 0;
    const bool carriedIn = (options & 4) != 0;
    const int scale = (options >> 3) & 3;
    static constexpr std::size_t kRepeats[] = {1, 2, 3, 16, 64, 256, 1024, 4096};
    const std::size_t repeats = kRepeats[options >> 5];
    std::uint16_t sizes[4];
    for (int k = 0; k < 4; ++k) sizes[k] = static_cast<std::uint16_t>(data[1 + 2 * k] | (data[2 + 2 * k] << 8));

    const std::span<const std::uint8_t> body(data + 9, size - 9);
    Bytes input;
    for (std::size_t r = 0; r < repeats && input.size() + body.size() <= kMaxFile; ++r) {
        input.insert(input.end(), body.begin(), body.end());
    }
    const std::string inputPath = ScratchFile("input.mp3");
    WriteWholeFile(inputPath, input);

    Model model{input.data(), input.size()};
    SyncCarry syncCarry;
    if (carriedIn) {
        syncCarry = SyncCarry{true, 0xF3};
        model.pending = true;
        model.second = 0xF3;
    }

    PieceInput stream(inputPath.c_str());
    FUZZ_CHECK(stream.file.IsOpen());
    Bytes joined;
    bool everyPieceWritten = true;
    const std::string missingFolderPiece = ScratchFolder() + "/no-such-folder/piece.mp3";
    for (int piece = 0;; ++piece) {
        const std::uint32_t n = piece < kMaxPieces ? CutSize(sizes[piece % 4], scale) : 0xFFFFFFFFu;
        const bool unwritable = someUnwritable && (sizes[piece % 4] & 1) != 0;
        const std::string name = unwritable ? missingFolderPiece : ScratchFile("piece.mp3");
        RemoveFile(ScratchFile("piece.mp3"));
        PathBuffer pieceName;
        FUZZ_CHECK(pieceName.Assign(name));

        CopySegment(stream, pieceName, n, syncCheck, syncCarry);
        const Bytes expected = model.Copy(n, syncCheck);

        FUZZ_CHECK(syncCarry.pending == model.pending);
        if (model.pending) FUZZ_CHECK(syncCarry.secondByte == model.second);
        FUZZ_CHECK(stream.ended == model.atEnd);
        FUZZ_CHECK(stream.Done() == model.atEnd);
        if (!unwritable) {
            // A piece that receives no byte is not created.
            FUZZ_CHECK(FileExists(name) == !expected.empty());
            const Bytes written = ReadWholeFile(name);
            FUZZ_CHECK(written == expected);
            joined.insert(joined.end(), written.begin(), written.end());
        } else {
            FUZZ_CHECK(!FileExists(name));
            everyPieceWritten = false;
        }
        if (stream.Done()) break;
        // The input is positioned after the last byte consumed.
        FUZZ_CHECK(stream.offset == model.position);
    }
    FUZZ_CHECK(!model.pending);
    Bytes whole;
    if (carriedIn) whole = {0xFF, 0xF3};
    whole.insert(whole.end(), input.begin(), input.end());
    if (everyPieceWritten) FUZZ_CHECK(joined == whole);
    return 0;
}
