// Real MP3 files for the tests of this folder, made when the first test asks
// for them (scripts/make-corpus.sh: sox and lame), and what the tests know
// about them independently of the system: where the ID3v2 tag ends, where
// every frame begins, where the audio ends. Also the outside programs the
// tests check results with (ffmpeg, exiftool, php-getid3).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/commands.h"
#include "support/test_files.h"

namespace vorlix::testing {

struct CorpusFile {
    std::string name;   // file name in the corpus folder
    std::string path;   // never written to: tests work on copies
    Bytes bytes;
    std::size_t audioStart = 0;        // offset of the first frame (after an ID3v2 tag)
    std::size_t audioEnd = 0;          // one past the last frame; tags follow
    std::vector<std::size_t> frames;   // offset of every frame, in order
    bool crc = false;                  // a CRC follows every frame header
};

// Corpus file names.
inline constexpr const char* kCbr = "cbr128.mp3";
inline constexpr const char* kVbr = "vbr.mp3";
inline constexpr const char* kMpeg2Crc = "mpeg2-crc.mp3";
inline constexpr const char* kCover = "cover.mp3";
inline constexpr const char* kId3v1 = "id3v1.mp3";           // audio and an ID3v1.1 tag
inline constexpr const char* kLyrics200 = "lyrics200.mp3";   // audio, Lyrics3 v2.00, ID3v1
inline constexpr const char* kLyrics1 = "lyrics1.mp3";       // audio, Lyrics3 v1, ID3v1

// The files made by the encoder itself, without tags of their own at the end.
inline const std::vector<std::string>& PlainAudioFiles() {
    static const std::vector<std::string> names{kCbr, kVbr, kMpeg2Crc, kCover};
    return names;
}

class Corpus {
public:
    // The corpus of this process: made once, into a temporary folder, unless
    // VORLIX_CORPUS_DIR names a folder that already holds it (ctest makes one
    // per run, tests/corpus/corpus.cmake), which is then only read. Null when a
    // tool is missing (reason says which) or making failed (failed is set).
    static const Corpus* Get(std::string& reason, bool& failed);

    const CorpusFile& File(const std::string& name) const;
    const std::string& folder() const { return folder_; }

    // The Lyrics3 tags the corpus adds in front of the ID3v1 tag.
    static Bytes Lyrics200Tag();
    static Bytes Lyrics1Tag();

private:
    std::string folder_;
    std::map<std::string, CorpusFile> files_;
};

// A test of this folder: skips when the corpus cannot be made for want of a tool.
class CorpusTest : public ::testing::Test {
protected:
    void SetUp() override;
    const Corpus& corpus() const { return *corpus_; }
    const CorpusFile& File(const std::string& name) const { return corpus_->File(name); }

private:
    const Corpus* corpus_ = nullptr;
};

// ---- independent knowledge of MPEG audio (Layer III) ----

// Size of a leading ID3v2 tag, header and footer included; 0 when there is none.
std::size_t Id3v2TagSize(const Bytes& bytes);
// Length of the Layer III frame whose header starts at offset; 0 when no valid header is there.
std::size_t LayerThreeFrameLength(const Bytes& bytes, std::size_t offset);
// Byte pairs that pass the frame sync rule (FF, then a byte above E0), scanned as the system scans.
std::vector<std::size_t> SyncPairOffsets(const Bytes& bytes, std::size_t from, std::size_t to);
bool PassesSyncRule(const Bytes& bytes, std::size_t offset);

// ---- outside programs ----

bool ToolAvailable(const std::string& tool);
// What ffmpeg prints while decoding the whole file, at its error level; empty when it decodes cleanly.
std::string DecodeErrors(const std::string& path);
// The same for bytes that are not in a file yet (written to a temporary one).
std::string DecodeErrorsOf(const Bytes& bytes);
// The ID3v1 fields as exiftool reads them, numbers as numbers (Title, Artist, Album, Year, Comment, Track, Genre).
std::map<std::string, std::string> ExifToolId3v1(const std::string& path);
// The first frame header as exiftool reads it, raw field values (MPEGAudioVersion, AudioLayer, ...).
std::map<std::string, std::string> ExifToolMpeg(const std::string& path);
// The Lyrics3 tag as php-getid3 reads it: "version", "offset" (the tag's start), "end" (one past its end),
// "id3v1.title", "warnings" (joined) and one entry per field ID.
std::map<std::string, std::string> GetId3Lyrics3(const std::string& path);

// Copies a corpus file into a folder under the given name; gives the new path.
std::string CopyInto(const TempDir& dir, const CorpusFile& file, const std::string& name);

}   // namespace vorlix::testing

// Skips the rest of a test when an outside program is missing.
#define VORLIX_NEED_TOOL(tool)                                                                 \
    do {                                                                                       \
        if (!::vorlix::testing::ToolAvailable(tool)) GTEST_SKIP() << tool " is not installed"; \
    } while (0)
