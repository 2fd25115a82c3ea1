// The file-open dialog record and the name placed next to the executable.
#include <gtest/gtest.h>

#include <string>

#include "app/file_chooser.h"
#include "platform/scripted/scripted_platform.h"
#include "support/main_dialog_harness.h"

namespace vorlix {
namespace {

// Calls the chooser functions directly on a scripted platform, without a main dialog or queued
// steps. The record is a member, so a test can prepare the same one twice.
class FileChooserTest : public ::testing::Test {
protected:
    ScriptedPlatform ui;
    FileDialogRecord fileDialogRecord;
};

TEST_F(FileChooserTest, RecordIsFilledFieldForField) {
    PathBuffer file;
    file.Assign("start.mp3");
    int owner = 0;   // any address stands for the owner window here
    PrepareFileDialog(fileDialogRecord, &owner, "mp3");
    // The answer must be waiting before ChooseFile is called, because the call returns with the
    // choice already made.
    ui.AnswerFileDialog("/music/chosen.mp3");
    EXPECT_NE(ChooseFile(ui, fileDialogRecord, &owner, file), 0);
    EXPECT_EQ(file.view(), "/music/chosen.mp3");

    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileDialogCall& call = ui.FileDialogs()[0];
    EXPECT_EQ(call.structSize, 76u);
    EXPECT_EQ(call.owner, &owner);
    EXPECT_TRUE(call.instanceIsNull);
    // The explicit length of 45 is needed: built from the literal alone, the string would end at
    // the first NUL. Labels and patterns alternate, 17 + 1 + 5 + 1 + 15 + 1 + 3 characters, and
    // two NULs end the list.
    EXPECT_EQ(call.filter, std::string("mp3 Files (*.mp3)\0*.mp3\0All Files (*.*)\0*.*\0\0", 45));
    EXPECT_TRUE(call.customFilterIsNull);
    EXPECT_EQ(call.maxCustomFilter, 0u);
    EXPECT_EQ(call.filterIndex, 0u);
    EXPECT_EQ(call.fileBufferSize, 260u);
    // One buffer serves both ways: its text goes in as the suggested name, and the chosen path
    // replaces it.
    EXPECT_EQ(call.initialFile, "start.mp3");
    EXPECT_EQ(call.maxFile, 260u);
    EXPECT_TRUE(call.fileTitleIsNull);
    EXPECT_EQ(call.maxFileTitle, 260u);
    EXPECT_TRUE(call.initialDirIsNull);
    EXPECT_TRUE(call.titleIsNull);
    EXPECT_EQ(call.flags, 0x2004u);
    EXPECT_EQ(call.fileOffset, 0u);
    EXPECT_EQ(call.fileExtension, 0u);
    EXPECT_EQ(call.defaultExtension, std::optional<std::string>("mp3"));
    EXPECT_EQ(call.customData, 0);
    EXPECT_TRUE(call.hookIsNull);
    EXPECT_TRUE(call.templateNameIsNull);
}

TEST_F(FileChooserTest, PreparingResetsWhatTheLastChoiceSet) {
    PathBuffer file;
    int owner = 0;
    PrepareFileDialog(fileDialogRecord, &owner, "mp3");
    ui.CancelFileDialog();
    EXPECT_EQ(ChooseFile(ui, fileDialogRecord, &owner, file), 0);
    PrepareFileDialog(fileDialogRecord, nullptr, "txt");
    // ChooseFile sets the flags, not the preparation: the call in the test above carries 0x2004,
    // while a freshly prepared record holds 0.
    EXPECT_EQ(fileDialogRecord.flags, 0u);
    EXPECT_TRUE(fileDialogRecord.file.empty());
    EXPECT_EQ(fileDialogRecord.owner, nullptr);
    EXPECT_STREQ(fileDialogRecord.defaultExtension, "txt");
}

TEST_F(FileChooserTest, NameNextToTheExecutable) {
    const std::string sep(1, kPathSeparator);
    ui.SetModulePath(sep + "tools" + sep + "x.exe");
    PathBuffer name;
    PathBuffer work;
    name.Assign("genre.ini");
    // The name is input and result at once, and work receives the folder without a separator at
    // its end.
    MakeExeRelativePath(ui, name, work);
    EXPECT_EQ(name.view(), sep + "tools" + sep + "genre.ini");
    EXPECT_EQ(work.view(), sep + "tools");
}

TEST_F(FileChooserTest, OverLongNamesAreRefusedNotCut) {
    const std::string sep(1, kPathSeparator);
    // A path has room for 259 characters and its terminator. Folder, separator and a name of 157
    // make 101 + 1 + 157 = 259 and fit; a name of 158 makes 260 and is refused.
    const std::string folder = sep + std::string(100, 'd');   // 101 characters
    struct Case {
        const char* label;
        std::string module;
        std::string fileName;
        std::string expectedName;   // "" when refused
    } cases[] = {
        {"fits exactly", folder + sep + "x.exe", std::string(157, 'n'), folder + sep + std::string(157, 'n')},
        {"one over", folder + sep + "x.exe", std::string(158, 'n'), ""},
        // A module path the platform had to cut is no folder to trust.
        {"module path over 259", sep + std::string(300, 'd') + sep + "x.exe", "vorlix.ini", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ui.SetModulePath(c.module);
        PathBuffer name;
        PathBuffer work;
        name.Assign(c.fileName);
        MakeExeRelativePath(ui, name, work);
        // A refusal empties the name. Left as it was, the bare name would resolve in whatever
        // folder is current.
        EXPECT_EQ(name.view(), c.expectedName);
    }
}

TEST_F(FileChooserTest, ExecutableWithoutFolderLeavesTheNameRelative) {
    ui.SetModulePath("vorlix.exe");
    PathBuffer name;
    PathBuffer work;
    name.Assign("vorlix.ini");
    // Filled beforehand, to show that work is emptied when the module path has no folder and does
    // not keep an earlier one.
    work.Assign("old");
    MakeExeRelativePath(ui, name, work);
    EXPECT_EQ(name.view(), "vorlix.ini");
    EXPECT_EQ(work.view(), "");
}

}   // namespace
}   // namespace vorlix
