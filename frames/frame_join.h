// Joining MP3 files on frame boundaries into one clean stream: the first
// input's leading tags, one new Xing/Info frame with an encoder extension
// that describes the whole, the inputs' audio frames, the last input's
// trailing tags. Every other tag, every information frame of the inputs and
// every byte between frames that is no frame is left out.
//
// The extension's delay is the first input's and its padding the last
// one's, so that a gapless decoder trims the output as it trims those two.
// An input without an extension decodes untrimmed; it is taken as delay
// -529 and padding 529 (the decoder's own delay left in), and an output that
// starts with one gets two granules of silence before it, so that a delay of
// 1152 - 529 keeps its start as it was.
//
// Sample-exact pieces of one source (frames/piece_record.h), joined in
// order, are put back together: their silent frames and the frames a piece
// holds that the one before it already gave are left out, once those are
// found byte for byte the same, and the output's audio frames are the
// source's, decoding to the source's samples over the pieces' spans.
// Between files encoded apart, the joint keeps a gap (the first file's
// padding and the next one's delay) that no join without a new encoding
// removes; the result names it, and a next file whose first frame takes
// reservoir bytes from frames that are not its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frames/file_io.h"
#include "frames/frame_error.h"
#include "format/mpeg_header.h"

namespace vorlix::frames {

struct FrameJoinRequest {
    std::vector<std::string> inputs;   // in order
    std::string output;                // never one of the inputs
    // Join inputs of different streams (sample rate, channels, MPEG version,
    // layer) all the same; the output's information frame then speaks for
    // the first input's stream.
    bool force = false;
};

// What an input's frames have that the first input's have not.
// FreeFormat: one is free format and the other not, or both are of
// different lengths; a decoder holds the length of the first it meets.
enum class StreamTrait : std::uint8_t { Layer, Version, SampleRate, Channels, FreeFormat };

struct StreamMismatch {
    std::size_t input = 0;   // which input, counting from 0
    StreamTrait trait = StreamTrait::Layer;
    format::MpegHeader first;   // the first input's first frame
    format::MpegHeader other;   // the frame of that input that differs
};

struct FrameJoint {
    std::size_t after = 0;   // the input before the joint, counting from 0
    // Pieces of one source met there and were put back together: no gap.
    bool rejoined = false;
    // Samples a gapless decode holds there that neither input's own decode
    // has (the one's padding and the next one's delay); negative when fewer.
    std::int64_t gapSamples = 0;
    // The next input's first frame takes reservoir bytes from the frames
    // before it, and those are another file's.
    bool reservoirMissing = false;
};

struct FrameJoinResult {
    std::uint64_t frames = 0;    // audio frames, the information frame not counted
    std::uint64_t bytes = 0;     // of the output file
    std::uint64_t samples = 0;   // of its gapless decode: frames' samples less delay and padding
    // The output's encoder delay and padding, as its extension holds them;
    // none for an output without an information frame (Layer I and II),
    // which decodes untrimmed.
    std::optional<std::uint16_t> delay;
    std::optional<std::uint16_t> padding;
    // Every joint put pieces of one source back together.
    bool rejoined = false;
    std::vector<FrameJoint> joints;     // one between each two inputs
    std::uint64_t skippedBytes = 0;     // bytes between frames that were no frame, left out
    std::optional<StreamMismatch> mismatch;   // set with Refusal::StreamsDiffer
    std::optional<Failure> error;          // its file names the input or the output
};

// Any failure leaves no output and no temporary file; the output takes its
// name only when it is complete, replacing a file of that name after it is
// flushed. Memory stays the same whatever the inputs' sizes: the audio is
// copied in blocks. An input whose frames are not of the first input's
// stream (its layer included) fails the join (Refusal::StreamsDiffer)
// unless request.force is set.
FrameJoinResult JoinFrames(const FrameJoinRequest& request, FileAccess access = {});

// "layer", "MPEG version", "sample rate", "channels", "frame length"
const char* TraitName(StreamTrait trait);

}   // namespace vorlix::frames
