// Message boxes, help and file dialogs as services, with their recorders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "dialogs/filedialog.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "platform/files.h"
#include "platform/stringtable.h"
#include "test_support.h"

namespace {

// Exercises the message box, help and file dialog calls against a replaceable service, and the
// fallback each call has when no service is installed. A recorder installs itself when constructed
// and gives way when destroyed, so scope decides who answers a call, and the tests of the fallback
// need every recorder to be gone first. The application title, help file path, string table and
// current directory are process-wide, so what one test sets can reach the next.
const StringTable kStrings = {
    {57678, "The IIF file you specified already exists.  Overwrite?"},
    {57677, "Could not import one or more transactions because %1!s!"},
};

// Boxes raised by number take their text from the installed table. It is passed by address, so it
// has to outlive each test, which a namespace constant does; TearDown uninstalls it so that later
// tests start without one.
class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { InstallStringTable(&kStrings); }
    void TearDown() override { InstallStringTable(nullptr); }
};

// With nothing queued the answer depends on the style: 52 gives IDNO, while 48 and 64 give IDOK.
TEST_F(MessageBoxes, RecorderKeepsEveryBoxAndAnswersFromItsQueue) {
    CMessageBoxRecorder boxes;
    EXPECT_EQ(AfxMessageBox(57678, 52, 2001), IDNO) << "an empty queue answers No to Yes/No";
    // One queued answer serves one box: the next call takes IDYES, and the two after it find the
    // queue empty again.
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(AfxMessageBox(57678, 36, 2001), IDYES);
    EXPECT_EQ(AfxMessageBoxFormat(57677, 48, 2001, {CString("the user cancelled.")}), IDOK);
    EXPECT_EQ(AfxMessageBox(CString("plain text"), 64), IDOK);

    // Asserted rather than expected, because the lines below index up to element 3 and must not
    // run on a shorter list.
    ASSERT_EQ(boxes.Boxes().size(), 4u);
    // Boxes appear in call order, the same number may repeat, and a box given its text directly is
    // recorded with number 0.
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{57678, 57678, 57677, 0}));
    const MessageBoxRequest& formatted = boxes.Boxes()[2];
    EXPECT_EQ(formatted.text, "Could not import one or more transactions because the user cancelled.");
    EXPECT_EQ(formatted.style, 48u);
    EXPECT_EQ(formatted.helpContext, 2001u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The IIF file you specified already exists.  Overwrite?");
    EXPECT_EQ(boxes.Boxes()[1].style, 36u);
    EXPECT_EQ(boxes.Boxes()[3].helpContext, 0u);
    boxes.Clear();
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MessageBoxes, RecordersNestAndRestoreThePreviousService) {
    EXPECT_EQ(GetMessageBoxService(), nullptr);
    CMessageBoxRecorder outer;
    {
        CMessageBoxRecorder inner;
        AfxMessageBox(CString("inner"));
        EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    // The recorder is itself the service, so comparing addresses shows that the end of the inner
    // scope put the outer one back.
    EXPECT_EQ(GetMessageBoxService(), &outer);
    AfxMessageBox(CString("outer"));
    // Exactly one box here also proves that "inner" went to the innermost recorder alone and was
    // not passed on.
    ASSERT_EQ(outer.Boxes().size(), 1u);
    EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST_F(MessageBoxes, WithoutAServicePrintsAndAnswersSafely) {
    ASSERT_EQ(GetMessageBoxService(), nullptr);
    // The title becomes the prefix of every printed line, so it is fixed here to make the expected
    // output exact.
    SetAppTitle("veltrane-batch");
    testing::internal::CaptureStderr();
    int yesNo = AfxMessageBox(57678, 36, 2001);
    int ok = AfxMessageBox(CString("Done."), 64);
    std::string printed = testing::internal::GetCapturedStderr();
    // The unanswered question counts as No, so an unattended run does not agree to overwrite a
    // file.
    EXPECT_EQ(yesNo, IDNO);
    EXPECT_EQ(ok, IDOK);
    EXPECT_EQ(printed,
              "veltrane-batch: The IIF file you specified already exists.  Overwrite?\nveltrane-batch: Done.\n");
    // An empty title brings back the default, which keeps this one from leaking into later tests.
    SetAppTitle("");
}

TEST(AppTitle, DefaultsToTheExecutableName) {
    SetAppTitle("veltrane");
    EXPECT_EQ(GetAppTitle(), "veltrane");
    SetAppTitle("");
    // The default comes from the running program, so this holds only while the test binary is
    // named test_platform.
    EXPECT_EQ(GetAppTitle(), "test_platform");
}

TEST(FileErrorBox, NamesFileAndCauseInWordsForTheOperation) {
    const CString file = "/home/u/out.iif";
    const CString nospc = std::strerror(ENOSPC);
    // Pairs an exception with its full sentence. The operation picks the wording, and a rename
    // names both paths. The last case gives no operation and falls back to "accessing"; its cause
    // text is used as given, whereas FromErrno derives the cause from the error number.
    struct Case {
        CFileException error;
        std::string text;
    } cases[] = {
        {CFileException(FileOperation::Write, file, nospc, ENOSPC),
         "An error occurred while writing to /home/u/out.iif: " + nospc + "."},
        {CFileException::FromErrno(FileOperation::Read, file, EIO),
         "An error occurred while reading /home/u/out.iif: " + std::string(std::strerror(EIO)) + "."},
        {CFileException::FromErrno(FileOperation::Open, file, EACCES),
         "Could not open /home/u/out.iif: " + std::string(std::strerror(EACCES)) + "."},
        {CFileException::FromErrno(FileOperation::Remove, file, EBUSY),
         "Could not delete /home/u/out.iif: " + std::string(std::strerror(EBUSY)) + "."},
        {CFileException::FromErrno(FileOperation::Rename, "/tmp/ZEB1.TMP", EXDEV, file),
         "Could not rename /tmp/ZEB1.TMP to /home/u/out.iif: " + std::string(std::strerror(EXDEV)) + "."},
        {CFileException(file, "Disk quota exceeded", EDQUOT),
         "An error occurred while accessing /home/u/out.iif: Disk quota exceeded."},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case keeps the count at one and makes element 0 the box of
        // this case.
        CMessageBoxRecorder boxes;
        AfxReportFileException(c.error);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].style, 48u);
        EXPECT_EQ(boxes.Boxes()[0].helpContext, 0u);
        EXPECT_EQ(boxes.Boxes()[0].stringId, 0u);
    }
}

TEST(Help, PassesFileCommandAndTopicToTheService) {
    SetHelpFilePath("/opt/veltrane/veltrane.HLP");
    CHelpRecorder help;
    CMessageBoxRecorder boxes;
    // Without a command argument the request goes out as HELP_CONTEXT, with the topic number as
    // its data.
    EXPECT_TRUE(WinHelp(2014));
    EXPECT_TRUE(WinHelp(0, HELP_FINDER));
    ASSERT_EQ(help.requests.size(), 2u);
    EXPECT_EQ(help.requests[0].helpFile, "/opt/veltrane/veltrane.HLP");
    EXPECT_EQ(help.requests[0].command, unsigned(HELP_CONTEXT));
    EXPECT_EQ(help.requests[0].data, 2014ul);
    EXPECT_EQ(help.requests[1].command, unsigned(HELP_FINDER));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Help, FailureOrNoServiceShowsFailedToLaunchHelp) {
    CMessageBoxRecorder boxes;
    {
        CHelpRecorder help;
        // The request still reaches the service and is recorded; only its result is failure, which
        // makes WinHelp return false and raise a box.
        help.succeed = false;
        EXPECT_FALSE(WinHelp(102));
        EXPECT_EQ(help.requests.size(), 1u);
    }
    ASSERT_EQ(GetHelpService(), nullptr);
    EXPECT_FALSE(WinHelp(2001));
    // One box comes from the failing service and one from the call with no service; both must look
    // the same to the user.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text, "Failed to launch help.");
        EXPECT_EQ(box.style, 48u);
        EXPECT_EQ(box.helpContext, 0u);
    }
}

TEST(Help, DefaultFileLiesBesideTheExecutable) {
    // Setting another path first shows that the empty string really discards it and returns to the
    // default.
    SetHelpFilePath("/elsewhere/x.HLP");
    SetHelpFilePath("");
    const CString exe = GetModuleFileNameA();
    ASSERT_EQ(exe.Mid(exe.ReverseFind('/') + 1), "test_platform");
    EXPECT_EQ(GetHelpFilePath(), exe.Left(exe.ReverseFind('/')) + "/test_platform.HLP");
    CHelpRecorder help;
    WinHelp(100);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].helpFile, GetHelpFilePath());
}

// A build tree has the help file beside the program; an installed program
// finds it in the data folder beside its bin folder.
TEST(Help, FileIsBesideTheProgramOrInTheInstalledDataFolder) {
    testsupport::TempDir root;
    const std::string bin = root.file("bin"), data = root.file("share/veltrane");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data);
    // The installed path keeps its "/../" because the result is compared as text, although it
    // names the same file as the one written under data.
    const std::string beside = bin + "/prog.HLP", installed = bin + "/../share/veltrane/prog.HLP";
    struct Case {
        bool besideExists, installedExists;
        std::string want;
    };
    // The file beside the program wins whenever it exists, and is also the answer when neither
    // exists; only the second case yields the installed path.
    for (const Case& c : {Case{false, false, beside}, Case{false, true, installed}, Case{true, true, beside},
                          Case{true, false, beside}}) {
        // Both files are cleared first, since a previous case may have left them; removing a
        // missing file is not an error.
        std::filesystem::remove(beside);
        std::filesystem::remove(data + "/prog.HLP");
        if (c.besideExists) testsupport::WriteFile(beside, "<h1>beside</h1>");
        if (c.installedExists) testsupport::WriteFile(data + "/prog.HLP", "<h1>installed</h1>");
        EXPECT_EQ(HelpFileFor(CString(bin + "/prog")), c.want) << c.besideExists << c.installedExists;
        EXPECT_EQ(HelpFileFor(CString(bin + "/prog.exe")), c.want) << "named without its extension";
    }
    // A folder of that name is no help file.
    std::filesystem::remove(data + "/prog.HLP");
    std::filesystem::create_directory(data + "/prog.HLP");
    EXPECT_EQ(HelpFileFor(CString(bin + "/prog")), beside);
    EXPECT_EQ(HelpFileFor(CString()), "");
}

TEST(FileDialog, BuildsTheRequestAndStartsInTheCurrentDirectory) {
    testsupport::TempDir dir;
    // Saved because the current directory belongs to the whole process and is put back at the end.
    const CString before = GetCurrentDirectoryA();
    CScriptedFileDialogs dialogs;
    dialogs.QueuePath(dir.file("card.qif"));
    CFileDialog dlg(true, "qif", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Quicken Files (*.qif)|*.qif||");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path()));   // the remembered folder, set after construction
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), dir.file("card.qif"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const FileDialogRequest& r = dialogs.requests[0];
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.defaultExtension, "qif");
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.flags, unsigned(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_EQ(r.filter, "Quicken Files (*.qif)|*.qif||");
    // The start folder is read when DoModal runs: the directory changed after the dialog was
    // built, yet the request carries the new one.
    EXPECT_EQ(r.startFolder, GetCurrentDirectoryA());
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(FileDialog, CancelEmptyQueueAndNoServiceGiveCancel) {
    {
        CScriptedFileDialogs dialogs;
        dialogs.QueueCancel();
        CFileDialog save(false, "iif", nullptr, OFN_OVERWRITEPROMPT, "QuickBooks Files (*.iif)|*.iif||");
        EXPECT_EQ(save.DoModal(), IDCANCEL);
        EXPECT_EQ(save.GetPathName(), "");
        CFileDialog again(false);
        EXPECT_EQ(again.DoModal(), IDCANCEL) << "nothing scripted";
        // Cancelled dialogs are recorded too, whether the cancel was queued or came from an empty
        // queue.
        EXPECT_EQ(dialogs.requests.size(), 2u);
        EXPECT_FALSE(dialogs.requests[0].open);
    }
    EXPECT_EQ(GetFileDialogService(), nullptr);
    CFileDialog none(true);
    EXPECT_EQ(none.DoModal(), IDCANCEL);
}

TEST(FileDialog, ScriptedAnswerSeesTheRequest) {
    CScriptedFileDialogs dialogs;
    // The callback runs during DoModal, fills in the chosen path and returns true to accept. With
    // /tmp as the current directory and "iif" as the extension it would choose /tmp/picked.iif.
    dialogs.Queue([](const FileDialogRequest& r, CString& chosen) {
        chosen = r.startFolder + "/picked." + r.defaultExtension;
        return true;
    });
    CFileDialog dlg(false, "iif");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), GetCurrentDirectoryA() + "/picked.iif");
}

}  // namespace
