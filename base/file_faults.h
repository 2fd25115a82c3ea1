// File faults on demand, under the native file calls: the n-th read or write
// fails with a chosen error, or the process stops there as if killed, or the
// disk fills after a number of bytes. Tests make one FileFaults value and
// hand it, in a FileAccess, to the operation they run, which gives it to the
// streams and new files it opens, and those to each read and write; the
// counts it keeps tell a sweep how many fault points a run has. Nothing of it
// is held anywhere else: a run given none (every program's) pays one pointer
// test a call.
#pragma once

#include <cstdint>
#include <functional>

namespace vorlix {

// The calls a fault can meet: a read or write of bytes, a move of the file
// offset, and a query of an open file's record (its size, identity or kind,
// the check just after an open included).
enum class FaultCall { Read, Write, Seek, Stat };
inline constexpr int kFaultCalls = 4;

enum class FaultEffect {
    Fail,     // the call fails with `error`, nothing transferred
    Stop,     // the process ends at once (_exit), no cleanup runs: a kill
    Meddle,   // the call runs after the test's action: another program changing a file
};

struct FaultPoint {
    FaultCall call = FaultCall::Read;
    std::uint64_t at = 0;   // the call that faults, counting from 1; 0: none
    FaultEffect effect = FaultEffect::Fail;
    int error = 0;          // 0: the system's generic I/O error
};

// The exit status of a process that a Stop fault ended.
inline constexpr int kStoppedByFault = 86;

class FileFaults {
public:
    FileFaults() = default;
    explicit FileFaults(FaultPoint point) : point_(point) {}
    // Writes beyond this many bytes, over all files, fail with "no space" (the
    // write that crosses the limit lands in part, as on a full disk).
    // Negative: no limit.
    void SetSpaceLeft(std::int64_t bytes) { spaceLeft_ = bytes; }
    // What a Meddle point does before its call.
    void SetMeddling(std::function<void()> action) { meddling_ = std::move(action); }

    // Called by the native layer before each call: gives the error the call
    // fails with, or 0 to let it run.
    int BeforeCall(FaultCall call);
    // Called by the native layer before a write of size bytes: how many of them may land.
    std::uint64_t WritableBytes(std::uint64_t size) const;
    void Wrote(std::uint64_t count);
    // Called by the native layer after a read gave count bytes.
    void GotBytes(std::uint64_t count) { bytesRead_ += count; }

    std::uint64_t Calls(FaultCall call) const { return calls_[static_cast<int>(call)]; }
    // The bytes all reads gave, over all files: what a run looked at.
    std::uint64_t BytesRead() const { return bytesRead_; }

private:
    FaultPoint point_{};
    std::int64_t spaceLeft_ = -1;
    std::uint64_t calls_[kFaultCalls] = {};
    std::uint64_t bytesRead_ = 0;
    std::function<void()> meddling_;
};

// How an operation reaches its files: straight through the system's calls,
// or through the faults a test gives. A small value, passed down by copy; the
// FileFaults it names must outlive the run.
struct FileAccess {
    FileFaults* faults = nullptr;
};

}   // namespace vorlix
