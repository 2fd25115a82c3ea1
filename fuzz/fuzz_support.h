// Shared pieces of the fuzz targets: a scratch folder in memory-backed
// storage, whole-file helpers and a check that aborts (so that libFuzzer
// keeps the input as a finding). The targets call the operations directly,
// with no window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlix::fuzzing {

using Bytes = std::vector<std::uint8_t>;
// A folder of this process, removed at exit; on memory-backed storage when the
// machine has it, so that the many small files of a run cost no disk writes.
const std::string& ScratchFolder();
std::string ScratchFile(const char* name);

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
Bytes ReadWholeFile(const std::string& path);   // empty when missing
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

// Aborts with the condition and the place when it does not hold.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}   // namespace vorlix::fuzzing

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::vorlix::fuzzing::CheckFailed(#condition, __FILE__, __LINE__))
