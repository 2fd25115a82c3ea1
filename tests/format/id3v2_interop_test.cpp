// The ID3v2 tags of pieces as another program sees them: pictures that
// ffmpeg writes into 2.3 and 2.4 tags come out whole, and the 2.4 tag a piece
// gets is read by ffprobe with every text and the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/byte_source.h"
#include "format/id3v2_tag.h"
#include "format_bytes.h"
#include "support/commands.h"

namespace vorlix::format {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Concat;
using vorlix::testing::HaveCommand;
using vorlix::testing::ReadFileBytes;
using vorlix::testing::RunCommand;
using vorlix::testing::ShellQuote;
using vorlix::testing::TempDir;

class Id3v2Interop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveCommand("ffmpeg") || !HaveCommand("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
        cover = dir.File("cover.png");
        ASSERT_EQ(Run("ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=16x16 -frames:v 1 " + ShellQuote(cover)), 0);
    }

    int Run(const std::string& command) {
        std::string out;
        return RunCommand(command + " 2>&1", out);
    }

    // A second of MP3 silence; with the cover in an ID3v2 tag of that version, or with no tag (version 0).
    std::string Mp3(const std::string& name, int version) {
        const std::string path = dir.File(name);
        const std::string picture = version == 0 ? "" : " -i " + ShellQuote(cover) + " -map 0 -map 1 -c:v copy";
        const int status = Run("ffmpeg -nostdin -v error -f lavfi -t 1 -i anullsrc=r=44100:cl=mono" + picture +
                               " -c:a libmp3lame -id3v2_version " + std::to_string(version) +
                               " -metadata title=Source " + ShellQuote(path));
        EXPECT_EQ(status, 0);
        return path;
    }

    TempDir dir;
    std::string cover;
};

bool EndsWith(const Bytes& bytes, const Bytes& end) {
    return bytes.size() >= end.size() && std::equal(end.begin(), end.end(), bytes.end() - static_cast<std::ptrdiff_t>(end.size()));
}

TEST_F(Id3v2Interop, PicturesOfFfmpegsTagsComeOutWhole) {
    const Bytes png = ReadFileBytes(cover);
    ASSERT_FALSE(png.empty());
    for (const int version : {3, 4}) {
        SCOPED_TRACE(::testing::Message() << "version 2." << version);
        const Bytes file = ReadFileBytes(Mp3("v" + std::to_string(version) + ".mp3", version));
        ASSERT_GE(file.size(), 4u);
        ASSERT_EQ(file[3], version);
        MemorySource source(file);
        const PictureRead read = ReadLeadingPictures(source);
        ASSERT_FALSE(read.error);
        ASSERT_EQ(read.pictures.size(), 1u);
        const Bytes& body = read.pictures[0].body;
        // Encoding, "image/png", NUL, then the picture type and description; the image last.
        EXPECT_EQ(Bytes(body.begin() + 1, body.begin() + 11), Concat({BytesOf("image/png"), {0}}));
        EXPECT_TRUE(EndsWith(body, png));
    }
}

TEST_F(Id3v2Interop, FfprobeReadsEveryTextAndThePictureOfAPiecesTag) {
    const std::string source = Mp3("source.mp3", 3);
    const Bytes sourceFile = ReadFileBytes(source);
    MemorySource tagged(sourceFile);
    const PictureRead pictures = ReadLeadingPictures(tagged);
    ASSERT_EQ(pictures.pictures.size(), 1u);

    const Id3v2Texts texts{"序曲", "山田", "アルバム", "1999-05-01", "1/12", "J-Pop"};
    const std::string piece = dir.File("piece.mp3");
    vorlix::testing::WriteFileBytes(piece, Concat({RenderId3v24Tag(texts, pictures.pictures),
                                                   ReadFileBytes(Mp3("audio.mp3", 0))}));
    std::string out;
    ASSERT_EQ(RunCommand("ffprobe -v error -show_entries format_tags=title,artist,album,date,track,genre "
                         "-show_entries stream=codec_name:stream_disposition=attached_pic -of default=nw=1 " +
                             ShellQuote(piece),
                         out),
              0);
    for (const char* line : {"TAG:title=序曲", "TAG:artist=山田", "TAG:album=アルバム", "TAG:date=1999-05-01",
                             "TAG:track=1/12", "TAG:genre=J-Pop", "codec_name=png", "DISPOSITION:attached_pic=1"}) {
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << out;
    }
    std::string errors;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(piece) + " -f null - 2>&1", errors);
    EXPECT_EQ(errors, "");
}

}   // namespace
}   // namespace vorlix::format
