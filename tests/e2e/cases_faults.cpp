// Inputs that fail from outside the program: a file whose every read fails,
// and names that are not files. scripts/test-windows.sh names these cases and
// arranges the faults on the Linux side before the driver runs them.
#include "base/native_file.h"
#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vorlix::e2e {
namespace {

// The names in the case's folder that match the pattern.
std::vector<std::string> NamesLike(CaseContext& context, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(context.File(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void ExpectNoneLike(CaseContext& context, const std::string& pattern) {
    for (const std::string& name : NamesLike(context, pattern)) context.Fail(name + " was left in the folder");
}

// good.mp3 (2500 bytes) is split into pieces of 1000 bytes, whatever happens
// to the files listed before it. Their numbers follow on from those files',
// which may have used some up: the pieces are taken in the order of their
// names.
const Bytes kGood = PlainBytes(2500, 9);

void ExpectGoodPieces(CaseContext& context) {
    std::vector<std::string> pieces = NamesLike(context, "good-*.mp3");
    std::sort(pieces.begin(), pieces.end());
    std::string made;
    for (const std::string& name : pieces) made += " " + name;
    if (!context.Expect("three pieces of good.mp3, made:" + made, pieces.size() == 3)) return;
    ExpectFile(context, context.File(pieces[0]), Slice(kGood, 0, 1000));
    ExpectFile(context, context.File(pieces[1]), Slice(kGood, 1000, 1000));
    ExpectFile(context, context.File(pieces[2]), Slice(kGood, 2000, 500));
}

}   // namespace

// Every read of bad.mp3 fails (ReadFile fails: the script runs the driver
// under strace, which makes each read and pread64 of that file fail with
// EIO). The split goes on with the next file and names bad.mp3 in one box;
// no piece of it is left.
E2E_NAMED_CASE(split_names_an_unreadable_file_in_one_box) {
    WriteBytes(context.File("bad.mp3"), PlainBytes(1500, 10));
    WriteBytes(context.File("good.mp3"), kGood);
    WriteText(context.File("vorlix.ini"), context.File("bad.mp3") + "\r\n" + context.File("good.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_CUT_SIZE, "1000");
    app.PressAsync(IDC_MAIN_SPLIT);
    HWND box = app.WaitForWindow("vorlix", 10000);
    if (!context.Expect("a box names the file that could not be read", box != nullptr)) return;
    context.ExpectText("the box", App::MessageText(box), "次のファイルを読み込めませんでした:\n" + context.File("bad.mp3"));
    context.Expect("the box closes", app.Answer(box));
    context.Expect("no second box", app.WaitForWindow("vorlix", 1000) == nullptr);
    context.Expect("the split finishes", app.WaitForText(IDC_MAIN_STATUS, "cut-fine ..."));
    app.ExpectStatusTexts("splitting", {"cut-start ...", "cut-fine ..."});
    ExpectGoodPieces(context);
    ExpectNoneLike(context, "bad-*");
    // Neither a temporary nor the folder of the split's own that holds its later ones.
    ExpectNoneLike(context, ".vorlix-*");
}

// fifo.mp3 is a FIFO without a writer and zero.mp3 the null-bytes device,
// made by the script on the Linux side. Neither is read: the split does not
// wait on the FIFO nor cut the endless device into pieces, and the listed
// file after them is split as always.
E2E_NAMED_CASE(split_passes_over_a_fifo_and_a_device_at_once) {
    // Wine gives no attributes for a FIFO or a device of the Unix side
    // (ERROR_INVALID_PARAMETER) and those of a plain file for NUL; each is
    // known for what it is, and refused before any read. A pipe's name is
    // never a file's, whether a pipe has it or not.
    for (const std::string& name : {context.File("fifo.mp3"), std::string("Z:\\dev\\zero"), std::string("NUL"),
                                    std::string("\\\\.\\pipe\\vorlix-none")}) {
        context.Expect(name + " is not a regular file", KindOfPath(name.c_str()) == FileKind::Other);
        const auto file = OpenNativeFile(name.c_str(), NativeAccess::Read);
        context.Expect(name + " is not opened", *file == kNoNativeFile);
        context.Expect(name + " is refused as no regular file", file.error.code == FileError::kNotRegular);
        CloseNativeFile(*file);
    }
    WriteBytes(context.File("good.mp3"), kGood);
    WriteText(context.File("vorlix.ini"),
              context.File("fifo.mp3") + "\r\n" + context.File("zero.mp3") + "\r\nNUL\r\n" + context.File("good.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_CUT_SIZE, "1000");
    app.PressAsync(IDC_MAIN_SPLIT);
    // Whatever box the refusal shows is answered; the split must end soon.
    bool finished = false;
    for (int i = 0; i < 20 && !finished; ++i) {
        if (HWND box = app.WaitForWindow("vorlix", 500)) app.Answer(box);
        finished = app.Text(IDC_MAIN_STATUS) == "cut-fine ...";
    }
    if (!context.Expect("the split finishes at once", finished)) return;
    ExpectGoodPieces(context);
    ExpectNoneLike(context, "fifo-*");
    ExpectNoneLike(context, "zero-*");
    ExpectNoneLike(context, "NUL-*");
    // Neither a temporary nor the folder of the split's own that holds its later ones.
    ExpectNoneLike(context, ".vorlix-*");
}

}   // namespace vorlix::e2e
