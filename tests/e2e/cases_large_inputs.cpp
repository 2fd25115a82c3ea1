// Inputs past the limits of the first versions: a file of 4 GiB and more,
// pieces whose names are listed inputs, lyrics longer than an edit control
// takes by default.
#include <cstdio>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

namespace vorlix::e2e {
namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Copying 4 GiB under Wine takes a while; the window waits for it.
constexpr int kLargeCopyMs = 240000;

struct Region {
    std::uint64_t offset;
    Bytes bytes;
};

bool Seek(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// A file of size bytes that holds only the regions; the rest is a hole,
// which costs no disk.
bool WriteSparse(const std::string& path, std::uint64_t size, const std::vector<Region>& regions) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return false;
    DWORD returned = 0;
    // NTFS allocates the hole unless the file is marked sparse; elsewhere it may fail and need not.
    DeviceIoControl(file.handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    if (!Seek(file.handle, size) || !SetEndOfFile(file.handle)) return false;
    for (const Region& region : regions) {
        DWORD written = 0;
        if (!Seek(file.handle, region.offset) ||
            !WriteFile(file.handle, region.bytes.data(), static_cast<DWORD>(region.bytes.size()), &written, nullptr) ||
            written != region.bytes.size())
            return false;
    }
    return true;
}

std::uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

Bytes ReadRegion(const std::string& path, std::uint64_t offset, std::size_t length) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    Bytes bytes(length);
    DWORD got = 0;
    if (!file.ok() || !Seek(file.handle, offset) ||
        !ReadFile(file.handle, bytes.data(), static_cast<DWORD>(length), &got, nullptr))
        return {};
    bytes.resize(got);
    return bytes;
}

// The large file's bytes before its tags (a little over 4 GiB): known bytes
// at the start, across 4 GiB and before the tags, zeros (the hole) elsewhere.
struct LargeAudio {
    std::uint64_t size;
    std::vector<Region> regions;
};

LargeAudio MakeLargeAudio(std::uint64_t size) {
    const Bytes tail = PlainBytes(300, 6);
    return LargeAudio{size, {{0, FrameStream(3, 1)}, {kFourGiB - 300, PlainBytes(500, 5)}, {size - tail.size(), tail}}};
}

// Records a failure unless the first audio.size bytes of path are the audio:
// its regions, and zeros at a few places of the hole.
void ExpectAudio(CaseContext& context, const std::string& what, const std::string& path, const LargeAudio& audio) {
    for (const Region& region : audio.regions) {
        const Bytes got = ReadRegion(path, region.offset, region.bytes.size());
        context.Expect(what + ": the bytes at " + std::to_string(region.offset) + " are kept, got " + Hex(got),
                       got == region.bytes);
    }
    for (const std::uint64_t offset : {std::uint64_t{1} << 31, std::uint64_t{3} << 30, kFourGiB - 5000}) {
        const Bytes got = ReadRegion(path, offset, 512);
        context.Expect(what + ": zeros at " + std::to_string(offset) + ", got " + Hex(got), got == Bytes(512, 0));
    }
}

// Records a failure unless path is the audio, then a version-2.00 Lyrics3
// tag holding the LYR field, then the ID3v1 tag.
void ExpectTagged(CaseContext& context, const std::string& path, const LargeAudio& audio, const std::string& lyrics,
                  const Bytes& id3) {
    const std::uint64_t size = SizeOf(path);
    if (!context.Expect("the written file holds audio and both tags: " + std::to_string(size) + " bytes",
                        size > audio.size + id3.size() + 15))
        return;
    ExpectAudio(context, "written", path, audio);
    const Bytes tags = ReadRegion(path, audio.size, static_cast<std::size_t>(size - audio.size));
    const std::string text(tags.begin(), tags.end() - static_cast<std::ptrdiff_t>(id3.size()));
    // The tag holds the lyrics in code page 932.
    const std::string stored = Cp932(lyrics);
    char field[16];
    std::snprintf(field, sizeof field, "LYR%05u", static_cast<unsigned>(stored.size()));
    context.Expect("the tag begins after the audio", text.rfind("LYRICSBEGIN", 0) == 0);
    context.Expect("the tag holds the field", text.find(field + stored) != std::string::npos);
    context.Expect("the tag ends in LYRICS200", text.size() >= 15 && text.substr(text.size() - 9) == "LYRICS200");
    context.Expect("the ID3v1 tag ends the file", Slice(tags, tags.size() - id3.size(), id3.size()) == id3);
}

HWND OpenLyricsDialog(CaseContext& context, App& app, const std::string& song, bool hasLyrics) {
    app.PressAsync(IDC_MAIN_LYRICS);
    if (!hasLyrics) {
        HWND box = app.WaitForWindow(song, 60000);
        if (!context.Expect("the no-lyrics box", box != nullptr)) return nullptr;
        app.Answer(box);
    }
    HWND dialog = app.WaitForWindow("lyrics", 60000);
    context.Expect("the lyrics dialog opens", dialog != nullptr);
    return dialog;
}

}   // namespace

E2E_CASE(lyrics_write_and_removal_keep_a_file_past_4_gib) {
    const std::uint64_t size = kFourGiB + 1000;
    const Bytes id3 = Id3v1Tag("大きな曲");
    const Bytes oldTag = Lyrics3Tag({{"LYR", "古い歌詞"}});
    const LargeAudio audio = MakeLargeAudio(size - id3.size() - oldTag.size());
    std::vector<Region> regions = audio.regions;
    regions.push_back({audio.size, oldTag});
    regions.push_back({size - id3.size(), id3});
    const std::string song = context.File("large.mp3");
    const std::string backup = context.File("large-old.mp3");
    if (!context.Expect("a sparse file of 4 GiB + 1000 bytes", WriteSparse(song, size, regions))) return;
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;

    HWND dialog = OpenLyricsDialog(context, app, song, true);
    if (dialog == nullptr) return;
    context.ExpectText("the old lyrics are shown", ItemText(dialog, IDC_LYR_DATA), "古い歌詞");
    const std::string lyrics = "四ギガを超える曲の歌詞";
    SetItemText(dialog, IDC_LYR_DATA, lyrics);
    context.Expect("writing closes the dialog", app.Answer(dialog, IDOK, kLargeCopyMs));
    ExpectTagged(context, song, audio, lyrics, id3);
    context.Expect("the backup has the old size", SizeOf(backup) == size);
    ExpectAudio(context, "backup", backup, audio);
    context.Expect("the backup keeps the old tags", ReadRegion(backup, audio.size, oldTag.size()) == oldTag);

    const std::uint64_t taggedSize = SizeOf(song);
    dialog = OpenLyricsDialog(context, app, song, true);
    if (dialog == nullptr) return;
    context.Expect("removing closes the dialog", app.Answer(dialog, IDC_LYR_REMOVE, kLargeCopyMs));
    context.Expect("the file keeps only its audio: " + std::to_string(SizeOf(song)), SizeOf(song) == audio.size);
    ExpectAudio(context, "after removal", song, audio);
    context.Expect("the backup is the tagged file", SizeOf(backup) == taggedSize);
    ExpectTagged(context, backup, audio, lyrics, id3);
}

E2E_CASE(split_never_writes_over_a_listed_input) {
    const Bytes a = PlainBytes(3000, 1);
    const Bytes listedPiece = PlainBytes(700, 9);
    WriteBytes(context.File("a.mp3"), a);
    WriteBytes(context.File("a-0002.mp3"), listedPiece);
    WriteText(context.File("vorlix.ini"), context.File("a.mp3") + "\r\n" + context.File("a-0002.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_CUT_SIZE, "1000");
    app.SetChecked(IDC_MAIN_SYNC_CHECK, false);
    app.PressAsync(IDC_MAIN_SPLIT);
    HWND box = app.WaitForWindow("vorlix");
    if (context.Expect("a box names the piece not written", box != nullptr)) {
        const std::string text = App::MessageText(box);
        context.Expect("the box says why: " + text,
                       text.rfind("入力リストにあるファイルには書き込みませんでした", 0) == 0);
        context.Expect("the box names a-0002.mp3: " + text, text.find(context.File("a-0002.mp3")) != std::string::npos);
        app.Answer(box);
    }
    context.Expect("the split ends", app.WaitForText(IDC_MAIN_STATUS, "cut-fine ..."));
    context.Expect("one box only", app.WaitForWindow("vorlix", 0) == nullptr);
    ExpectFile(context, context.File("a-0001.mp3"), Slice(a, 0, 1000));
    ExpectFile(context, context.File("a-0002.mp3"), listedPiece);
    ExpectFile(context, context.File("a-0003.mp3"), Slice(a, 2000, 1000));
    // The listed file is still read whole after its name was passed over:
    // its own piece (numbered on from a's) holds its bytes.
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(context.File("a-0002-*.mp3").c_str(), &found);
    if (!context.Expect("a piece of a-0002.mp3 is written", search != INVALID_HANDLE_VALUE)) return;
    FindClose(search);
    ExpectFile(context, context.File(found.cFileName), listedPiece);
}

E2E_CASE(lyrics_box_takes_a_paste_past_the_default_edit_limit) {
    // Lines of CR LF and double-byte characters: 42 000 characters, 59 500 bytes.
    std::string lyrics;
    for (int line = 0; line < 3500; ++line) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", line);
        lyrics += std::string(number) + " 歌詞の一行\r\n";
    }
    const Bytes audio = FrameStream(3, 1);
    const Bytes id3 = Id3v1Tag("長い歌詞");
    const std::string song = context.File("long.mp3");
    WriteBytes(song, Concat({audio, id3}));
    WriteText(context.File("vorlix.ini"), song + "\r\n");
    App app(context);
    if (!app.Start()) return;
    HWND dialog = OpenLyricsDialog(context, app, song, false);
    if (dialog == nullptr) return;

    // A paste is a replacement of the selection, which the edit control's limit cuts.
    HWND box = GetDlgItem(dialog, IDC_LYR_DATA);
    const std::wstring pasted = Wide(lyrics);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(box, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 10000, &result);
    SendMessageTimeoutW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()), SMTO_ABORTIFHUNG, 10000,
                        &result);
    const std::string shown = ItemText(dialog, IDC_LYR_DATA);
    context.Expect("the box holds the whole paste: " + std::to_string(shown.size()) + " bytes", shown == lyrics);
    context.Expect("writing closes the dialog", app.Answer(dialog, IDOK));
    const Bytes tag = Lyrics3Tag(
        {{"IND", "11"}, {"LYR", lyrics}, {"EAR", ""}, {"EAL", ""}, {"ETT", ""}, {"AUT", ""}, {"INF", ""}, {"IMG", ""}});
    Bytes written;
    ReadBytes(song, written);
    context.Expect("the LYR field holds the whole text: " + std::to_string(written.size()) + " bytes",
                   written == Concat({audio, tag, id3}));
}

}   // namespace vorlix::e2e
