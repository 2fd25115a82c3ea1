// The ID3v2 tags of a file and what their texts read as: the tags at the
// start and the one appended at the end (a 2.4 tag with its footer), read
// from the tags' own bytes only, never the audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/id3v2_tag.h"
#include "text/legacy_text.h"

namespace vorlix::cli {

struct Id3v2Place {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;            // the tag's bytes in the file
    // The tag as stored; empty where it was read for its texts alone
    // (Id3v2Bytes::Texts, a large tag): its frames' unread bytes are counted
    // in the reading (Id3v2FrameRead::unread), never held.
    std::vector<std::uint8_t> bytes;
    format::Id3v2TagRead tag;
    bool appended = false;   // at the end, found by its footer
};

struct Id3v2FileRead {
    std::vector<Id3v2Place> tags;   // in file order
    std::uint64_t fileSize = 0;
    std::optional<Failure> failure;   // set: the file could not be opened or read
};

// Whole: every byte of each tag, for a rewrite. Texts: a large tag's
// pictures' data may be left unread (no Id3v2Place::bytes then), for what
// only shows a tag or tells what a rewrite would do.
enum class Id3v2Bytes { Whole, Texts };
Id3v2FileRead ReadId3v2File(const std::string& path, Id3v2Bytes bytes = Id3v2Bytes::Whole);

// Whether frames of the kind hold a description before their values
// (TXXX, COMM, USLT, APIC).
bool HasDescription(format::Id3v2FrameKind kind);

// A text of a frame as shown: UTF-8 by its reading.
struct Id3v2Shown {
    std::string utf8;
    const char* readAs = "";   // ascii, latin1, cp1252, cp932, utf8, utf16, utf16be, undecided
    // Read as another encoding than it declares (code page 932 or UTF-8 in
    // a Latin-1 text): what the fix rewrites.
    bool misdeclared = false;
    bool undecided = false;
};

// The texts of one frame as shown: its description first (empty for frames
// without one), then its values.
struct FrameTexts {
    Id3v2Shown description;
    std::vector<Id3v2Shown> values;
};

// The readings of every text of a tag, frame by frame. The Latin-1 texts of
// the tag vote (text/legacy_text.h) under the assumption; every other
// encoding is read as declared.
std::vector<FrameTexts> ReadTagTexts(const format::Id3v2TagRead& tag, LegacyAssumption assumption);

}   // namespace vorlix::cli
