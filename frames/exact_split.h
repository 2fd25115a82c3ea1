// Sample-exact pieces of a Layer III stream, without decoding it. A piece
// holds exactly the samples [start, end) of the source's decode: it keeps
// the source's frames from a little before start (so that the decoder's
// overlap has settled by start) to a little after end, starts with a silent
// frame that carries the bit-reservoir bytes its first kept frame takes
// from the frames before it, and says in its Xing/Info frame's encoder
// extension how many samples the decoder drops at each end.
//
// Samples are counted as a gapless decoder gives them: the source's encoder
// delay D and padding P (from its encoder extension) trimmed, so that the
// decode holds frames * spf - D - P samples. A source without an extension
// decodes untrimmed; it is taken as D = -529 (the decoder's own delay
// left in) and P = 529.
//
// The silent frame's body also records where the piece came from (the
// source's frame count, the piece's first frame and its sample span,
// frames/piece_record.h), so that a join can put pieces back together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frames/file_io.h"
#include "frames/frame_error.h"

namespace vorlix::frames {

// One span of seconds: sample round(from * rate) to round(to * rate). A span
// that starts past the end fails; one that ends past it is cut there.
struct ExactSpan {
    double from = 0;
    double to = 0;
};
// Pieces of seconds each (boundaries at round(k * seconds * rate)); the last
// takes what is left.
struct ExactEvery {
    double seconds = 0;
};
// That many pieces, whose lengths differ by at most one sample.
struct ExactParts {
    std::uint32_t parts = 0;
};
// Pieces of at most maxBytes bytes each, every frame and tag counted.
struct ExactSize {
    std::uint64_t maxBytes = 0;
};
// Pieces given one by one (a CUE sheet's tracks): each starts at its own
// point and runs to the next one's start, the last to the end of the audio.
// Each gets the tags given with it instead of the source's.
struct ExactTrack {
    std::string path;
    // Where the piece starts, in 75ths of a second (a CUE sheet's frames):
    // sample round(startCueFrames * rate / 75).
    std::uint64_t startCueFrames = 0;
    std::vector<std::uint8_t> leadingTags;    // before the audio (an ID3v2 tag)
    std::vector<std::uint8_t> trailingTags;   // after it (an ID3v1 tag)
};
struct ExactTracks {
    std::vector<ExactTrack> tracks;
};

using ExactRule = std::variant<ExactSpan, ExactEvery, ExactParts, ExactSize, ExactTracks>;

struct ExactRequest {
    std::string input;
    ExactRule rule;
    std::string extension = "mp3";   // of the numbered pieces' names (not of tracks, which name themselves)
    // A cut's own name, known before the run: the piece is written beside
    // it under a temporary name and takes it when whole, replacing a file of
    // that name only with replace. Empty: named as a numbered piece.
    std::string output = {};
    bool replace = true;
};

struct ExactPieceInfo {
    std::string path;
    std::uint64_t startSample = 0;   // in the source's decode
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;   // audio frames, the silent ones included
};

struct ExactResult {
    std::vector<ExactPieceInfo> pieces;   // none when error is set
    std::optional<Failure> error;
    std::uint32_t rate = 0;   // the source's sample rate, which the samples are counted in
};

// Any failure leaves no piece and no temporary file; pieces take their names
// only when all are complete. Layer I and II sources are
// refused (Refusal::NotExactable), and so is a free-format source whose
// frames do not keep one length (Refusal::FreeFormat); one that does
// gives pieces whose every frame has that length. In a mono MPEG-2 or 2.5
// stream, a piece whose start no lead-in of silent frames fits (one decoder
// rounds by its count of synthesised frames) is refused
// (Refusal::SynthesisCount). Numbered pieces are named
// as the frame mode names them (PieceName); pieces get the source's leading
// tags on the first and its trailing tags on the last, as in the frame mode,
// unless given their own (ExactTracks).
ExactResult SplitExact(const ExactRequest& request, FileAccess access = {});
ExactResult SplitExact(ByteSource& input, const ExactRequest& request, FileAccess access = {});

}   // namespace vorlix::frames
