/*
 * Checks ByteStream against real files in a temporary folder: which calls set the end-of-file and
 * failed states, how line ends change in text mode, and how open, read and write errors are kept.
 * The tests mostly put known bytes on disk, drive one stream over them, and compare the delivered
 * bytes, the states and the file left behind. Streams that write sit in their own scope where the
 * file is compared afterwards, because buffered bytes are only sure to be on disk once the stream
 * is gone. Disk errors come from a FileFaults object handed in through FileAccess.
 */
#include "base/byte_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/file_faults.h"
#include "support/test_files.h"

namespace vorlix {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// One row of the state table. The string from run is compared with expected first; atEnd and
// failed are then read from the same stream, so they describe what the last call inside run left
// behind.
struct StateCase {
    const char* name;
    const char* content;   // nullptr: no such file
    // Runs reads and seeks on the stream; gives what the case wants checked besides the states.
    std::function<std::string(ByteStream&)> run;
    std::string expected;
    bool atEnd;
    bool failed;
};

// Stops at the first ReadByte that delivers nothing, which may be the end or an earlier failure.
// On a stream that has already failed it gives an empty string, and the table relies on that.
std::string ReadAllBytes(ByteStream& s) {
    std::string out;
    std::uint8_t b;
    while (s.ReadByte(b)) out.push_back(static_cast<char>(b));
    return out;
}

TEST(ByteStreamStates, TableOfCases) {
    const StateCase cases[] = {
        {"reading the last byte does not yet set end-of-file", "ab",
         [](ByteStream& s) {
             // Both bytes of the file are taken and nothing more is asked for. The end is only
             // noticed by a read that finds no byte, so both states stay false.
             std::uint8_t a = 0, b = 0;
             s.ReadByte(a);
             s.ReadByte(b);
             return std::string{char(a), char(b)};
         },
         "ab", false, false},
        {"the read after the last byte sets end-of-file and failed, buffer unchanged", "a",
         [](ByteStream& s) {
             std::uint8_t b = 0;
             s.ReadByte(b);
             // A marker value: if the failing read touched its target, the 'z' in "nz" would
             // change.
             std::uint8_t after = 'z';
             const bool got = s.ReadByte(after);
             return std::string{got ? 'y' : 'n', char(after)};
         },
         "nz", true, true},
        {"a block read of exactly the rest does not set end-of-file", "abcd",
         [](ByteStream& s) {
             // Four bytes asked for and four present, so the request is met in full and the end is
             // not yet met.
             std::uint8_t block[4];
             const auto n = s.ReadBlock(block);
             return std::to_string(n);
         },
         "4", false, false},
        {"a short block read sets end-of-file and failed", "abc",
         [](ByteStream& s) {
             // The dashes show how far the read wrote. With 3 of 6 bytes available, the count is 3
             // and the last three places keep their dashes, giving "3abc---".
             std::uint8_t block[6] = {'-', '-', '-', '-', '-', '-'};
             const auto n = s.ReadBlock(block);
             return std::to_string(n) + std::string(reinterpret_cast<char*>(block), 6);
         },
         "3abc---", true, true},
        {"a failed open is failed but not at its end, and reads leave the buffer", nullptr,
         [](ByteStream& s) {
             // Distinct markers for the single-byte and the block read, so "qxy" proves that
             // neither wrote into its buffer.
             std::uint8_t b = 'q';
             s.ReadByte(b);
             std::uint8_t block[2] = {'x', 'y'};
             s.ReadBlock(block);
             return std::string{char(b), char(block[0]), char(block[1])};
         },
         "qxy", false, true},
        {"a seek before the start fails", "abc",
         [](ByteStream& s) { return std::string(s.Seek(-4, SeekOrigin::End) ? "moved" : "refused"); }, "refused", false,
         true},
        {"a seek does not clear a failure: reads still deliver nothing", "abc",
         [](ByteStream& s) {
             // From position 0 this would land at -10, so it is refused and leaves the stream
             // failed.
             s.Seek(-10, SeekOrigin::Current);
             // This target is valid and the seek reports success, yet the failed state stays. A
             // caller can't take a successful seek as proof that reads will work.
             const bool moved = s.Seek(0, SeekOrigin::Start);
             std::uint8_t b = '-';
             s.ReadByte(b);
             return std::string{moved ? 'm' : 'r', char(b)};
         },
         "m-", false, true},
        {"a seek does not clear end-of-file", "ab",
         [](ByteStream& s) {
             // Draining the file sets both states. The seek back to 0 keeps them, so the second
             // drain ends at once with "" although two bytes lie ahead.
             ReadAllBytes(s);
             s.Seek(0, SeekOrigin::Start);
             return ReadAllBytes(s);
         },
         "", true, true},
        {"clearing the states after a failed seek lets the stream read again", "abc",
         [](ByteStream& s) {
             // From the end of a 3-byte file this points to -5106, far before the start, so the
             // stream fails.
             s.Seek(-5109, SeekOrigin::End);
             s.ClearState();
             s.Seek(0, SeekOrigin::Start);
             // The three bytes come back after the clearing. The true states expected for this
             // case are set by this drain meeting the end, not by the refused seek.
             return ReadAllBytes(s);
         },
         "abc", true, true},
        {"a seek past the end succeeds and the next read finds the end", "abc",
         [](ByteStream& s) {
             // Position 10 in a 3-byte file is accepted; only a target before the start is
             // refused. The read that follows finds no byte and sets both states.
             const bool moved = s.Seek(10, SeekOrigin::Start);
             std::uint8_t b = '-';
             s.ReadByte(b);
             return std::string{moved ? 'm' : 'r', char(b)};
         },
         "m-", true, true},
        {"seeks from the end and from the current position", "0123456789",
         [](ByteStream& s) {
             // Position 10 - 3 = 7 reads '7' and moves to 8; 8 - 4 = 4 reads '4'. The second seek
             // must count from the byte the caller has reached, not from how far the read buffer
             // has been filled ahead.
             s.Seek(-3, SeekOrigin::End);
             std::uint8_t a = 0, b = 0;
             s.ReadByte(a);
             s.Seek(-4, SeekOrigin::Current);
             s.ReadByte(b);
             return std::string{char(a), char(b)};
         },
         "74", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the case without content can't find a file left by an
        // earlier one.
        TempDir dir;
        const std::string path = dir.File("f.bin");
        if (c.content != nullptr) WriteFileBytes(path, BytesOf(c.content));
        ByteStream s(path.c_str(), StreamMode::ReadBinary);
        // Has to come before the two state checks, since running the case is what produces the
        // states.
        EXPECT_EQ(c.run(s), c.expected);
        EXPECT_EQ(s.AtEnd(), c.atEnd);
        EXPECT_EQ(s.Failed(), c.failed);
    }
}

TEST(ByteStreamText, CarriageReturnLineFeedReadsAsOneLineFeed) {
    // Each ending follows a run of 'x' that fills the read buffer but one
    // byte, so its first CR is the last byte of a chunk.
    const struct {
        const char* name;
        std::string ending;
        // What must be delivered after the run. Only a CR directly before a LF is dropped: in
        // "\r\r\nz" the first CR is followed by another CR and stays, the second joins the LF,
        // leaving "\r\nz".
        std::string read;
    } cases[] = {
        {"a CR LF pair straddling the boundary", "\r\nend\rlone\n", "\nend\rlone\n"},
        {"a lone CR before CR LF across the boundary", "\r\r\nz", "\r\nz"},
        {"a CR at the boundary before a plain byte", "\ry\r\n", "\ry\n"},
        {"three CRs and a LF across the boundary", "\r\r\r\n", "\r\r\n"},
        {"a CR as the last byte of the file", "\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("t.txt");
        // With kBufferSize - 1 plain bytes in front, the CR can't be judged from its own chunk.
        // The reader has to fetch the next chunk, or find the end of the file, before it delivers
        // or drops it.
        const std::string run(ByteStream::kBufferSize - 1, 'x');
        WriteFileBytes(path, BytesOf(run + c.ending));
        ByteStream s(path.c_str(), StreamMode::ReadText);
        EXPECT_EQ(ReadAllBytes(s), run + c.read);
    }
}

TEST(ByteStreamText, LineFeedIsWrittenAsCarriageReturnLineFeedOnEverySystem) {
    TempDir dir;
    const std::string path = dir.File("t.txt");
    {
        ByteStream s(path.c_str(), StreamMode::WriteText);
        // Four characters become six bytes, and the single '\n' below adds two more. Block and
        // byte writes must translate alike, or the two ways of writing would give different files.
        s.WriteText("a\nb\n");
        s.WriteByte('\n');
    }
    EXPECT_EQ(ReadFileBytes(path), BytesOf("a\r\nb\r\n\r\n"));
}

TEST(ByteStreamLines, ReadLineStopsBeforeTheLineFeedAndAtTheLimit) {
    TempDir dir;
    const std::string path = dir.File("l.txt");
    WriteFileBytes(path, BytesOf("abcdef\n\nxy"));
    ByteStream s(path.c_str(), StreamMode::ReadText);
    // ReadLine takes the size from the array: five places hold four characters and the closing
    // zero.
    char line[5] = "????";
    EXPECT_EQ(s.ReadLine(line), 4u);   // at most N - 1 characters
    EXPECT_STREQ(line, "abcd");
    // The rest of the line cut by the limit. The count is below the limit because the line feed
    // stopped it.
    EXPECT_EQ(s.ReadLine(line), 2u);
    EXPECT_STREQ(line, "ef");
    EXPECT_EQ(s.ReadLine(line), 0u);   // the line feed is left in the stream
    EXPECT_STREQ(line, "ef");          // nothing read: buffer unchanged
    EXPECT_FALSE(s.AtEnd());
    // Takes the feed that ReadLine left. Without this step every further ReadLine would stop at
    // the same feed and return 0, so a loop over lines needs a SkipChar after each line.
    EXPECT_TRUE(s.SkipChar());
    EXPECT_EQ(s.ReadLine(line), 0u);   // an empty line
    EXPECT_TRUE(s.SkipChar());
    EXPECT_EQ(s.ReadLine(line), 2u);   // a last line without a line end
    EXPECT_STREQ(line, "xy");
    // No feed follows "xy", so there is nothing to skip; this is how a caller learns that the last
    // line is done.
    EXPECT_FALSE(s.SkipChar());
    EXPECT_TRUE(s.AtEnd());
    // The same 0 as for an empty line. The count alone can't tell the two apart; AtEnd or the
    // result of SkipChar does.
    EXPECT_EQ(s.ReadLine(line), 0u);
}

TEST(ByteStreamLines, ReadLineConsumingFeedCountsTheLineFeed) {
    TempDir dir;
    const std::string path = dir.File("l.txt");
    // The first line ends in CR LF, which text mode turns into one feed, so it counts as one
    // character below.
    WriteFileBytes(path, BytesOf("12 Rock\r\n\nabcdefgh\nz"));
    ByteStream s(path.c_str(), StreamMode::ReadText);
    char line[6];
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 5u);   // "12 Ro": the limit cuts the line
    EXPECT_STREQ(line, "12 Ro");
    // The count includes the feed but the text doesn't: 3 for the two letters in "ck". A count one
    // above the string length therefore marks a finished line.
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 3u);   // "ck" and the line feed
    EXPECT_STREQ(line, "ck");
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 1u);   // an empty line still consumes its feed
    EXPECT_STREQ(line, "");
    // Takes "abcde" and stops at the limit without meeting a feed, so the next call continues the
    // same line.
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 5u);
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 4u);   // "fgh\n"
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 1u);   // "z" without a feed: taken, and the end is reached
    EXPECT_STREQ(line, "z");
    EXPECT_TRUE(s.AtEnd());
    // An empty line counts 1 here, so 0 is left to mean that nothing remains.
    EXPECT_EQ(s.ReadLineConsumingFeed(line), 0u);
}

TEST(ByteStreamWrite, ModesTruncateKeepAndCreate) {
    TempDir dir;
    const std::string path = dir.File("w.bin");
    WriteFileBytes(path, BytesOf("0123456789"));
    {
        ByteStream s(path.c_str(), StreamMode::UpdateBinary);   // keeps contents, positioned at the end
        s.WriteText("AB");
        // The file is now 12 bytes long, "0123456789AB", so this lands on 8 and "xy" replaces
        // "89". The two bytes just written must count towards the end even if they are still
        // buffered.
        s.Seek(-4, SeekOrigin::End);   // and a seek moves the write position
        s.WriteText("xy");
    }
    EXPECT_EQ(ReadFileBytes(path), BytesOf("01234567xyAB"));
    {
        ByteStream s(path.c_str(), StreamMode::WriteBinary);
        // One byte replaces twelve: the open has emptied the file, otherwise the old tail would
        // follow the 'z'.
        s.WriteByte('z');
    }
    EXPECT_EQ(ReadFileBytes(path), BytesOf("z"));
    // An update is of an existing file: a missing one is not made up.
    const std::string fresh = dir.File("new.bin");
    ByteStream s(fresh.c_str(), StreamMode::UpdateBinary);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(s.IoError().IsMissing());
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// A failed read is not the end of the file: the stream fails, says why, and
// stays failed after ClearState, for each way of reading.
TEST(ByteStreamRead, AFailedReadIsAnErrorNotTheEnd) {
    TempDir dir;
    const std::string path = dir.File("r.bin");
    // Longer than the largest read below, so a return of 0 can't come from running out of data.
    WriteFileBytes(path, testing::PatternBytes(3 * ByteStream::kBufferSize));
    const std::vector<std::pair<const char*, std::function<void(ByteStream&)>>> reads = {
        {"byte", [](ByteStream& s) { std::uint8_t b; EXPECT_FALSE(s.ReadByte(b)); }},
        {"small block", [](ByteStream& s) { Bytes b(10); EXPECT_EQ(s.ReadBlock(b), 0u); }},
        {"large block", [](ByteStream& s) { Bytes b(2 * ByteStream::kBufferSize); EXPECT_EQ(s.ReadBlock(b), 0u); }},
        {"line", [](ByteStream& s) { char l[16]; EXPECT_EQ(s.ReadLine(l), 0u); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        // Made anew for each way of reading, so that each meets the fault on its own stream. It is
        // declared before the stream because the stream is given its address and must be destroyed
        // first.
        FileFaults faults(FaultPoint{FaultCall::Read, 1});
        ByteStream s(path.c_str(), StreamMode::ReadBinary, FileAccess{&faults});
        read(s);
        EXPECT_TRUE(s.Failed());
        EXPECT_FALSE(s.AtEnd());
        EXPECT_EQ(s.IoError().code, IoErrorCode()) << s.IoError().Reason();
        // Unlike a refused seek, which ClearState undoes in the table above, an error from the
        // disk is kept, so a caller can still find it after clearing.
        s.ClearState();
        EXPECT_TRUE(s.IoError());
    }
}

// Only regular files open: a FIFO without a writer, a device and a folder
// are refused at once, each with its own reason.
TEST(ByteStreamOpen, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.mp3");
    // A plain open of a FIFO for reading waits until a writer appears, so a stream that opened
    // first without guarding against that would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.mp3"));
    const std::vector<std::pair<std::string, int>> cases = {
        {fifo, FileError::kNotRegular},
        {"/dev/zero", FileError::kNotRegular},
        {dir.File("folder.mp3"), FileError::kFolder},
    };
    for (const auto& [path, code] : cases) {
        // Update mode is tried too, since it also opens something that already exists and must
        // refuse the same things with the same reason.
        for (const StreamMode mode : {StreamMode::ReadBinary, StreamMode::UpdateBinary}) {
            SCOPED_TRACE(path);
            ByteStream s(path.c_str(), mode);
            EXPECT_FALSE(s.IsOpen());
            EXPECT_EQ(s.IoError().code, code);
        }
    }
}

TEST(ByteStreamWrite, AFailedStreamWritesNothingAndAFailingWriteSetsFailed) {
    TempDir dir;
    // The parent folders don't exist, so even a mode that creates files can't open this one.
    const std::string missing = dir.File("no/such/dir/f.bin");
    ByteStream bad(missing.c_str(), StreamMode::WriteBinary);
    EXPECT_TRUE(bad.Failed());
    EXPECT_FALSE(bad.AtEnd());
    EXPECT_FALSE(bad.WriteByte('a'));

    const std::string path = dir.File("budget.bin");
    {
        FileFaults disk;
        // Room for three of the six bytes written below.
        disk.SetSpaceLeft(3);
        ByteStream s(path.c_str(), StreamMode::WriteBinary, FileAccess{&disk});
        // The result isn't checked, because the bytes may still sit in the buffer. The shortage
        // has to show at the latest in the Flush that follows.
        s.WriteText("abcdef");
        EXPECT_FALSE(s.Flush());
        EXPECT_TRUE(s.Failed());
        EXPECT_TRUE(s.IoError().IsNoSpace()) << s.IoError().Reason();
        EXPECT_FALSE(s.AtEnd());
        EXPECT_FALSE(s.WriteByte('g'));
    }
    // The three bytes that fitted stay in the file. Neither the refused 'g' nor the closing of the
    // stream adds anything after them.
    EXPECT_EQ(ReadFileBytes(path), BytesOf("abc"));
}

TEST(ByteStreamBlocks, LargeBlocksAndSingleBytesInterleaveInOrder) {
    TempDir dir;
    const std::string path = dir.File("big.bin");
    // The extra 17 bytes keep the length off a multiple of the buffer size, so the last chunk is a
    // partial one.
    const Bytes content = testing::PatternBytes(3 * ByteStream::kBufferSize + 17);
    {
        ByteStream out(path.c_str(), StreamMode::WriteBinary);
        out.WriteByte(content[0]);
        // Starts at offset 1, behind a single byte that may still be buffered. A large block that
        // goes straight to the file must not overtake that byte.
        out.WriteBlock(std::span(content).subspan(1, 2 * ByteStream::kBufferSize));
        // The tail is kBufferSize + 16 single bytes, enough to fill the buffer and run into the
        // next one.
        for (std::size_t i = 1 + 2 * ByteStream::kBufferSize; i < content.size(); ++i) out.WriteByte(content[i]);
    }
    ASSERT_EQ(ReadFileBytes(path), content);
    ByteStream in(path.c_str(), StreamMode::ReadBinary);
    Bytes back(content.size());
    in.ReadByte(back[0]);
    EXPECT_EQ(in.ReadBlock(std::span(back).subspan(1, 10)), 10u);
    // Starts 11 bytes in. The rest of the buffered data has to be delivered first and the
    // remainder taken from the file behind it, without a gap or a repeat.
    EXPECT_EQ(in.ReadBlock(std::span(back).subspan(11, 2 * ByteStream::kBufferSize)), 2 * ByteStream::kBufferSize);
    EXPECT_EQ(in.ReadBlock(std::span(back).subspan(11 + 2 * ByteStream::kBufferSize)),
              content.size() - 11 - 2 * ByteStream::kBufferSize);
    // The last block asked for exactly the kBufferSize + 6 bytes that were left, so no read has
    // met the end.
    EXPECT_FALSE(in.AtEnd());
    EXPECT_EQ(back, content);
}

}   // namespace
}   // namespace vorlix
