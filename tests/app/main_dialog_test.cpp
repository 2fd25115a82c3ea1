// The main dialog through the scripted backend: start, file buttons, drops,
// field reading, closing, the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/input_list.h"
#include "app/main_dialog.h"
#include "res/resource.h"
#include "support/main_dialog_harness.h"

namespace vorlix {
namespace {

using testing::MainDialogHarness;

// Builds the text of a list file: names f0.mp3 up to f(count-1).mp3, each ended by CR LF. A count
// of 0 gives an empty text, which the drop cases use for an empty list.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "f" + std::to_string(i) + ".mp3\r\n";
    return text;
}

// The text the list field should show for entries from (included) to to (excluded). Unlike Lines,
// it puts CR LF only between names, so nothing follows the last one.
std::string ListDisplay(int from, int to) {
    std::string text;
    // The inner parentheses make the name a std::string first. Without them, two character
    // pointers would be added, which does not compile.
    for (int i = from; i < to; ++i) text += (i > from ? "\r\n" : "") + ("f" + std::to_string(i) + ".mp3");
    return text;
}

TEST(MainDialog, StartsWithoutListFile) {
    MainDialogHarness h;
    // Then only queues the step, and Run plays it while the dialog is open. Field texts and the
    // innermost window are therefore checked inside the step, and what outlives the dialog, such
    // as the session, after Run.
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.Title(), "vorlix 1.72..");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), "vorlix.mp3");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_EXTENSION), "mp3");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_CUT_SIZE), "1000000");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_START), "");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "");
        EXPECT_EQ(h.session().mainWindow, h.ui.Innermost());
        EXPECT_TRUE(h.ui.Innermost()->acceptsDrops);
    });
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(h.ui.ClassIcon(), IDI_VORLIX);
    // The template name is in lower case here but in upper case in the box, file dialog and trace
    // records. The comparisons are exact, so a change of spelling breaks one group or the other.
    EXPECT_EQ(h.ui.DialogsRun(), (std::vector<std::string>{"vorlix_jp"}));
    EXPECT_EQ(h.ui.NullWindowCalls(), 0);
    // The close command ended it, which leaves no list file behind.
    EXPECT_FALSE(testing::FileExists(h.File("vorlix.ini")));
    EXPECT_EQ(h.session().inputList.count, 0);
}

// With two listed names the title takes the last, b.mp3. The final line end of the file adds
// neither an empty entry nor a line break to the field.
TEST(MainDialog, StartsWithTheListAndTheLastEntryInTheTitle) {
    MainDialogHarness h;
    h.WriteListFile("a.mp3\r\nb.mp3\r\n");
    h.WriteGenreFile("0 Blues\r\n");
    h.ui.Then([&] {
        EXPECT_EQ(h.ui.Title(), "vorlix 1.72..b.mp3");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "a.mp3\r\nb.mp3");
    });
    h.Run();
    // Both files were found next to the executable.
    EXPECT_EQ(h.session().inputList.count, 2);
    // Compared as a C string, so the check covers the characters and not the pointer. The number
    // at the start of the genre line is the index, and only the rest is the entry's text.
    EXPECT_STREQ(h.session().genreTable.Entry(0), "Blues");
    EXPECT_EQ(h.session().listFilePath.view(), h.File("vorlix.ini"));
    EXPECT_EQ(h.session().genreFilePath.view(), h.File("genre.ini"));
}

// A dialog that fails to open still ends the run with 0, so the error box is the only sign of it.
// The box has no owner template because no dialog exists at that point.
TEST(MainDialog, ADialogThatCannotBeCreatedIsReported) {
    MainDialogHarness h;
    h.ui.MakeTemplateUnavailable("VORLIX_JP");
    EXPECT_EQ(h.Run(), 0);
    ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
    const MessageBoxRecord& box = h.ui.MessageBoxes()[0];
    EXPECT_EQ(box.ownerTemplate, "");
    EXPECT_EQ(box.text, "error!");
    EXPECT_EQ(box.caption, "vorlix");
    EXPECT_EQ(box.icon, MessageIcon::Error);
}

// Both runs sort first, so the list in memory differs from the file before the dialog ends. Only
// then can the file's text tell whether it was rewritten.
TEST(MainDialog, CloseBoxKeepsTheListFileAndEndRewritesIt) {
    for (bool useEnd : {false, true}) {
        SCOPED_TRACE(useEnd ? "end button" : "close box");
        MainDialogHarness h;
        h.WriteListFile("b.mp3\nc.mp3\na.mp3");
        h.ui.Then([&] { h.ui.Press(IDC_MAIN_SORT); });
        h.ui.Then([&] {
            if (useEnd)
                h.ui.Press(IDC_MAIN_END);
            else
                h.ui.Close();
        });
        h.Run();
        // Shows that the press or the close itself ended the dialog, and not the harness after the
        // last queued step.
        EXPECT_TRUE(h.ui.ClosedByDryQueue().empty());
        // The list file starts with bare LF and no final line end. The close box must leave those
        // bytes as they are, while the end button writes the sorted names, each ended by CR LF.
        EXPECT_EQ(h.ListFileText(), useEnd ? "a.mp3\r\nb.mp3\r\nc.mp3\r\n" : "b.mp3\nc.mp3\na.mp3");
    }
}

// Clearing resets what is shown and counted but leaves the old entry texts in memory. The file
// chosen next becomes the only listed one, and the end button must write that single line, without
// the stale b.mp3 behind it.
TEST(MainDialog, ClearThenAddThenEndWritesOneLine) {
    MainDialogHarness h;
    h.WriteListFile("a.mp3\r\nb.mp3\r\n");
    const std::string chosen = h.File("new.mp3");
    h.ui.AnswerFileDialog(chosen);
    h.ui.Then([&] {
        h.ui.Press(IDC_MAIN_CLEAR);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_STATUS), "clear ...");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "");
        EXPECT_EQ(h.ui.Title(), "vorlix 1.72..b.mp3");                 // clearing leaves the title
        EXPECT_EQ(h.session().inputList.entries[0].view(), "a.mp3");   // and the texts
        EXPECT_EQ(h.ui.RepaintCount("VORLIX_JP"), 1);
    });
    h.ui.Then([&] {
        h.ui.Press(IDC_MAIN_ADD_FILE);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), chosen);
        EXPECT_EQ(h.ui.Title(), "vorlix 1.72.." + chosen);
    });
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_END); });
    h.Run();
    EXPECT_EQ(h.ListFileText(), chosen + "\r\n");
}

// The title is set from the last entry at loading, here a.mp3. After the sort the last entry is
// b.mp3, so a title computed again would show that name and fail the check.
TEST(MainDialog, SortKeepsTheTitle) {
    MainDialogHarness h;
    h.WriteListFile("b.mp3\r\na.mp3\r\n");
    h.ui.Then([&] {
        h.ui.Press(IDC_MAIN_SORT);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "a.mp3\r\nb.mp3");
        EXPECT_EQ(h.ui.Title(), "vorlix 1.72..a.mp3");
    });
    h.Run();
}

TEST(MainDialog, FileButtonFillsTheRecordAndShowsLoadMeanwhile) {
    MainDialogHarness h;
    h.ui.AnswerFileDialog(h.File("x.mp3"));
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run();
    ASSERT_EQ(h.ui.FileDialogs().size(), 1u);
    const FileDialogCall& call = h.ui.FileDialogs()[0];
    EXPECT_EQ(call.ownerTemplate, "VORLIX_JP");
    EXPECT_EQ(call.flags, kOfnCreatePrompt | kOfnHideReadOnly);
    EXPECT_EQ(call.defaultExtension, std::optional<std::string>("mp3"));
    EXPECT_EQ(call.maxFile, 260u);
    EXPECT_EQ(call.fileBufferSize, 260u);
    // Right after start the file-name field shows the executable's folder.
    EXPECT_EQ(call.initialFile, h.dir.path().string());
    const auto& trace = h.ui.Trace();
    const auto load = std::find(trace.begin(), trace.end(), "text VORLIX_JP 1001 load");
    const auto dialog = std::find(trace.begin(), trace.end(), "file dialog 1");
    // A missing "load" entry gives the end of the trace and fails this check. A missing dialog
    // entry would pass it, because the end lies after every found entry, so the next check is
    // needed too.
    EXPECT_LT(load, dialog);
    EXPECT_NE(dialog, trace.end());
    EXPECT_EQ(h.session().inputList.count, 1);
    EXPECT_EQ(h.session().inputList.entries[0].view(), h.File("x.mp3"));
}

// A cancelled choice is reported the same way for both buttons: one beep and one box owned by the
// main dialog. Neither the list nor the output setting may change.
TEST(MainDialog, CancelledChoiceReportsAndRefreshesTheList) {
    for (int button : {IDC_MAIN_ADD_FILE, IDC_MAIN_OUTPUT_FILE}) {
        SCOPED_TRACE(button);
        MainDialogHarness h;
        h.WriteListFile("a.mp3\r\n");
        h.ui.CancelFileDialog();
        h.ui.Then([&] {
            h.ui.Press(button);
            EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "a.mp3");
            EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), "vorlix.mp3");
        });
        h.Run();
        EXPECT_EQ(h.ui.Beeps(), (std::vector<MessageIcon>{MessageIcon::Exclamation}));
        ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
        const MessageBoxRecord& box = h.ui.MessageBoxes()[0];
        EXPECT_EQ(box.ownerTemplate, "VORLIX_JP");
        EXPECT_EQ(box.text, "error,in load!");
        EXPECT_EQ(box.caption, "vorlix");
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        EXPECT_EQ(h.session().inputList.count, 1);
        EXPECT_EQ(h.session().jobSettings.outputPath.view(), "vorlix.mp3");
    }
}

// 40 entries fill the list. Adding is then refused before a file dialog opens, but the output
// button must still work because it takes no entry.
TEST(MainDialog, FullListRefusesAnInputButStillTakesAnOutput) {
    MainDialogHarness h;
    h.WriteListFile(Lines(40));
    h.ui.AnswerFileDialog(h.File("out.mp3"));
    h.ui.Then([&] {
        // Typed text that is not yet a setting. A refresh of the fields would replace it with the
        // stored output name, so its survival shows that the refused press refreshed nothing.
        h.ui.SetText(IDC_MAIN_OUTPUT, "typed.mp3");
        h.ui.Press(IDC_MAIN_ADD_FILE);
        EXPECT_TRUE(h.ui.FileDialogs().empty());
        EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), "typed.mp3");   // nothing was shown either
    });
    h.ui.Then([&] {
        h.ui.Press(IDC_MAIN_OUTPUT_FILE);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), h.File("out.mp3"));
    });
    // The output flag lasted one command only: the list is still full.
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run();
    // Three presses, but only the output button opened a dialog.
    EXPECT_EQ(h.ui.FileDialogs().size(), 1u);
    EXPECT_EQ(h.session().inputList.count, 40);
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), h.File("out.mp3"));
    EXPECT_TRUE(h.ui.MessageBoxes().empty());
}

// The answers are used in the order given. If the output choice left its mark behind, the second
// answer would overwrite the output name and the list would stay empty.
TEST(MainDialog, OutputChoiceDoesNotAddToTheList) {
    MainDialogHarness h;
    h.ui.AnswerFileDialog(h.File("out.mp3"));
    h.ui.AnswerFileDialog(h.File("in.mp3"));
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_OUTPUT_FILE); });
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run();
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), h.File("out.mp3"));
    EXPECT_EQ(h.session().inputList.count, 1);
    EXPECT_EQ(h.session().inputList.entries[0].view(), h.File("in.mp3"));
}

TEST(MainDialog, DropsOnTheListAndOnTheOutputArea) {
    // The room is 40 minus the listed count, and names beyond it are ignored: with 37 listed, five
    // names give three, so the title ends at d2. In the output area the last name taken wins: two
    // names with 3 listed give d1, three names with 39 listed leave room for one and give d0, and
    // a full list changes nothing. A drop there leaves the count and the title alone.
    struct Case {
        const char* name;
        int listed;
        std::vector<std::string> dropped;
        int y;
        int countAfter;
        std::string outputAfter;
        std::string titleAfter;
    } cases[] = {
        {"five on 37 entries", 37, {"d0", "d1", "d2", "d3", "d4"}, 10, 40, "vorlix.mp3", "vorlix 1.72..d2"},
        {"y 174 is the list", 0, {"d0", "d1"}, 174, 2, "vorlix.mp3", "vorlix 1.72..d1"},
        {"y 175 is the output", 3, {"d0", "d1"}, 175, 3, "d1", "vorlix 1.72..f2.mp3"},
        {"empty names skipped", 0, {"", "d1", ""}, 0, 1, "vorlix.mp3", "vorlix 1.72..d1"},
        {"full list, list area", 40, {"d0"}, 0, 40, "vorlix.mp3", "vorlix 1.72..f39.mp3"},
        {"full list, output area", 40, {"d0"}, 300, 40, "vorlix.mp3", "vorlix 1.72..f39.mp3"},
        // The limit is taken once from the count before the drop.
        {"output area near full", 39, {"d0", "d1", "d2"}, 200, 39, "d0", "vorlix 1.72..f38.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialogHarness h;
        h.WriteListFile(Lines(c.listed));
        h.ui.Then([&] {
            h.ui.Drop(c.dropped, 20, c.y);
            EXPECT_EQ(h.ui.Title(), c.titleAfter);
            EXPECT_EQ(h.ui.Text(IDC_MAIN_OUTPUT), c.outputAfter);
        });
        h.Run();
        EXPECT_EQ(h.session().inputList.count, c.countAfter);
        EXPECT_EQ(h.session().jobSettings.outputPath.view(), c.outputAfter);
        // Holds for the full list too: a drop from which no name is taken must still be finished.
        EXPECT_EQ(h.ui.UnfinishedDrops(), 0);
    }
}

// Only three of the five names fit after 37 entries. They follow the old ones in the order
// dropped, and d3 and d4 are left out.
TEST(MainDialog, DroppedNamesJoinTheListInOrder) {
    MainDialogHarness h;
    h.WriteListFile(Lines(37));
    h.ui.Then([&] {
        h.ui.Drop({"d0", "d1", "d2", "d3", "d4"}, 0, 0);
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), ListDisplay(0, 37) + "\r\nd0\r\nd1\r\nd2");
    });
    h.Run();
}

// Field texts typed into 1009 before pressing 1010, and the cut size taken.
TEST(MainDialog, NumberFieldsFollowTheDecimalRule) {
    // Leading blanks and one sign are accepted, then digits up to the first other character: "
    // +12abc" gives 12 and "0x10" gives 0. Without a digit right after the sign, as in "+ 3", the
    // starting 1000000 stays. Values beyond 32 bits stop at the nearest limit. The lowest one is
    // written as -2147483647 - 1 because 2147483648 does not fit an int.
    struct Case {
        const char* field;
        std::int32_t cutSize;
    } cases[] = {
        {"", 1000000},
        {"abc", 1000000},
        {"-5", -5},
        {"  +12abc", 12},
        {"\t7", 7},
        {"-", 1000000},
        {"+ 3", 1000000},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        MainDialogHarness h;
        h.ui.Then([&] {
            h.ui.SetText(IDC_MAIN_CUT_SIZE, c.field);
            h.ui.Press(IDC_MAIN_SPLIT);
            // No list change, so the field keeps what was typed.
            EXPECT_EQ(h.ui.Text(IDC_MAIN_CUT_SIZE), c.field);
        });
        h.Run();
        EXPECT_EQ(h.session().jobSettings.cutSize, c.cutSize);
    }
}

// The first step stores values and the second empties the fields and presses again, so the final
// checks show that an empty field is no new value. The ten-letter extension is cut to seven
// characters when stored.
TEST(MainDialog, EmptyTextFieldsKeepTheirSettings) {
    MainDialogHarness h;
    h.ui.Then([&] {
        h.ui.SetText(IDC_MAIN_OUTPUT, "first.mp3");
        h.ui.SetText(IDC_MAIN_EXTENSION, "abcdefghij");
        h.ui.SetText(IDC_MAIN_START, "300");
        h.ui.Press(IDC_MAIN_EXTRACT);
    });
    h.ui.Then([&] {
        EXPECT_EQ(h.session().jobSettings.outputPath.view(), "first.mp3");
        EXPECT_STREQ(h.session().jobSettings.pieceExtension, "abcdefg");
        EXPECT_EQ(h.session().jobSettings.startPosition, 300);
        for (int id : {IDC_MAIN_OUTPUT, IDC_MAIN_EXTENSION, IDC_MAIN_CUT_SIZE, IDC_MAIN_START}) h.ui.SetText(id, "");
        h.ui.Press(IDC_MAIN_EXTRACT);
    });
    h.Run();
    EXPECT_EQ(h.session().jobSettings.outputPath.view(), "first.mp3");
    EXPECT_STREQ(h.session().jobSettings.pieceExtension, "abcdefg");
    EXPECT_EQ(h.session().jobSettings.cutSize, 1000000);
    EXPECT_EQ(h.session().jobSettings.startPosition, 300);
}

// The split leaves the text of the field it read last, the cut size, as the starting text of the
// next file dialog. Reading the fields in another order would change this result.
TEST(MainDialog, TheLastFieldReadIsTheFileDialogsStartingText) {
    MainDialogHarness h;
    h.ui.CancelFileDialog();
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_SPLIT); });
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run();
    ASSERT_EQ(h.ui.FileDialogs().size(), 1u);
    EXPECT_EQ(h.ui.FileDialogs()[0].initialFile, "1000000");
}

// The quotes are removed for the dialog's starting name but kept in the copy of the command line.
// A cancelled dialog is recorded as well, so no real choice is needed.
TEST(MainDialog, QuotedCommandLineIsOfferedByTheFirstFileDialog) {
    MainDialogHarness h;
    const std::string path = h.File("my song.mp3");
    h.ui.CancelFileDialog();
    h.ui.Then([&] { h.ui.Press(IDC_MAIN_ADD_FILE); });
    h.Run(("\"" + path + "\"").c_str());
    ASSERT_EQ(h.ui.FileDialogs().size(), 1u);
    EXPECT_EQ(h.ui.FileDialogs()[0].initialFile, path);
    EXPECT_EQ(h.session().commandLineCopy.view(), "\"" + path + "\"");
}

// 400 characters are cut to 259 in both the copy and the text offered to the first file dialog.
TEST(MainDialog, LongCommandLineIsCutInTheCopy) {
    MainDialogHarness h;
    const std::string text(400, 'q');
    h.Run(text.c_str());
    EXPECT_EQ(h.session().commandLineCopy.view(), std::string(259, 'q'));
    EXPECT_EQ(h.session().scratchPath.view(), std::string(259, 'q'));
}

// The title holds 259 bytes and its fixed part takes 13, which leaves 246 for the path. An entry
// of 246 just fits, and one of 259 loses its last 13. In the third case 244 letters and a
// character of three UTF-8 bytes make 247, so that character is dropped whole and not split.
TEST(MainDialog, LongPathIsCutInTheTitle) {
    struct Case {
        std::string entry;
        std::string title;
    } cases[] = {
        {std::string(246, 'p'), "vorlix 1.72.." + std::string(246, 'p')},
        {std::string(259, 'p'), "vorlix 1.72.." + std::string(246, 'p')},
        {std::string(244, 'p') + "\u3042", "vorlix 1.72.." + std::string(244, 'p')},
    };
    for (const Case& c : cases) {
        MainDialogHarness h;
        h.WriteListFile(c.entry + "\r\n");
        h.ui.Then([&] { EXPECT_EQ(h.ui.Title(), c.title); });
        h.Run();
    }
}

TEST(MainDialog, OtherCommandsAndSystemCommandsDoNothing) {
    MainDialogHarness h;
    h.WriteListFile("a.mp3\r\n");
    h.ui.Then([&] {
        WindowHandle window = h.ui.Innermost();
        // kIdOk and kIdCancel are what a Windows dialog sends for Enter and Escape. They are
        // answered as handled, with 1, but must not close the dialog.
        for (int id : {kIdOk, kIdCancel, IDC_MAIN_OUTPUT, IDC_MAIN_SYNC_CHECK, IDC_MAIN_SYNC_SEARCH, 4242}) {
            EXPECT_EQ(h.ui.SendCommand(window, id), 1) << id;
        }
        // The answer 0 leaves the command to the platform's default handling, while the close
        // command below is answered with 1.
        EXPECT_EQ(h.ui.SendSysCommand(window, 0xF020), 0);   // minimise: the platform's own
        EXPECT_EQ(h.ui.CurrentTemplate(), "VORLIX_JP");
        EXPECT_EQ(h.ui.Text(IDC_MAIN_LIST), "a.mp3");
    });
    // The four low bits of a system command are the system's own.
    h.ui.Then([&] { EXPECT_EQ(h.ui.SendSysCommand(h.ui.Innermost(), kSysCommandClose | 3), 1); });
    h.Run();
    EXPECT_EQ(h.ui.MessageBoxes().size(), 0u);
    EXPECT_EQ(h.ListFileText(), "a.mp3\r\n");
}

}   // namespace
}   // namespace vorlix
