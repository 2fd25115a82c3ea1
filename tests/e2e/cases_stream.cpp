// The byte operations of the main dialog: splitting, extraction, cutting by
// time, frame header display, head dump, comparison and renaming.
#include "res/resource.h"
#include "tests/e2e/e2e_support.h"

#include <cstdio>

namespace vorlix::e2e {
// Piece numbers run on from one listed file to the next instead of starting again: a.mp3 of 2500
// bytes takes 0001 to 0003 (1000, 1000 and 500 bytes), so b.mp3 begins at 0004. Each piece keeps
// the base name of its own source file. The typed extension "dat" replaces the mp3 of the sources.
E2E_CASE(split_equal_with_numbers_across_files) {
    const Bytes a = PlainBytes(2500, 1);
    const Bytes b = PlainBytes(1000, 2);
    WriteBytes(context.File("a.mp3"), a);
    WriteBytes(context.File("b.mp3"), b);
    WriteText(context.File("vorlix.ini"), context.File("a.mp3") + "\r\n" + context.File("b.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_EXTENSION, "dat");
    app.SetText(IDC_MAIN_CUT_SIZE, "1000");
    app.Press(IDC_MAIN_SPLIT);
    context.ExpectText("status after splitting", app.Text(IDC_MAIN_STATUS), "cut-fine ...");
    app.ExpectStatusTexts("splitting", {"cut-start ...", "cut-fine ..."});
    ExpectFile(context, context.File("a-0001.dat"), Slice(a, 0, 1000));
    ExpectFile(context, context.File("a-0002.dat"), Slice(a, 1000, 1000));
    ExpectFile(context, context.File("a-0003.dat"), Slice(a, 2000, 500));
    // b.mp3 is exactly one cut size long, so its only piece must equal the whole file.
    ExpectFile(context, context.File("b-0004.dat"), b);
    // The copy ended exactly at the end of b: no empty piece follows.
    context.Expect("no empty fifth piece", !FileExists(context.File("b-0005.dat")));
}

// With the sync check on, the cut size is a minimum: a piece grows until the next frame starts.
// The cuts fall at 1254, 2508 and 3762. The last piece would reach 1000 bytes at 4762, finds no
// further frame start and ends with the file at 5016. Without the check the pieces would end at
// 1000, 2000 and so on, in the middle of frames.
E2E_CASE(split_with_sync_check_starts_pieces_on_frames) {
    const Bytes stream = FrameStream(12, 5);   // 12 frames of 418 bytes
    WriteBytes(context.File("f.mp3"), stream);
    WriteText(context.File("vorlix.ini"), context.File("f.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_CUT_SIZE, "1000");
    app.SetChecked(IDC_MAIN_SYNC_CHECK, true);
    app.Press(IDC_MAIN_SPLIT);
    Bytes joined;
    int pieces = 0;
    // Reads pieces in number order and stops at the first missing one. The bound of 20 only keeps
    // the loop finite if far too many pieces were written.
    for (int number = 1; number < 20; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "f-%04d.mp3", number);
        Bytes piece;
        if (!ReadBytes(context.File(name), piece)) break;
        // Counted before the sync check, so a piece that fails it is in the count but not in the
        // joined bytes.
        ++pieces;
        // The first piece starts where the file starts, whatever the cutting does, so its first
        // bytes prove nothing about the sync check.
        if (number > 1 && !piece.empty() &&
            !context.Expect(std::string(name) + " begins with a frame sync: " + Hex(piece, 4),
                            piece.size() >= 2 && piece[0] == 0xFF && piece[1] == 0xFB))
            break;
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // Each piece runs on from 1000 bytes to the next frame: 1254 bytes, three frames.
    context.Expect("four pieces of three frames, got " + std::to_string(pieces), pieces == 4);
    // Good piece starts alone would not show bytes lost or doubled at a cut; joining the pieces
    // again does.
    context.Expect("the pieces make up the file", joined == stream);
    Bytes first;
    ReadBytes(context.File("f-0001.mp3"), first);
    context.Expect("the first piece ends before the fourth frame", first == Slice(stream, 0, 1254));
}

// Extraction reads the cut size as a length and the start box as a byte offset: 700 bytes from
// 1200 on, so bytes 1200 to 1899. The extension box is left alone, and the piece keeps the mp3 of
// its source.
E2E_CASE(extract_one_piece) {
    const Bytes source = PlainBytes(5000, 4);
    WriteBytes(context.File("x.mp3"), source);
    WriteText(context.File("vorlix.ini"), context.File("x.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.SetText(IDC_MAIN_CUT_SIZE, "700");
    app.SetText(IDC_MAIN_START, "1200");
    app.Press(IDC_MAIN_EXTRACT);
    context.ExpectText("status after extracting", app.Text(IDC_MAIN_STATUS), "pick up -fine ...");
    app.ExpectStatusTexts("extracting", {"pick up -start ...", "pick up -fine ..."});
    ExpectFile(context, context.File("x-0001.mp3"), Slice(source, 1200, 700));
}

E2E_CASE(cut_by_time_dialog) {
    const Bytes source = PlainBytes(10000, 6);   // 10 s at 1000 bytes per second
    WriteBytes(context.File("t.mp3"), source);
    WriteText(context.File("vorlix.ini"), context.File("t.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.PressAsync(IDC_MAIN_CUT_BY_TIME);
    HWND dialog = app.WaitForWindow("時間分割");
    if (!context.Expect("the cut-by-time dialog opens", dialog != nullptr)) return;
    for (int id : {IDC_CUT_WHOLE_TIME, IDC_CUT_FIRST_TIME, IDC_CUT_SECOND_TIME})
        context.ExpectText("initial time " + std::to_string(id), ItemText(dialog, id), "00:00");
    context.Expect("the main dialog stays enabled", IsWindowEnabled(app.main()) != FALSE);
    // The byte rate comes from the typed whole time and the file size: 10000 bytes over 10 seconds
    // give 1000 bytes per second. The times 3 and 5 seconds thus become offsets 3000 and 5000, a
    // piece of 2000 bytes. Changing the source size or this time moves the expected slice.
    SetItemText(dialog, IDC_CUT_WHOLE_TIME, "00:10");
    // The later time first: the span is the same.
    SetItemText(dialog, IDC_CUT_FIRST_TIME, "0:05");
    SetItemText(dialog, IDC_CUT_SECOND_TIME, "00:03");
    // Posted because the run ends in a message box that stays up until it is answered below; a
    // call that waited for the command to finish would never get to that answer.
    PostCommand(dialog, IDC_CUT_RUN);
    HWND box = app.WaitForWindow("vorlix", 15000, dialog);
    if (!context.Expect("the \"cut\" box appears", box != nullptr)) return;
    context.ExpectText("box text", App::MessageText(box), "cut");
    context.Expect("the cut box closes", app.Answer(box));
    ExpectFile(context, context.File("t-0003.mp3"), Slice(source, 3000, 2000));
    context.Expect("the dialog stays open after a cut", IsWindowVisible(dialog) != FALSE);
    // Must be read before the dialog is cancelled, since the finish text belongs to the closing of
    // the dialog and not to the single cut.
    context.ExpectText("no finish text while the dialog is open", app.Text(IDC_MAIN_STATUS), "");
    context.Expect("cancel closes the dialog", app.Answer(dialog, IDC_CUT_CANCEL));
    context.Expect("finish text after closing", app.WaitForText(IDC_MAIN_STATUS, "cut by time-fine ..."));
    app.ExpectStatusTexts("cutting by time", {"cut by time-fine ..."});
}

E2E_CASE(frame_header_and_head_dump) {
    // 417 bytes without a sync, then a header whose third byte shows in capitals.
    Bytes source = Concat({PlainBytes(417, 7), Bytes{0xFF, 0xFB, 0xBA, 0x64}, PlainBytes(100, 8)});
    WriteBytes(context.File("h.mp3"), source);
    Bytes small;
    // Twenty bytes fill one dump line of 16 and leave a short one of 4. All values differ and the
    // largest is 19 * 13 = 247 (f7), so nothing wraps and a skipped or repeated byte would show.
    for (int i = 0; i < 20; ++i) small.push_back(static_cast<std::uint8_t>(i * 13));
    WriteBytes(context.File("small.mp3"), small);
    WriteText(context.File("vorlix.ini"), context.File("h.mp3") + "\r\n");
    {
        App app(context);
        if (!app.Start()) return;
        app.Press(IDC_MAIN_HEADER);
        context.ExpectText("frame header", app.Text(IDC_MAIN_HEAD_TEXT),
                           "header: ff fb BA 64 (417)\r\n"
                           "version:1, layer:3,error:0, br_index:11, fr_index:2, padding:1, ext:0, mode:1, "
                           "mode_ext:2, copyright:0 original:1 emphasis:0");
    }
    // The list is taken up when the program starts, so naming another file needs a new App; the
    // block above ends the first one before this line rewrites the list.
    WriteText(context.File("vorlix.ini"), context.File("small.mp3") + "\r\n");
    App app(context);
    if (!app.Start()) return;
    app.Press(IDC_MAIN_DUMP);
    context.ExpectText("head dump", app.Text(IDC_MAIN_HEAD_TEXT),
                       " 00 0d 1a 27 34 41 4e 5b 68 75 82 8f 9c a9 b6 c3\r\n d0 dd ea f7");
    // Both displays only read.
    ExpectFile(context, context.File("h.mp3"), source);
    ExpectFile(context, context.File("small.mp3"), small);
}

E2E_CASE(compare_with_output) {
    const Bytes a = PlainBytes(1000, 9);
    WriteBytes(context.File("out.mp3"), a);
    WriteBytes(context.File("same.mp3"), a);
    WriteBytes(context.File("head.mp3"), Slice(a, 0, 600));
    // head.mp3 is the first 600 bytes of out.mp3, so no byte differs and only the length does.
    // This must still count as a difference, reported with the number of equal bytes.
    const struct {
        const char* input;
        const char* message;
    } rows[] = {
        {"same.mp3", "O,...1000　すべて同じ"},
        {"head.mp3", "X,...600　バイトまで同じ"},
    };
    for (const auto& row : rows) {
        WriteText(context.File("vorlix.ini"), context.File(row.input) + "\r\n");
        App app(context);
        if (!app.Start()) return;
        app.SetText(IDC_MAIN_OUTPUT, context.File("out.mp3"));
        app.PressAsync(IDC_MAIN_COMPARE);
        HWND box = app.WaitForWindow("");
        if (!context.Expect(std::string("a comparison box for ") + row.input, box != nullptr)) return;
        context.ExpectText("comparison box caption", WindowText(box), "");
        context.ExpectText(std::string("comparison of ") + row.input, App::MessageText(box), row.message);
        // The caption is empty and names no program, so the owner is what ties the box to this
        // main dialog.
        context.Expect("the box is owned by the main dialog", GetWindow(box, GW_OWNER) == app.main());
        app.Answer(box);
    }
    // A comparison only reads.
    ExpectFile(context, context.File("out.mp3"), a);
    ExpectFile(context, context.File("same.mp3"), a);
    ExpectFile(context, context.File("head.mp3"), Slice(a, 0, 600));
}

E2E_CASE(rename_with_sequence_numbers) {
    // Three files in three folders; a Japanese output name tests the code page
    // of the file names as well.
    std::vector<std::string> paths;
    std::string list;
    for (int i = 1; i <= 3; ++i) {
        const std::string folder = context.File("d" + std::to_string(i));
        CreateDirectoryW(Wide(folder).c_str(), nullptr);
        paths.push_back(folder + "\\song" + std::to_string(i) + ".mp3");
        // Each file has its own length (101, 102, 103) and seed, so files swapped during renaming
        // would fail the content checks below.
        WriteBytes(paths.back(), PlainBytes(100 + i, static_cast<std::uint8_t>(i)));
        list += paths.back() + "\r\n";
    }
    WriteText(context.File("vorlix.ini"), list);
    App app(context);
    if (!app.Start()) return;
    // Only the file name of the output is used: each file stays in its own folder, although this
    // path points to the case folder.
    app.SetText(IDC_MAIN_OUTPUT, context.File("録音.mp3"));
    app.PressAsync(IDC_MAIN_RENAME);
    // One box comes for the whole run, with the folder and the new name of the last file. It has
    // to be answered before the files are checked.
    HWND box = app.WaitForWindow(context.File("d3"));
    if (!context.Expect("a box captioned with the last folder", box != nullptr)) return;
    context.ExpectText("rename box text", App::MessageText(box), "録音-0002.mp3");
    app.Answer(box);
    for (int i = 1; i <= 3; ++i) {
        // Numbers start at 0000, so the file in d1 gets 0000 and the one in d3 gets 0002. The
        // fixed "000" suits one-digit numbers only.
        const std::string renamed =
            context.File("d" + std::to_string(i)) + "\\録音-000" + std::to_string(i - 1) + ".mp3";
        ExpectFile(context, renamed, PlainBytes(100 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
        context.Expect(paths[static_cast<std::size_t>(i - 1)] + " is gone",
                       !FileExists(paths[static_cast<std::size_t>(i - 1)]));
    }
    context.ExpectText("the list still names the old files", app.Text(IDC_MAIN_LIST),
                       paths[0] + "\r\n" + paths[1] + "\r\n" + paths[2]);
}

}   // namespace vorlix::e2e
