// The clock both Wine benchmark programs time their work with: the
// performance counter (<chrono> cannot be built with the code page 932
// execution character set).
#pragma once

#include <windows.h>

#include <cstdint>

inline std::int64_t Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double SecondsSince(std::int64_t start) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(Now() - start) / static_cast<double>(frequency.QuadPart);
}
