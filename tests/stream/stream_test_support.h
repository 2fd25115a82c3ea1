// Shared helpers of the stream operation tests: the input list set up for a
// direct call, and slices of test bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/path_buffer.h"
#include "support/test_files.h"

namespace vorlix::testing {

// The files an operation is handed, kept as the main dialog keeps its list:
// 40 entries, the first count of them listed.
struct InputList {
    PathBuffer entries[40];
    int count = 0;

    std::span<const PathBuffer> Listed() const { return {entries, static_cast<std::size_t>(count)}; }
};

// The list an operation is handed: the first entries of list, as the dialogs pass them.
inline void SetInputList(InputList& list, const std::vector<std::string>& paths) {
    list = InputList{};
    for (const auto& p : paths) list.entries[list.count++].AssignCut(p);
}

inline PathBuffer PathOf(const std::string& path) {
    PathBuffer buffer;
    buffer.AssignCut(path);
    return buffer;
}

inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}   // namespace vorlix::testing
