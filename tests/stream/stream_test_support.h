// Shared helpers of the stream operation tests: the input list and the job
// settings set up for a direct call, and frame-like test bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_list.h"
#include "stream/segment_copier.h"
#include "support/test_files.h"

namespace vorlix::testing {

inline void SetInputList(const std::vector<std::string>& paths) {
    inputList = InputList{};
    for (const auto& p : paths) inputList.entries[inputList.count++].AssignCut(p);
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

}  // namespace vorlix::testing
