// New ID3v2 tags put into a file: in place through the journal when every
// tag keeps its size, else the file written anew and renamed over the old
// one. The caller holds the file's rewrite lock and took its snapshot
// before the first read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/in_place_write.h"

namespace vorlix::cli {

// One tag's new bytes, and the old ones at offset (empty where a tag is added).
struct TagChange {
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> old;
    std::vector<std::uint8_t> tag;
};

// Writes the changes, in file order. In place, only the span of bytes that
// differ goes through the journal; anew, a kill leaves the file as it was
// (and a temporary that the next run removes), and a file another program
// changed since read (the snapshot) keeps that change. Empty when written,
// else the failure, told as the file's (its name left empty): the file's
// Open or Read, else a refusal in the command's words ("the new file cannot
// be written", with the system's cause; "the tag could not be written: ...;
// the file is as it was"). The step table has no place for the new file's
// failures: it is the file's temporary, whose name no message gives.
std::optional<Failure> WriteTagChanges(const std::string& file, std::span<const TagChange> changes, const FileSnapshot* read);

}   // namespace vorlix::cli
