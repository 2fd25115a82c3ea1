// vorlix-cli itself: exit statuses, JSON that parses, errors that name the
// file, and no output left behind after a failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/native_file.h"
#include "frames/folder_listing.h"
#include "frames/frame_bytes.h"
#include "format/mpeg_header.h"
#include "frames/xing_frame.h"
#include "support/cli_run.h"
#include "support/commands.h"

namespace vorlix::testing {
namespace {

class Cli : public ::testing::Test {
protected:
    // The program in the test's folder; wrapper (strace and its options)
    // runs it when given. Standard error goes to a file of another folder,
    // so that the test's folder holds only what the program made.
    CliRun Cmd(const std::string& arguments, const std::string& wrapper = "") {
        CliRun run;
        const std::string errFile = side.File("stderr.txt");
        run.status = RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + wrapper + " " +
                                    ShellQuote(VORLIX_CLI_PATH) + " " + arguments + " 2>" + ShellQuote(errFile),
                                run.out);
        std::ifstream in(errFile);
        run.err.assign(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(errFile);
        return run;
    }
    std::size_t Files() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
    TempDir dir;
    TempDir side;
};

TEST_F(Cli, ExitStatusTellsSuccessFailureAndUsage) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(40));
    WriteFileBytes(dir.File("junk.mp3"), PatternBytes(3000));
    const std::pair<const char*, int> cases[] = {
        {"--help", 0},
        {"split --help", 0},
        {"--version", 0},
        {"info song.mp3", 0},
        {"info missing.mp3", 1},
        {"info junk.mp3", 1},
        {"", 2},
        {"frobnicate song.mp3", 2},
        {"info", 2},
        {"info --bogus song.mp3", 2},
        {"split song.mp3 --size 1000", 0},                      // the byte mode
        {"split song.mp3 --every 10", 2},                       // time rules are the frame mode's
        {"split --frames --sync --size 1000 song.mp3", 2},      // the sync check is the byte mode's
        {"cut --from 0:01 --to 0:02 song.mp3", 2},              // bytes need the whole time
        {"split --frames song.mp3", 2},                         // no rule
        {"split --frames --size 1000 --parts 2 song.mp3", 2},   // two rules
        {"split --frames --size 0 song.mp3", 2},
        {"cut --frames --from 00:70 --to 01:00 song.mp3", 2},   // 70 seconds after a colon
        {"cut --frames --from 00:10 --to 00:05 song.mp3", 2},   // ends before it starts
        {"cut --frames --from 10:00 --to 11:00 song.mp3", 1},   // past the end: no frame
        {"extract --frames --start 0 song.mp3", 2},             // no size
        {"join -o song.mp3 junk.mp3 song.mp3", 2},              // the output is an input
        {"join -o out.mp3 song.mp3 missing.mp3", 1},            // an input cannot be read
        {"join --frames -o song.mp3 junk.mp3 song.mp3", 2},     // the output is an input
        {"join --frames -o out.mp3 song.mp3 missing.mp3", 1},
        {"join --frames -o out.mp3 song.mp3 junk.mp3", 1},      // no frames in an input
        {"join --mixed -o out.mp3 song.mp3 song.mp3", 2},       // mixing streams is the frame join's
        {"compare song.mp3 junk.mp3", 1},                       // as cmp: they differ
        {"compare song.mp3 song.mp3", 0},
        {"header missing.mp3", 1},
        {"tag song.mp3 --genre 300", 2},   // no such genre number
        {"tag song.mp3 --genre no-such-genre", 2},   // a usage error
        {"lyrics song.mp3 --set LYR", 2},                         // an ID without a text
        {"split --size 1000 --extension abcdefgh song.mp3", 1},   // the extension holds 7 characters
    };
    for (const auto& [arguments, status] : cases) {
        const CliRun run = Cmd(arguments);
        EXPECT_EQ(run.status, status) << arguments << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3"))) << arguments << ": a failed join leaves no output";
        if (status == 2) {
            EXPECT_FALSE(run.err.empty()) << arguments << ": a usage error says what is wrong";
        }
    }
}

TEST_F(Cli, VersionIsTheProjectsVersion) {
    std::ifstream lists(std::string(VORLIX_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string text(std::istreambuf_iterator<char>(lists), {});
    // The version is what follows "project(vorlix VERSION " up to the next blank.
    const std::string marker = "project(vorlix VERSION ";
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + marker.size();
    const std::string version = text.substr(from, text.find_first_of(" )", from) - from);
    ASSERT_FALSE(version.empty());
    const CliRun run = Cmd("--version");
    EXPECT_NE(run.out.find(version), std::string::npos) << run.out;
}

TEST_F(Cli, ErrorsNameTheFileAndTheReason) {
    WriteFileBytes(dir.File("junk.mp3"), PatternBytes(3000));
    CliRun run = Cmd("info missing.mp3");
    EXPECT_NE(run.err.find("missing.mp3: cannot be opened"), std::string::npos) << run.err;
    run = Cmd("split --frames --parts 2 junk.mp3");
    EXPECT_NE(run.err.find("junk.mp3: holds no MPEG audio frames"), std::string::npos) << run.err;
    run = Cmd("--json info junk.mp3");
    EXPECT_EQ(run.status, 1);
    const auto error = nlohmann::json::parse(run.out);
    EXPECT_EQ(error["error"]["file"], "junk.mp3");
    EXPECT_EQ(error["error"]["reason"], "holds no MPEG audio frames");
}

// The limit a message gives is this system's (kMaxPathBytes: 259 bytes here,
// 777 on Windows), never a number written into the text.
TEST_F(Cli, ANameOverTheLimitIsRefusedWithTheLimit) {
    const std::string limit = "longer than 259 bytes";
    CliRun run = Cmd("split --size 1000 " + std::string(300, 'n') + ".mp3");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(": the name is " + limit), std::string::npos) << run.err;
    // 256 bytes fit; numbered, 261 do not.
    WriteFileBytes(dir.File("a.mp3"), PatternBytes(100));
    WriteFileBytes(dir.File("b.mp3"), PatternBytes(100));
    run = Cmd("rename --to " + std::string(252, 'r') + ".mp3 a.mp3 b.mp3");
    EXPECT_NE(run.err.find("a.mp3: not renamed: the new name would be " + limit), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.mp3")));
}

TEST_F(Cli, WhatIsNoRegularFileIsRefusedAtOnceWithItsReason) {
    ASSERT_EQ(::mkfifo(dir.File("fifo.mp3").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.File("folder.mp3"));
    const std::pair<std::string, std::string> inputs[] = {
        {"fifo.mp3", "not a regular file"},
        {"folder.mp3", "is a folder"},
        {"/dev/zero", "not a regular file"},
        {"missing.mp3", vorlix::FileError{ENOENT}.Reason()},
    };
    const char* const commands[] = {"info", "split --frames --size 1000", "extract --frames --start 0 --size 100",
                                    "cut --frames --from 0 --to 1"};
    const std::size_t before = Files();
    for (const auto& [input, reason] : inputs) {
        for (const char* command : commands) {
            // A FIFO opened for reading would wait for a writer: the command
            // must not block, or the test ends in its time-out.
            const CliRun run = Cmd(std::string(command) + " " + input);
            EXPECT_EQ(run.status, 1) << command << " " << input;
            EXPECT_NE(run.err.find(input + ": cannot be opened: " + reason), std::string::npos) << run.err;
            EXPECT_EQ(Files(), before);
        }
    }
}

TEST_F(Cli, JsonOutputParsesAndTellsTheScan) {
    WriteFileBytes(dir.File("song.mp3"), Concat({Id3v2Tag(Bytes(90, 0)), VbrFrames(30), Id3v1Tag()}));
    CliRun run = Cmd("info --json song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["frames"], 30);
    EXPECT_EQ(info["version"], "MPEG-1");
    EXPECT_EQ(info["layer"], "III");
    EXPECT_EQ(info["bitrate"]["kind"], "VBR");
    EXPECT_EQ(info["bitrate"]["min"], 64);
    EXPECT_EQ(info["bitrate"]["max"], 320);
    EXPECT_NEAR(info["duration"].get<double>(), 30 * 1152 / 44100.0, 1e-9);
    ASSERT_EQ(info["tags"].size(), 2u);
    EXPECT_EQ(info["tags"][0]["kind"], "ID3v2");
    EXPECT_EQ(info["tags"][1]["kind"], "ID3v1");
    EXPECT_EQ(info["tags"][1]["offset"], 100 + 10 * (208 + 417 + 1044));

    run = Cmd("split --frames --parts 3 --json song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto split = nlohmann::json::parse(run.out);
    ASSERT_EQ(split["pieces"].size(), 3u);
    for (const auto& piece : split["pieces"]) {
        EXPECT_EQ(piece["frames"], 10);
        EXPECT_EQ(ReadFileBytes(dir.File(piece["path"].get<std::string>())).size(), piece["bytes"].get<std::size_t>());
    }
    EXPECT_EQ(split["pieces"][0]["path"], "song-0001.mp3");
}

// An information frame of the first frame's stream, with an encoder
// extension when encoder is not empty.
Bytes InfoFrameFor(const HeaderBytes& first, const std::string& encoder, std::uint16_t delay, std::uint16_t padding) {
    format::InfoFrameTag info;
    info.frames = 30;
    if (!encoder.empty()) {
        format::EncoderExtension extension;
        extension.encoder = encoder;
        extension.encoderDelay = delay;
        extension.padding = padding;
        info.extension = extension;
    }
    const auto header = frames::XingFrameHeader(*format::ParseHeader(first), true, !encoder.empty());
    return frames::BuildXingFrame(*header, info);
}

// Frames whose first takes the given main_data_begin bytes (the field
// starts right after the header: no CRC).
Bytes WithFirstMainDataBegin(Bytes frames, std::uint8_t byte4, std::uint8_t byte5) {
    frames[4] = byte4;
    frames[5] = byte5;
    return frames;
}

TEST_F(Cli, InfoTellsTheGaplessSamplesTheEncoderAndAMissingReservoir) {
    Bytes mpeg2;
    Bytes layer2;
    for (int i = 0; i < 30; ++i) {
        mpeg2 = Concat({mpeg2, FrameOf(kMpeg2L3At64, 208, i)});
        layer2 = Concat({layer2, FrameOf(kL2At128, 417, i)});
    }
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t samples;
        nlohmann::json delay, padding, encoder;
        bool reservoirMissing;
    };
    const Case cases[] = {
        {"an extension, the first frame's data in its own body",
         Concat({InfoFrameFor(kL3At128, "LAME3.100", 576, 1000), WithFirstMainDataBegin(CbrFrames(30), 0, 0x7F)}),
         30 * 1152 - 1576, 576, 1000, "LAME3.100", false},
        // 0x96 0x80: the nine bits 1 0010 1101 = 301.
        {"an extension at the 12-bit limits, 301 bytes missing",
         Concat({InfoFrameFor(kL3At128, "Lavc59.37", 4095, 0), WithFirstMainDataBegin(CbrFrames(30), 0x96, 0x80)}),
         30 * 1152 - 4095 - 529, 4095, 0, "Lavc59.37", true},
        // Decoders drop their own delay at the end however small the padding.
        {"a padding just below what decoders drop",
         Concat({InfoFrameFor(kL3At128, "LAME3.100", 0, 528), WithFirstMainDataBegin(CbrFrames(30), 0, 0)}),
         30 * 1152 - 529, 0, 528, "LAME3.100", false},
        {"a padding just above it",
         Concat({InfoFrameFor(kL3At128, "LAME3.100", 0, 530), WithFirstMainDataBegin(CbrFrames(30), 0, 0)}),
         30 * 1152 - 530, 0, 530, "LAME3.100", false},
        {"an information frame without extension: untrimmed",
         Concat({InfoFrameFor(kL3At128, "", 0, 0), WithFirstMainDataBegin(CbrFrames(30), 0, 0x40)}), 30 * 1152,
         nullptr, nullptr, nullptr, false},
        // MPEG-2 has eight bits: the ninth is the next field's.
        {"MPEG-2 without information frame, eight bits clear", WithFirstMainDataBegin(mpeg2, 0, 0xFF), 30 * 576,
         nullptr, nullptr, nullptr, false},
        {"MPEG-2, one byte missing", WithFirstMainDataBegin(mpeg2, 1, 0), 30 * 576, nullptr, nullptr, nullptr, true},
        {"Layer II has no reservoir", WithFirstMainDataBegin(layer2, 0xFE, 0xFE), 30 * 1152, nullptr, nullptr,
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("song.mp3"), c.file);
        const CliRun run = Cmd("--json info song.mp3");
        ASSERT_EQ(run.status, 0) << run.err;
        const auto info = nlohmann::json::parse(run.out);
        EXPECT_EQ(info["frames"], 30) << "the information frame is no audio";
        EXPECT_EQ(info["samples"], c.samples);
        EXPECT_EQ(info["encoder_delay"], c.delay);
        EXPECT_EQ(info["padding"], c.padding);
        EXPECT_EQ(info["encoder"], c.encoder);
        EXPECT_EQ(info["reservoir_missing"], c.reservoirMissing);
    }
    // The text says the same.
    WriteFileBytes(dir.File("song.mp3"), cases[1].file);
    const CliRun run = Cmd("info song.mp3");
    EXPECT_NE(run.out.find("samples    29936 (34560 in the frames, less delay 4095 and padding 0, which decoders take as 529)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("encoder    Lavc59.37, delay 4095, padding 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("reservoir  missing: the first frame takes 301 bytes from frames not in the file\n"),
              std::string::npos)
        << run.out;
}

TEST_F(Cli, PiecesTakeTheAskedExtension) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(20));
    const CliRun run = Cmd("extract --frames --start 417 --size 2000 --extension mpa song.mp3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FileExists(dir.File("song-0001.mpa")));
    EXPECT_NE(run.out.find("song-0001.mpa"), std::string::npos);
}

TEST_F(Cli, AFailedSplitLeavesNoOutput) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(100));
    // The second piece cannot take its name: a folder holds it.
    std::filesystem::create_directory(dir.File("song-0002.mp3"));
    const std::size_t before = Files();
    const CliRun run = Cmd("split --frames --size 5000 song.mp3");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("song-0002.mp3: is a folder"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), before) << "neither the first piece nor a temporary file is left";
}

TEST_F(Cli, DurationsAndSizesOutsideTheirRangeAreUsageErrors) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(40));
    const std::string huge(400, '9');   // read as a number, infinite
    const std::string cases[] = {
        "split --frames --every 0",
        "split --frames --every -1",
        "split --frames --every nan",
        "split --frames --every inf",
        "split --frames --every -inf",
        "split --frames --every 1e400",
        "split --frames --size 0",
        "split --frames --size -5",
        "split --frames --size nan",
        "split --frames --size inf",
        "split --frames --parts 0",
        "split --frames --parts -1",
        "split --frames --parts nan",
        "split --frames --parts inf",
        "cut --frames --from nan --to 1",
        "cut --frames --from -1 --to 1",
        "cut --frames --from 1 --to inf",
        "cut --frames --from 1 --to " + huge,
        "cut --frames --from 0 --to 0",
        "cut --frames --from 1e1 --to 20",
        "extract --frames --start 0 --size 0",
        "extract --frames --start 0 --size nan",
        "extract --frames --start 0 --size inf",
        "extract --frames --start -1 --size 10",
    };
    for (const auto& arguments : cases) {
        const CliRun run = Cmd(arguments + " song.mp3");
        EXPECT_EQ(run.status, 2) << arguments << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << arguments;
        EXPECT_EQ(Files(), 1u) << arguments << ": no piece";
    }
}

// A split by a time shorter than a frame gives pieces of the two frames a
// piece needs to open, the tail of fewer than ten frames joining the piece
// before it; a cut or an extract takes the one frame at its start.
TEST_F(Cli, ASpanShorterThanAFrameGivesPiecesThatOpen) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(40));
    std::vector<int> twos(18, 2);
    twos.push_back(4);
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"split --frames --every 1e-12", twos},
        {"split --frames --every 0.001", twos},
        {"cut --frames --from 0.5 --to 0.500001", {1}},
        {"extract --frames --start 0 --size 1", {1}},
    };
    for (const auto& [arguments, counts] : cases) {
        const CliRun run = Cmd(std::string("--json ") + arguments + " song.mp3");
        ASSERT_EQ(run.status, 0) << arguments << "\n" << run.err;
        const auto pieces = nlohmann::json::parse(run.out)["pieces"];
        std::vector<int> frames;
        for (const auto& piece : pieces) {
            frames.push_back(piece["frames"].get<int>());
            std::filesystem::remove(dir.File(piece["path"].get<std::string>()));
        }
        EXPECT_EQ(frames, counts) << arguments;
    }
}

// A link planted at a name the command writes: at the name the frame mode
// once opened for writing (the piece's name with ".partial"), or at a
// piece's own name. Neither may change the input; a link at a piece's name
// is replaced by the piece, one at any other name is left as it is.
TEST_F(Cli, APlantedLinkNeverChangesTheInput) {
    const Bytes input = Concat({Id3v2Tag(Bytes(50, 0)), CbrFrames(100), Id3v1Tag()});
    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"split --frames --size 5000", {"song-0001.mp3", "song-0002.mp3"}},
        {"extract --frames --start 0 --size 5000", {"song-0001.mp3"}},
        {"cut --frames --from 0.1 --to 0.5", {"song-0001.mp3"}},
    };
    for (const auto& [arguments, pieces] : commands) {
        std::vector<std::string> plants = {"song-0001.mp3.partial"};
        plants.insert(plants.end(), pieces.begin(), pieces.end());
        for (const auto& plant : plants) {
            for (const bool hard : {false, true}) {
                SCOPED_TRACE(::testing::Message() << arguments << ", " << (hard ? "hard" : "symbolic") << " link at "
                                                  << plant);
                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    std::filesystem::remove(entry.path());
                }
                const std::string song = dir.File("song.mp3");
                WriteFileBytes(song, input);
                if (hard) {
                    std::filesystem::create_hard_link(song, dir.File(plant));
                } else {
                    std::filesystem::create_symlink("song.mp3", dir.File(plant));
                }
                // A link at a piece's name is a file of that name: only --force replaces it.
                const CliRun refused = Cmd(std::string(arguments) + " song.mp3");
                EXPECT_EQ(refused.status, plant != plants.front() ? 1 : 0) << refused.err;
                const CliRun run = Cmd(std::string(arguments) + " --force song.mp3");
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(ReadFileBytes(song), input) << "the input is as it was";
                const bool isPiece = plant != plants.front();
                EXPECT_EQ(std::filesystem::hard_link_count(song), hard && !isPiece ? 2u : 1u);
                EXPECT_EQ(std::filesystem::is_symlink(dir.File(plant)), !hard && !isPiece);
                for (const auto& piece : pieces) {
                    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(piece))));
                    EXPECT_LT(ReadFileBytes(dir.File(piece)).size(), input.size()) << piece << " is a piece";
                }
            }
        }
    }
}

bool StraceRuns() {
    std::string out;
    return RunCommand("strace -f -qq -o /dev/null true 2>/dev/null", out) == 0;
}

std::size_t LinesOf(const std::string& path) {
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) lines += !line.empty();
    return lines;
}

TEST_F(Cli, AFailedReadOfTheInputFailsTheRunAndLeavesNothing) {
    if (!StraceRuns()) GTEST_SKIP() << "strace cannot trace here";
    WriteFileBytes(dir.File("song.mp3"),
                   Concat({Id3v2Tag(Bytes(300, 0)), VbrFrames(3000), ApeTag(true), Lyrics3v2Tag(), Id3v1Tag()}));
    const Listing before = ListingOf(dir.path());
    const char* const commands[] = {
        "split --frames --size 200000",
        "split --frames --parts 3",
        "extract --frames --start 1000 --size 300000",
        "cut --frames --from 1 --to 3",
        "info",
    };
    const std::string trace = side.File("reads.txt");
    const std::string reads = "strace -f -qq -P song.mp3 -e trace=read,pread64 ";
    FaultTally tally;
    for (const char* arguments : commands) {
        SCOPED_TRACE(arguments);
        const std::string command = std::string(arguments) + " song.mp3";
        ASSERT_EQ(Cmd(command, reads + "-o " + ShellQuote(trace)).status, 0);
        const std::size_t count = LinesOf(trace);
        ASSERT_GT(count, 3u);
        const Listing clean = ListingOf(dir.path());
        const auto removePieces = [&] {
            for (const auto& [name, bytes] : ListingOf(dir.path())) {
                if (before.count(name) == 0) std::filesystem::remove(dir.path() / name);
            }
        };
        removePieces();
        for (std::size_t n = 1; n <= count; ++n) {
            SCOPED_TRACE(::testing::Message() << "read " << n << " of " << count);
            const CliRun run =
                Cmd(command, reads + "-e inject=read,pread64:error=EIO:when=" + std::to_string(n) + " -o /dev/null");
            ++tally.points;
            const Listing after = ListingOf(dir.path());
            if (run.status == 0) {
                ++tally.successes;
                tally.wrongSuccesses += after != clean;
            } else {
                tally.leftovers += after != before;
            }
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("song.mp3: cannot be read: Input/output error"), std::string::npos) << run.err;
            EXPECT_EQ(after, before) << Names(after);
            removePieces();
        }
    }
    Print("reads of the input under strace (split, extract, cut, info)", tally);
    EXPECT_EQ(tally.successes, 0u);
}

TEST_F(Cli, ARenameThatFailsLeavesNoPiece) {
    if (!StraceRuns()) GTEST_SKIP() << "strace cannot trace here";
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(300));
    const std::string command = "split --frames --size 20000 song.mp3";
    const Listing before = ListingOf(dir.path());
    ASSERT_EQ(Cmd(command).status, 0);
    const std::size_t pieces = ListingOf(dir.path()).size() - before.size();
    ASSERT_GT(pieces, 3u);
    for (const auto& [name, bytes] : ListingOf(dir.path())) {
        if (before.count(name) == 0) std::filesystem::remove(dir.path() / name);
    }
    FaultTally tally;
    // Each piece is made at its name in the run's staging folder and renamed
    // once, when all are there, to its own name, refusing to replace one
    // (renameat2); the interrupt test below counts that it is the only rename.
    for (const char* call : {"renameat2"}) {
        for (std::size_t n = 1; n <= pieces; ++n) {
            SCOPED_TRACE(::testing::Message() << call << " " << n << " of " << pieces);
            const CliRun run = Cmd(command, std::string("strace -f -qq -o /dev/null -e inject=") + call +
                                                ":error=EIO:when=" + std::to_string(n));
            ++tally.points;
            tally.successes += run.status == 0;
            EXPECT_EQ(run.status, 1);
            char piece[32];
            std::snprintf(piece, sizeof piece, "song-%04zu.mp3", n);
            EXPECT_NE(run.err.find(std::string(piece) + ": cannot be given its name: Input/output error"),
                      std::string::npos)
                << run.err;
            const Listing after = ListingOf(dir.path());
            tally.leftovers += after != before;
            EXPECT_EQ(after, before) << "the pieces named before it go again: " << Names(after);
        }
    }
    Print("renames of the pieces under strace", tally);
}

// A file system without the rename that refuses to replace, or without the
// exchange of two names (renameat2 fails with EINVAL or ENOSYS there): the
// pieces take their names by a link and an unlink of the staged name, and a
// rewrite with a backup renames twice; the files come out as with the
// kernel's own calls.
TEST_F(Cli, WithoutTheSystemsRefusingRenameTheOutputsAreTheSame) {
    if (!StraceRuns()) GTEST_SKIP() << "strace cannot trace here";
    const Bytes input = CbrFrames(300);
    const char* const steps[] = {"split --frames --size 20000 song.mp3", "lyrics --set LYR words song.mp3",
                                 "tag --v2 --title Title song.mp3"};
    const auto runAll = [&](const std::string& wrapper) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
        WriteFileBytes(dir.File("song.mp3"), input);
        for (const char* step : steps) {
            const CliRun run = Cmd(step, wrapper);
            EXPECT_EQ(run.status, 0) << step << ": " << run.err;
        }
        return ListingOf(dir.path());
    };
    const Listing plain = runAll("");
    ASSERT_GT(plain.size(), 4u) << Names(plain);
    for (const char* error : {"EINVAL", "ENOSYS"}) {
        SCOPED_TRACE(error);
        const std::string log = side.File("strace.log");
        const Listing refused =
            runAll("strace -f -qq -A -o " + ShellQuote(log) + " -e trace=renameat2 -e inject=renameat2:error=" + error);
        EXPECT_EQ(refused, plain) << Names(refused);
        // The refusals happened: one a piece at least, and the exchange's.
        EXPECT_GT(LinesOf(log), 4u);
        std::filesystem::remove(log);
    }
}

// A split of many more pieces than a process may hold files open: every
// piece is closed once its frames are written (the sample-exact ones are
// opened again one at a time to be finished), so the count of descriptors
// does not grow with the pieces.
TEST_F(Cli, ASplitOfMorePiecesThanOpenFilesAllowedSucceeds) {
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(2500));   // 65 s: 650 pieces of 0.1 s
    for (const char* mode : {"--frames", "--exact"}) {
        SCOPED_TRACE(mode);
        const CliRun run = Cmd(std::string("split ") + mode + " --every 0.1 song.mp3", "ulimit -n 64 &&");
        EXPECT_EQ(run.status, 0) << run.err;
        std::size_t pieces = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() == "song.mp3") continue;
            EXPECT_EQ(entry.path().filename().string().rfind("song-", 0), 0u) << entry.path();
            ++pieces;
            std::filesystem::remove(entry.path());
        }
        EXPECT_GT(pieces, 600u);
    }
}

// strace raises the signal in the program as a write or rename returns: at
// any point a kill from outside could come.
TEST_F(Cli, AnInterruptedSplitLeavesNoTemporaryAndAKilledOneIsClearedByTheNextRun) {
    if (!StraceRuns()) GTEST_SKIP() << "strace cannot trace here";
    const Bytes input = CbrFrames(2500);   // about 1 MB, 53 pieces
    WriteFileBytes(dir.File("song.mp3"), input);
    const std::string command = "split --frames --size 20000 song.mp3";
    const Listing before = ListingOf(dir.path());
    const auto removePieces = [&] {
        for (const auto& [name, bytes] : ListingOf(dir.path())) {
            if (before.count(name) == 0) std::filesystem::remove(dir.path() / name);
        }
    };
    ASSERT_EQ(Cmd(command).status, 0);
    const Listing clean = ListingOf(dir.path());
    removePieces();
    const auto count = [&](const char* calls) {
        const std::string trace = side.File("calls.txt");
        EXPECT_EQ(Cmd(command, std::string("strace -f -qq -e trace=") + calls + " -o " + ShellQuote(trace)).status, 0);
        removePieces();
        return LinesOf(trace);
    };
    const char* const kWrites = "write";
    const char* const kRenames = "rename,renameat,renameat2";   // each piece's one, to its name
    const std::size_t writes = count(kWrites);
    const std::size_t renames = count(kRenames);
    ASSERT_GT(writes, 50u);
    ASSERT_EQ(renames, clean.size() - before.size());
    struct Point {
        const char* calls;
        std::size_t when;
        int signal;
    };
    // The last write is the report on standard output, after every piece
    // took its name: the one before it is the last piece's.
    const Point points[] = {
        {kWrites, 1, SIGTERM},       {kWrites, 2, SIGTERM},          {kWrites, writes / 2, SIGTERM},
        {kWrites, writes - 1, SIGTERM}, {kWrites, writes / 3, SIGINT}, {kWrites, writes / 4, SIGHUP},
        // Rename n places the n-th piece.
        {kRenames, 1, SIGTERM},      {kRenames, renames / 4, SIGINT}, {kRenames, renames / 2, SIGTERM},
        {kRenames, renames - 1, SIGINT}, {kRenames, renames, SIGHUP},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(::testing::Message() << "signal " << point.signal << " at " << point.calls << " " << point.when);
        const CliRun run = Cmd(command, std::string("strace -f -qq -o /dev/null -e inject=") + point.calls +
                                            ":signal=" + std::to_string(point.signal) +
                                            ":when=" + std::to_string(point.when));
        EXPECT_EQ(run.status, 128 + point.signal) << "the signal's usual end";
        for (const auto& [name, bytes] : ListingOf(dir.path())) {
            EXPECT_NE(name.rfind(".vorlix-", 0), 0u) << "a temporary is left: " << name;
            ASSERT_EQ(clean.count(name), 1u) << name;
            EXPECT_EQ(bytes, clean.at(name)) << name << ": a piece that took its name is whole";
        }
        removePieces();
    }

    // A kill that no program can answer leaves the temporaries; the next
    // run removes them, and not a file that only looks like one.
    WriteFileBytes(dir.File(".vorlix-1-0123456789abcdef.tmp"), BytesOf("pid 1 runs"));
    WriteFileBytes(dir.File(".vorlix-0123456789abcdef.tmp"), BytesOf("no pid"));
    const Listing planted = ListingOf(dir.path());
    const CliRun killed =
        Cmd(command, "strace -f -qq -o /dev/null -e inject=write:signal=SIGKILL:when=" + std::to_string(writes / 2));
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    EXPECT_GT(ListingOf(dir.path()).size(), planted.size()) << "the killed run's temporaries";
    ASSERT_EQ(Cmd(command).status, 0);
    Listing expected = clean;
    expected.insert(planted.begin(), planted.end());
    EXPECT_EQ(ListingOf(dir.path()), expected);
}


// A run of one piece writes it beside its name under a temporary and gives
// it the name once whole, with no folder of its own: a signal at any of its
// writes leaves nothing, one at the rename the whole piece, and a file that
// takes the name meanwhile is kept (the run fails) unless --force.
TEST_F(Cli, APieceOfItsOwnTakesItsNameOnlyWholeAndOnlyANewOne) {
    if (!StraceRuns()) GTEST_SKIP() << "strace cannot trace here";
    WriteFileBytes(dir.File("song.mp3"), CbrFrames(2500));
    const Listing before = ListingOf(dir.path());
    struct Case {
        const char* arguments;
        const char* piece;
    };
    const Case cases[] = {
        {"cut --frames --from 1 --to 30 song.mp3", "song-0001.mp3"},
        {"cut --exact --from 1 --to 30 song.mp3", "song-0001.mp3"},
        {"extract --frames --start 1000 --size 300000 -o piece.mp3 song.mp3", "piece.mp3"},
    };
    const std::string trace = side.File("calls.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto calls = [&](const char* names) {
            EXPECT_EQ(Cmd(c.arguments, std::string("strace -f -qq -e trace=") + names + " -o " + ShellQuote(trace)).status, 0);
            std::filesystem::remove(dir.path() / c.piece);
            return LinesOf(trace);
        };
        EXPECT_EQ(calls("mkdir,mkdirat"), 0u) << "no folder is made for one piece";
        const std::size_t writes = calls("write,pwrite64");
        ASSERT_GE(writes, 2u);
        ASSERT_EQ(Cmd(c.arguments).status, 0);
        const Listing clean = ListingOf(dir.path());
        ASSERT_EQ(clean.size(), before.size() + 1);
        ASSERT_EQ(clean.count(c.piece), 1u);
        std::filesystem::remove(dir.path() / c.piece);
        // The last write is the report, after the piece took its name.
        for (std::size_t n = 1; n < writes; ++n) {
            SCOPED_TRACE(::testing::Message() << "SIGTERM at write " << n);
            const CliRun run = Cmd(c.arguments, "strace -f -qq -o /dev/null -e inject=write,pwrite64:signal=SIGTERM:when=" +
                                                    std::to_string(n));
            EXPECT_EQ(run.status, 128 + SIGTERM);
            EXPECT_EQ(ListingOf(dir.path()), before) << Names(ListingOf(dir.path()));
        }
        const CliRun renamed = Cmd(c.arguments, "strace -f -qq -o /dev/null -e inject=renameat2:signal=SIGINT:when=1");
        EXPECT_EQ(renamed.status, 128 + SIGINT);
        EXPECT_EQ(ListingOf(dir.path()), clean) << "the rename returned: the piece is whole";
        std::filesystem::remove(dir.path() / c.piece);

        // Another program makes a file of the name once the run has checked
        // it (its temporary is there) and before the rename, which strace holds up.
        const std::string other = "set -C; for i in $(seq 500); do ls .vorlix-*.tmp >/dev/null 2>&1 && break; "
                                  "sleep 0.01; done; printf other > " + std::string(c.piece);
        for (const bool force : {false, true}) {
            SCOPED_TRACE(force ? "--force" : "without --force");
            const CliRun run = Cmd(std::string(c.arguments) + (force ? " --force" : ""),
                                   "true; (" + other + ") & strace -f -qq -o /dev/null -e inject=renameat2:delay_enter=3000000:when=1");
            const Listing after = ListingOf(dir.path());
            for (const auto& [name, bytes] : after) EXPECT_NE(name.rfind(".vorlix-", 0), 0u) << name;
            ASSERT_EQ(after.count(c.piece), 1u);
            if (force) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(after, clean) << "replaced as asked";
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find(std::string(c.piece) + ": cannot be given its name"), std::string::npos) << run.err;
                EXPECT_EQ(after.at(c.piece), BytesOf("other"));
            }
            std::filesystem::remove(dir.path() / c.piece);
        }
    }
}

}   // namespace
}   // namespace vorlix::testing
