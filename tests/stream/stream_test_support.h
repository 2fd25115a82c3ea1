// Shared helpers of the stream operation tests: the input list set up for a
// direct call, and slices of test bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_list.h"
#include "support/test_files.h"

namespace vorlix::testing {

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
