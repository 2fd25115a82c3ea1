#pragma once

#include <cstdint>

namespace vorlix {

struct FrameHeaderFields {
    int version = 0;
    int layer = 0;
    int error = 0;
    int br_index = 0;
    int fr_index = 0;
    int padding = 0;
    int ext = 0;
    int mode = 0;
    int mode_ext = 0;
    int copyright = 0;
    int original = 0;
    int emphasis = 0;
};

void ShowFrameHeader(const char* path);
std::int32_t FindFirstSync(const char* path);
int DecodeFrameHeader(const std::uint8_t (&bytes)[4], FrameHeaderFields& fields);

}  // namespace vorlix
