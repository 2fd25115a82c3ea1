/*
 * Builds a set of MP3 files once per process and works out, with its own small MPEG parser, where
 * the tags, frames and audio of each lie, so that tests can compare results with values obtained
 * independently. Corpus::Get finds or makes the files, derives two more with Lyrics3 tags, and
 * runs each through Analyse before handing out the corpus. Its outcome, failures included, is kept
 * in a static that the tests share, and CorpusTest::SetUp turns it into a run, a skip or a
 * failure. The rest runs ffmpeg, exiftool and PHP through the shell and turns their output into
 * strings and maps.
 */
#include "corpus/corpus.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace vorlix::testing {

namespace {

// Bit rates in kb/s by index, and sampling rates in Hz by index, for Layer III.
constexpr std::array<int, 16> kMpeg1Rates{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
// Also used for MPEG-2.5. The zeros at indexes 0 and 15 are never used in a length, since
// LayerThreeFrameLength rejects both.
constexpr std::array<int, 16> kMpeg2Rates{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Three entries are enough for a two-bit index because the reserved value 3 is rejected before the
// lookup.
constexpr std::array<int, 3> kMpeg1Frequencies{44100, 48000, 32000};
constexpr std::array<int, 3> kMpeg2Frequencies{22050, 24000, 16000};
constexpr std::array<int, 3> kMpeg25Frequencies{11025, 12000, 8000};

// Builds a Lyrics3 v2 field: a three-letter ID, the data's length in five digits, then the data,
// so Field("IND", "10") gives "IND0000210". The data must stay below 100000 bytes, as a sixth
// digit would be cut off by the buffer.
Bytes Field(const char* id, std::string_view data) {
    char head[9];
    std::snprintf(head, sizeof head, "%.3s%05zu", id, data.size());
    return Concat({BytesOf(std::string_view(head, 8)), BytesOf(data)});
}

// Inserts a tag in front of the last 128 bytes (the ID3v1 tag).
Bytes BeforeId3v1(const Bytes& file, const Bytes& tag) {
    // The file must have at least 128 bytes, or the iterator would fall before its beginning; Get
    // checks this first.
    Bytes out(file.begin(), file.end() - 128);
    out.insert(out.end(), tag.begin(), tag.end());
    out.insert(out.end(), file.end() - 128, file.end());
    return out;
}

// Whether a folder holds every file the corpus script makes.
bool MadeFilesIn(const std::string& folder) {
    // The two Lyrics3 files aren't asked for, because each process derives its own. Only existence
    // is tested here; Analyse judges the contents.
    for (const char* name : {kCbr, kVbr, kMpeg2Crc, kCover, kId3v1}) {
        if (!FileExists(folder + "/" + name)) return false;
    }
    return true;
}

// Fills in the file's bytes and layout from its path, which must be set already. On failure it
// says why in problem and returns false.
bool Analyse(CorpusFile& file, std::string& problem) {
    file.bytes = ReadFileBytes(file.path);
    if (file.bytes.empty()) {
        problem = file.name + " is missing or empty";
        return false;
    }
    file.audioStart = Id3v2TagSize(file.bytes);
    std::size_t at = file.audioStart;
    // Each frame's length leads to the next header, so the walk ends at the first offset without a
    // valid one, normally where the trailing tags begin.
    while (std::size_t length = LayerThreeFrameLength(file.bytes, at)) {
        // A frame cut off by the end of the file isn't counted, and audioEnd then stays at its
        // start.
        if (at + length > file.bytes.size()) break;
        file.frames.push_back(at);
        at += length;
    }
    file.audioEnd = at;
    // A wrong tag size or a chance match of header bytes would soon break the chain, so a short
    // run means the layout wasn't understood.
    if (file.frames.size() < 50) {
        problem = file.name + ": fewer than 50 frames found from offset " + std::to_string(file.audioStart);
        return false;
    }
    // The protection bit is inverted: 0 means that a CRC follows the header. The first frame
    // speaks for the whole file.
    file.crc = (file.bytes[file.audioStart + 1] & 0x01) == 0;
    return true;
}
}   // namespace

// ---- the corpus ----

Bytes Corpus::Lyrics200Tag() {
    const Bytes area = Concat({Field("IND", "10"), Field("LYR", "Corpus lyrics, line one\r\nline two"),
                               Field("INF", "made for the corpus"), Field("EAR", "Corpus artist")});
    char size[7];
    // The size covers LYRICSBEGIN (11 bytes) and the fields, but not its own six digits or the
    // closing mark. The fields here take 10 + 41 + 27 + 21 = 99 bytes, so it reads "000110".
    std::snprintf(size, sizeof size, "%06zu", area.size() + 11);
    return Concat({BytesOf("LYRICSBEGIN"), area, BytesOf(size), BytesOf("LYRICS200")});
}

Bytes Corpus::Lyrics1Tag() {
    // Version 1 has no size, so a reader has to search backwards from LYRICSEND for the beginning.
    return Concat({BytesOf("LYRICSBEGIN"), BytesOf("Corpus lyrics version one"), BytesOf("LYRICSEND")});
}

const Corpus* Corpus::Get(std::string& reason, bool& failed) {
    // Keeps the folder alive together with the corpus, whose derived files lie in it. A null
    // corpus with failed unset means skip.
    struct Made {
        std::unique_ptr<TempDir> dir;
        std::unique_ptr<Corpus> corpus;
        std::string reason;
        bool failed = false;
    };
    // The initializer runs once, even when it fails, so a failed or skipped making isn't tried
    // again for each test.
    static Made made = [] {
        Made m;
        auto c = std::make_unique<Corpus>();
        // The files derived here go into a folder of this process, so that
        // processes sharing a made folder only ever read it.
        m.dir = std::make_unique<TempDir>();
        const std::string own = m.dir->path().string();
        const char* given = std::getenv("VORLIX_CORPUS_DIR");
        // A folder that lacks any of the files is treated as if none had been given.
        if (given != nullptr && *given != '\0' && MadeFilesIn(given)) {
            c->folder_ = given;
        } else {   // none given, or the run's making skipped for want of a tool: make it here
            c->folder_ = own;
            std::string output;
            const int status = RunCommand(ShellQuote(std::string(VORLIX_SOURCE_DIR) + "/scripts/make-corpus.sh") + " " +
                                              ShellQuote(c->folder_) + " 2>&1",
                                          output);
            // The script exits with 77 when a tool is missing. Leaving failed unset makes the
            // tests skip instead of fail.
            if (status == 77) {
                m.reason = output;
                return m;
            }
            if (status != 0) {
                m.reason = "making the corpus failed: " + output;
                m.failed = true;
                return m;
            }
        }
        const Bytes withId3v1 = ReadFileBytes(c->folder_ + "/" + kId3v1);
        // A shorter file leaves the two derived ones unwritten, but the loop below reaches kId3v1
        // before them and reports it for having too few frames.
        if (withId3v1.size() > 128) {
            WriteFileBytes(own + "/" + kLyrics200, BeforeId3v1(withId3v1, Lyrics200Tag()));
            WriteFileBytes(own + "/" + kLyrics1, BeforeId3v1(withId3v1, Lyrics1Tag()));
        }
        for (const char* name : {kCbr, kVbr, kMpeg2Crc, kCover, kId3v1, kLyrics200, kLyrics1}) {
            CorpusFile file;
            file.name = name;
            // Converted to std::string because comparing two const char pointers would compare
            // addresses, not text.
            const bool derived = name == std::string(kLyrics200) || name == std::string(kLyrics1);
            file.path = (derived ? own : c->folder_) + "/" + name;
            std::string problem;
            if (!Analyse(file, problem)) {
                m.reason = "corpus in " + c->folder_ + ": " + problem;
                m.failed = true;
                return m;
            }
            c->files_.emplace(name, std::move(file));
        }
        // Handed over only after all files passed, so every early return above leaves the pointer
        // null.
        m.corpus = std::move(c);
        return m;
    }();
    reason = made.reason;
    failed = made.failed;
    return made.corpus.get();
}

const CorpusFile& Corpus::File(const std::string& name) const {
    auto it = files_.find(name);
    // An unknown name is a mistake in the test itself, and there is no CorpusFile to return a
    // reference to.
    if (it == files_.end()) std::abort();
    return it->second;
}

void CorpusTest::SetUp() {
    std::string reason;
    bool failed = false;
    corpus_ = Corpus::Get(reason, failed);
    if (corpus_ == nullptr) {
        // Both macros return from SetUp, and googletest then doesn't run the test body, so
        // corpus() and File() never meet a null pointer there.
        if (failed) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
}

// ---- MPEG audio ----

std::size_t Id3v2TagSize(const Bytes& b) {
    if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return 0;
    // The size bytes carry seven bits each; a set top bit means this isn't a valid tag header.
    for (int i = 6; i < 10; ++i) {
        if (b[i] >= 0x80) return 0;
    }
    const std::size_t size = (std::size_t{b[6]} << 21) | (std::size_t{b[7]} << 14) | (std::size_t{b[8]} << 7) | b[9];
    // The stored size excludes the ten-byte header and the footer that flag 0x10 announces. Size
    // bytes 0, 0, 3, 116 mean 500, so the tag takes 510 bytes, or 520 with a footer.
    return 10 + size + ((b[5] & 0x10) != 0 ? 10 : 0);
}

std::size_t LayerThreeFrameLength(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size() || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return 0;
    const int versionBits = (b[at + 1] >> 3) & 3;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    const int layerBits = (b[at + 1] >> 1) & 3;     // 1 is Layer III
    const int rateIndex = b[at + 2] >> 4;
    const int frequencyIndex = (b[at + 2] >> 2) & 3;
    const int padding = (b[at + 2] >> 1) & 1;
    // Rejecting the reserved values here keeps the table lookups below in range. Rate index 0,
    // free format, is refused as well, since its header doesn't give the length.
    if (versionBits == 1 || layerBits != 1 || rateIndex == 0 || rateIndex == 15 || frequencyIndex == 3) return 0;
    if (versionBits == 3) {
        // A frame of 1152 samples takes 1152 / 8 = 144 times the bit rate over the frequency.
        // Multiplying first keeps the fraction until the one division: 128 kb/s at 44100 Hz gives
        // 417 bytes, or 418 with padding.
        return 144 * kMpeg1Rates[rateIndex] * 1000 / kMpeg1Frequencies[frequencyIndex] + padding;
    }
    const int frequency = versionBits == 2 ? kMpeg2Frequencies[frequencyIndex] : kMpeg25Frequencies[frequencyIndex];
    // These versions have 576 samples to a frame, hence 72: 64 kb/s at 22050 Hz gives 208 bytes
    // before padding.
    return 72 * kMpeg2Rates[rateIndex] * 1000 / frequency + padding;
}

// The end, to, must not exceed the size of b. A pair that straddles it isn't reported.
std::vector<std::size_t> SyncPairOffsets(const Bytes& b, std::size_t from, std::size_t to) {
    std::vector<std::size_t> found;
    for (std::size_t i = from; i < to; ++i) {
        if (b[i] != 0xFF) continue;
        if (i + 1 < to && b[i + 1] > 0xE0) found.push_back(i);
        // In FF FF FB only the first offset is reported, although the second FF and the FB would
        // pass as a pair too.
        ++i;   // the byte after an FF is not looked at again
    }
    return found;
}

// Judges one offset by itself, so it can be true for a pair that SyncPairOffsets stepped over.
bool PassesSyncRule(const Bytes& b, std::size_t at) { return at + 1 < b.size() && b[at] == 0xFF && b[at + 1] > 0xE0; }

// ---- outside programs ----

bool ToolAvailable(const std::string& tool) {
    // Answers are kept for the life of the process, so each tool is looked for once.
    static std::map<std::string, bool> known;
    auto it = known.find(tool);
    if (it != known.end()) return it->second;
    std::string output;
    bool available;
    // php-getid3 is a PHP library and not a command on the path, so it has a check of its own.
    available = tool == "php-getid3" ? HavePhpGetId3() : HaveCommand(tool);
    known[tool] = available;
    return available;
}

std::string DecodeErrors(const std::string& path) {
    std::string output;
    // The null output makes ffmpeg decode everything and store nothing, and -nostdin keeps it from
    // reading the terminal.
    const int status = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f null - 2>&1", output);
    // Callers take an empty result for success, so a silent failure has to be given a text.
    if (status != 0 && output.empty()) output = "ffmpeg exited with " + std::to_string(status);
    return output;
}

std::string DecodeErrorsOf(const Bytes& bytes) {
    TempDir dir;
    const std::string path = dir.File("decoded.mp3");
    WriteFileBytes(path, bytes);
    return DecodeErrors(path);
}

namespace {

// Lines of the form -Name=value.
std::map<std::string, std::string> ParseArgs(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Error text merged in from stderr normally lacks the leading hyphen and is dropped here.
        if (line.size() < 2 || line[0] != '-') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The split is at the first equals sign, so a value may contain more of them. Of a
        // repeated name, the last value stays.
        values[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }
    return values;
}

}   // namespace

std::map<std::string, std::string> ExifToolId3v1(const std::string& path) {
    // -a: without it exiftool drops an ID3v1 field whose name an ID3v2 tag of
    // the same file also holds (Title, Artist), as a duplicate of lower priority.
    std::string output;
    // The exit status isn't looked at: when exiftool fails, the expected entries are simply
    // missing from the map.
    RunCommand("exiftool -a -args -n -ID3v1:all " + ShellQuote(path) + " 2>&1", output);
    return ParseArgs(output);
}

std::map<std::string, std::string> ExifToolMpeg(const std::string& path) {
    std::string output;
    RunCommand("exiftool -a -args -n -MPEG:all " + ShellQuote(path) + " 2>&1", output);
    return ParseArgs(output);
}

std::map<std::string, std::string> GetId3Lyrics3(const std::string& path) {
    // Field data may hold line ends: each value is printed hex-encoded.
    static const char* const kScript =
        "require 'getid3/getid3.php';"
        "$g = new getID3; $i = $g->analyze($argv[1]);"
        "$o = function($k, $v) { echo '-', $k, '=', bin2hex((string)$v), \"\\n\"; };"
        "$l = $i['lyrics3'] ?? null;"
        "if ($l) { $o('version', $l['raw']['lyrics3version']); $o('offset', $l['tag_offset_start']);"
        "  $o('end', $l['tag_offset_end'] + 1);"
        "  foreach ($l['raw'] as $k => $v) { if (strlen($k) == 3) $o($k, $v); } }"
        "$o('id3v1.title', $i['tags']['id3v1']['title'][0] ?? '');"
        "$o('warnings', implode(' | ', $i['warning'] ?? []));";
    std::string output;
    RunCommand("php -r " + ShellQuote(kScript) + " " + ShellQuote(path) + " 2>&1", output);
    std::map<std::string, std::string> values = ParseArgs(output);
    // Turns each value back from hex in place, so "4f4b" becomes "OK". A value that isn't hex
    // would make stoi throw, so whatever the script prints in this form has to go through its $o
    // function.
    for (auto& [key, hex] : values) {
        std::string text;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        hex = text;
    }
    return values;
}

// Writes the bytes already in memory, so the corpus file isn't opened again and a test can change
// its copy freely.
std::string CopyInto(const TempDir& dir, const CorpusFile& file, const std::string& name) {
    const std::string path = dir.File(name);
    WriteFileBytes(path, file.bytes);
    return path;
}

}   // namespace vorlix::testing
