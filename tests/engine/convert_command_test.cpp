// The Convert command end to end on real files: its checks and messages in
// order, the overwrite question, and the replacement of the output file,
// which must never lose the old output.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/msgbox.h"
#include "engine/convert_command.h"
#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Holds an account list and a vendor list; without the vendor part the command refuses the file.
// The account names and vendors are the ones the exact input uses, so that input needs no prompt.
const char* const kExport =
    "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\n"
    "ACCNT\tVisa Card\t1\tCCARD\n"
    "ACCNT\tOffice Supplies\t2\tEXP\n"
    "ACCNT\tAuto:Fuel\t3\tEXP\n"
    "!VEND\tNAME\n"
    "VEND\tStaples\n"
    "VEND\tShell Oil\n";

// Two records whose payee and category are exact names: no prompt.
const char* const kExactQif =
    "!Type:CCard\n"
    "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n"
    "D01/04/2024\nT-40.00\nPShell Oil\nLAuto:Fuel\n^\n";

// The second record names a payee and a category QuickBooks does not know.
const char* const kOneUnknownQif =
    "!Type:CCard\n"
    "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n"
    "D01/05/2024\nT-7.25\nPCorner Deli\nLLunch\n^\n";

// The fourth line starts with a letter that is no field code, so the run fails at that line
// without asking anything.
const char* const kInvalidQif = "!Type:CCard\nD01/03/2024\nT-12.50\nthis is no QIF line\n^\n";

// Shares no line with what a conversion writes, so finding exactly these bytes afterwards proves
// the file was left alone.
const char* const kOldOutput = "old output the user wants to keep\r\n";

// Keeps the permission bits together with the set-id and sticky bits and drops the file type. If
// stat fails the expectation reports it, and the zeroed structure gives a mode of 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The mask cannot be read without setting it, so it is set to 0 for a moment and put back at once.
// It belongs to the whole process: a file made by another thread in between would get its full
// mode.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Root passes permission checks on files and folders, so tests that rely on such a refusal have to
// be skipped for it.
bool IsRoot() { return ::geteuid() == 0; }

// Files a run left behind that look like the command's temporary files.
std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // ZEB...: the run's file; .NAME.<pid>.XXXXXX.tmp: a copy made beside the output.
        const bool besideCopy = name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        // With a start position of 0, rfind can match only at the beginning of the name, so "ZEB"
        // further along is not taken for a temporary file.
        if (name.rfind("ZEB", 0) == 0 || besideCopy)
            found.push_back(entry.path().string());
    }
    return found;
}

// The file-error box names the output file.
void ExpectFileErrorFor(const CMessageBoxRecorder& boxes, size_t index, const std::string& path) {
    ASSERT_GT(boxes.Boxes().size(), index);
    const MessageBoxRequest& box = boxes.Boxes()[index];
    // The text of this box is not a plain string resource, so its id is 0. The tests recognise it
    // by that id, by its style and by the path in its text.
    EXPECT_EQ(box.stringId, 0u);
    EXPECT_EQ(box.style, unsigned{MB_ICONEXCLAMATION});
    EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
}

// Gives each test its own profile, temporary folder and work folder, and members that record
// message boxes and answer dialogs. A test changes the files or the request, calls Run, then looks
// at the status, the boxes in order, the bytes of the output and what is left in both folders.
class ConvertCommandTest : public ::testing::Test {
protected:
    // The profile and the temporary folder are redirected before any command runs, so tests touch
    // neither the user's settings nor the system's temporary folder. The output path is only named
    // here; a test that needs an existing output writes one itself.
    void SetUp() override {
        InstallProgramStrings();
        SetProfilePath(CString(profileDir.file("veltrane.INI")));
        const char* old = std::getenv("TMPDIR");
        // Stays empty if the variable was not set, so that TearDown can remove it again instead of
        // leaving it set to an empty text.
        if (old) savedTmpDir = old;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        exportFile = work.file("lists.iif");
        inputFile = work.file("cards.qif");
        outputFile = work.file("cards.iif");
        WriteFile(exportFile, kExport);
        WriteFile(inputFile, kExactQif);
    }
    void TearDown() override {
        if (savedTmpDir)
            ::setenv("TMPDIR", savedTmpDir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        SetProfilePath(CString());
    }

    ConvertRequest Request() const {
        return ConvertRequest{CString(exportFile), CString(inputFile), CString(outputFile), CString("Visa Card")};
    }

    // The lists are handed over unloaded: loading the export file named in the request is part of
    // the command. New objects for each call also mean that nothing is carried over in memory from
    // one run to the next.
    ConvertResult Run(const ConvertRequest& request, const ConvertHooks& hooks = {}) {
        CQuickBooksLists lists;
        CAssociationList account("AutoAccount"), payee("AutoPayee"), association("AutoAssocation");
        return RunConvertCommand(request, lists, account, payee, association, hooks);
    }

    // What the run itself writes for the same input, as the bytes to expect.
    std::string DirectRunOutput() {
        // The direct output goes to a folder of its own, so it neither touches the output under
        // test nor shows up in the folders searched for leftovers. The export and input files are
        // read as they are at the moment of the call, so a test must finish changing them first.
        TempDir elsewhere;
        const std::string path = elsewhere.file("direct.iif");
        CQuickBooksLists lists;
        lists.SetFileName(CString(exportFile));
        EXPECT_TRUE(lists.Load());
        CAssociationList account("AutoAccount"), payee("AutoPayee"), association("AutoAssocation");
        CQifConverter run;
        run.SetInputFile(CString(inputFile));
        run.SetOutputFile(CString(path));
        run.SetCreditCardAccount("Visa Card");
        run.SetQuickBooksLists(lists);
        run.SetAssociationLists(account, payee, association);
        CMessageBoxRecorder quiet;
        EXPECT_TRUE(run.Convert());
        return ReadFile(path);
    }

    // Both folders are searched because the run's file is made in the temporary folder, while a
    // copying replacement makes its file beside the output.
    void ExpectNoTemporaryFiles() {
        EXPECT_TRUE(TemporaryFilesIn(tmp.path()).empty()) << "left in the temporary folder";
        EXPECT_TRUE(TemporaryFilesIn(work.path()).empty()) << "left beside the output";
    }

    // A folder the user may not write to is said before the run, which
    // would otherwise fail only at its very end.
    void ExpectReadOnlyFolderKeepsTheOldOutput() {
        // The old output has to be written first, while the folder still takes new files.
        WriteFile(outputFile, kOldOutput);
        ASSERT_EQ(::chmod(work.path().c_str(), 0555), 0);
        // The status is kept and the folder made writable again before anything is checked,
        // because a failed assertion would leave the function and the folder would stay read-only.
        // The single box expected below also shows that the folder is tested before the overwrite
        // question, which an existing output would otherwise raise.
        const ConvertStatus status = Run(Request()).status;
        ::chmod(work.path().c_str(), 0755);
        EXPECT_EQ(status, ConvertStatus::PathRefused);
        ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OUTPUT_FOLDER}));
        EXPECT_NE(boxes.Boxes()[0].text.find(work.path() + ": Permission denied."), std::string::npos)
            << boxes.Boxes()[0].text;
        EXPECT_EQ(ReadFile(outputFile), kOldOutput);
        ExpectNoTemporaryFiles();
    }

    TempDir profileDir;
    TempDir tmp;    // TMPDIR of the command
    TempDir work;   // export, input and output files
    // No value means that TMPDIR was not set before the test.
    std::optional<std::string> savedTmpDir;
    std::string exportFile, inputFile, outputFile;
    CMessageBoxRecorder boxes;
    CScriptedRunner dialogs;
};

// ---- the checks, in order -----------------------------------------------------------

struct CheckCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from row to row.
    const char* name;
    // For each of the three flags, false means that the path concerned is emptied in the request;
    // the files themselves stay in place.
    bool exportValid;
    bool inputGiven;
    bool outputGiven;
    ConvertStatus status;
    unsigned message;
};

class ConvertChecks : public ConvertCommandTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ConvertChecks, FirstFailingCheckShowsItsMessageAndNothingElseHappens) {
    const CheckCase& c = GetParam();
    // An existing output would bring up the overwrite question if the command got that far, so a
    // single box with the check's own message shows that it stopped earlier.
    WriteFile(outputFile, kOldOutput);
    ConvertRequest request = Request();
    if (!c.exportValid) request.exportFile = "";
    if (!c.inputGiven) request.inputFile = "";
    if (!c.outputGiven) request.outputFile = "";
    bool hookRan = false;
    ConvertHooks hooks;
    // Returns true so that, if it were called by mistake, it would not itself stop the command and
    // hide the error.
    hooks.afterChecks = [&](CString&) {
        hookRan = true;
        return true;
    };

    const ConvertResult result = Run(request, hooks);

    EXPECT_EQ(result.status, c.status);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].stringId, c.message);
    EXPECT_EQ(boxes.Boxes()[0].style, unsigned{STYLE_ERROR});
    EXPECT_EQ(boxes.Boxes()[0].helpContext, 2001u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadStringResource(c.message));
    EXPECT_FALSE(hookRan) << "the caller's check runs only after the path checks";
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    ExpectNoTemporaryFiles();
}

// Rows with several empty paths fix the order. With nothing given the lists are reported; with the
// lists loaded and both paths empty, the input is reported and not the output.
INSTANTIATE_TEST_SUITE_P(
    Order, ConvertChecks,
    ::testing::Values(
        // The lists come first, before the paths are looked at.
        CheckCase{"NoExportNoPaths", false, false, false, ConvertStatus::ListsNotLoaded, IDS_INVALID_EXPORT},
        CheckCase{"NoExport", false, true, true, ConvertStatus::ListsNotLoaded, IDS_INVALID_EXPORT},
        CheckCase{"NoInputNoOutput", true, false, false, ConvertStatus::NoInputPath, IDS_SPECIFY_INPUT},
        CheckCase{"NoOutput", true, true, false, ConvertStatus::NoOutputPath, IDS_SPECIFY_OUTPUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCommandTest, ExportFileWithoutVendorListFailsTheListsCheck) {
    // Replaces the export file with one that has a valid account list and no vendor list, so one
    // list alone is not enough for the command to go on.
    WriteFile(exportFile, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tVisa Card\tCCARD\n");
    EXPECT_EQ(Run(Request()).status, ConvertStatus::ListsNotLoaded);
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_INVALID_EXPORT}));
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, CallerCheckRunsAfterThePathChecksAndMayChangeTheAccount) {
    ConvertHooks hooks;
    // The account comes by reference. "visa" is what the request holds; the hook puts "Visa Card"
    // in its place, and the later match with the direct run, which uses that name, proves that the
    // changed account reached the conversion.
    hooks.afterChecks = [&](CString& account) {
        EXPECT_EQ(account, "visa");
        EXPECT_TRUE(boxes.Boxes().empty());
        account = "Visa Card";
        return true;
    };
    ConvertRequest request = Request();
    request.creditCardAccount = "visa";
    EXPECT_EQ(Run(request, hooks).status, ConvertStatus::Succeeded);
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());

    // The second half has the hook refuse. The output now exists and the boxes of the first run
    // are cleared, so an overwrite question would be seen if it were asked before the caller's
    // check.
    hooks.afterChecks = [](CString&) { return false; };
    WriteFile(outputFile, kOldOutput);
    boxes.Clear();
    EXPECT_EQ(Run(request, hooks).status, ConvertStatus::RejectedByCaller);
    EXPECT_TRUE(boxes.Boxes().empty()) << "a rejected command asks no overwrite question";
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    ExpectNoTemporaryFiles();
}

// ---- success ---------------------------------------------------------------------------

TEST_F(ConvertCommandTest, NewOutputHoldsTheRunsBytesWithAModeOfANewFile) {
    std::vector<unsigned> boxesAtHook;
    ConvertHooks hooks;
    hooks.afterReplacement = [&] {
        // Copies the list of boxes as it is at this moment. It must still be empty, since the
        // success message comes after the replacement and after this hook.
        boxesAtHook = boxes.Ids();
        EXPECT_EQ(ReadFile(outputFile), DirectRunOutput()) << "the output is in place before the message";
    };

    const ConvertResult result = Run(Request(), hooks);

    EXPECT_EQ(result.status, ConvertStatus::Succeeded);
    EXPECT_EQ(result.readCount, 2);
    EXPECT_EQ(result.writtenCount, 2);
    EXPECT_TRUE(boxesAtHook.empty());
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_SUCCESS}));
    const MessageBoxRequest& box = boxes.Boxes()[0];
    EXPECT_EQ(box.style, unsigned{STYLE_REPORT});
    EXPECT_EQ(box.helpContext, 2001u);
    EXPECT_NE(box.text.find("\n\n2 Transactions in Input File.\n2 Transactions in Output File.\n\n"),
              std::string::npos)
        << box.text;
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());
    // A new output gets the mode an ordinary new file would have: with a mask of 022, 0666 becomes
    // 0644.
    EXPECT_EQ(ModeOf(outputFile), 0666 & ~CurrentUmask());
    ExpectNoTemporaryFiles();
}

// A file without credit-card transactions is converted to the header lines
// and said to be one, naming the sections it holds.
TEST_F(ConvertCommandTest, EmptyInputConvertsToTheHeaderLinesOnlyWithAWarning) {
    WriteFile(inputFile, "");
    bool recorded = false;
    ConvertHooks hooks;
    // The hook must run even though nothing was converted, because the header lines still count as
    // a successful output.
    hooks.afterReplacement = [&] { recorded = true; };
    const ConvertResult result = Run(Request(), hooks);
    EXPECT_EQ(result.status, ConvertStatus::Succeeded);
    EXPECT_TRUE(result.noCreditCard);
    EXPECT_TRUE(recorded) << "the histories are recorded as after any conversion";
    EXPECT_EQ(result.readCount, 0);
    EXPECT_EQ(result.writtenCount, 0);
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_NO_CREDIT_CARD}));
    EXPECT_EQ(boxes.Boxes()[0].style, unsigned{STYLE_ERROR});
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The input file holds no credit-card transactions.\n\nSections found: none.\n\nThe output file "
              "holds only the IIF header lines.\n\n(Press F1 for Help.)");
    // The converter's header constants end their lines with LF while the file holds CR LF, so the
    // expected text is converted before the comparison.
    std::string header = std::string(CQifConverter::kTrnsHeader) + CQifConverter::kSplHeader +
                         CQifConverter::kEndTrnsHeader;
    // The search goes on two characters further because the LF now stands one place to the right,
    // behind the inserted CR. Going on by one would find the same LF again and the loop would not
    // end.
    for (size_t at = header.find('\n'); at != std::string::npos; at = header.find('\n', at + 2))
        header.replace(at, 1, "\r\n");
    EXPECT_EQ(ReadFile(outputFile), header);
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, IgnoredRecordCountsAsReadButNotAsWritten) {
    WriteFile(inputFile, kOneUnknownQif);
    dialogs.Queue([](CDialog& d) { d.UserClick(IDC_SN_IGNORE); });

    const ConvertResult result = Run(Request());

    EXPECT_EQ(result.status, ConvertStatus::Succeeded);
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_SELECT_NAME}));
    // The run reports the ignored record itself, before the command shows its success message with
    // the two counts.
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_NOT_ALL_IMPORTED, IDS_SUCCESS}));
    EXPECT_NE(boxes.Boxes()[1].text.find("2 Transactions in Input File.\n1 Transactions in Output File."),
              std::string::npos);
    const std::string out = ReadFile(outputFile);
    EXPECT_NE(out.find("Staples"), std::string::npos);
    EXPECT_EQ(out.find("Corner Deli"), std::string::npos);
    ExpectNoTemporaryFiles();
}

// ---- the overwrite question --------------------------------------------------------------

TEST_F(ConvertCommandTest, DecliningTheOverwriteQuestionLeavesTheOutputAlone) {
    WriteFile(outputFile, kOldOutput);
    // The answer is queued before the run, since the question is asked and answered inside the
    // call.
    boxes.QueueAnswer(IDNO);
    EXPECT_EQ(Run(Request()).status, ConvertStatus::OverwriteDeclined);
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE}));
    EXPECT_EQ(boxes.Boxes()[0].style, unsigned{STYLE_WARN_QUESTION});
    EXPECT_EQ(boxes.Boxes()[0].helpContext, 2001u);
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, YesReplacesTheOutputAndKeepsItsMode) {
    WriteFile(outputFile, kOldOutput);
    // A mode of 0640 differs from what a new file gets under a mask of 022, so finding it again
    // shows it was taken over from the old output.
    ASSERT_EQ(::chmod(outputFile.c_str(), 0640), 0);
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(Run(Request()).status, ConvertStatus::Succeeded);
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE, IDS_SUCCESS}));
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());
    EXPECT_EQ(ModeOf(outputFile), 0640u);
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, UnreadableOutputRaisesNoQuestion) {
    if (IsRoot()) GTEST_SKIP() << "root reads every file";
    WriteFile(outputFile, kOldOutput);
    // The owner may write the file but not read it. The command then replaces it without asking,
    // and the test has to restore read permission before it can compare the bytes.
    ASSERT_EQ(::chmod(outputFile.c_str(), 0200), 0);
    EXPECT_EQ(Run(Request()).status, ConvertStatus::Succeeded);
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_SUCCESS}));
    ::chmod(outputFile.c_str(), 0600);
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());
}

// ---- runs that fail ----------------------------------------------------------------------

struct FailedRunCase {
    // Gives the test its readable name; the row also carries the input and says whether the prompt
    // it causes is cancelled. The invalid input opens no prompt, so nothing is queued for it.
    const char* name;
    const char* qif;
    bool cancelPrompt;
};

class FailedRun : public ConvertCommandTest, public ::testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRun, LeavesTheOutputUntouchedAndNoTemporaryFile) {
    WriteFile(inputFile, GetParam().qif);
    WriteFile(outputFile, kOldOutput);
    // Yes is answered so that the command gets past the question and reaches the run that is meant
    // to fail.
    boxes.QueueAnswer(IDYES);
    if (GetParam().cancelPrompt) dialogs.Queue([](CDialog& d) { d.UserEscape(); });
    bool hookRan = false;
    ConvertHooks hooks;
    // Both hooks share one function, so the flag shows whether either was called. A failed run
    // must not even come to the point just before the replacement.
    hooks.beforeReplacement = hooks.afterReplacement = [&] { hookRan = true; };

    EXPECT_EQ(Run(Request(), hooks).status, ConvertStatus::RunFailed);

    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE, IDS_NOT_ALL_IMPORTED}));
    EXPECT_FALSE(hookRan) << "histories are recorded only after a success";
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    ExpectNoTemporaryFiles();
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedRun,
                         ::testing::Values(FailedRunCase{"CancelAtPrompt", kOneUnknownQif, true},
                                           FailedRunCase{"InvalidLine", kInvalidQif, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCommandTest, MissingInputFileFailsTheRun) {
    ConvertRequest request = Request();
    // The path is given, so the path check passes and the run itself finds that the file is
    // missing. An empty path would end earlier, with NoInputPath. No overwrite question comes up
    // because there is no output yet.
    request.inputFile = CString(work.file("nowhere.qif"));
    EXPECT_EQ(Run(request).status, ConvertStatus::RunFailed);
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_NO_INPUT_FILE}));
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, TemporaryFolderThatCannotTakeAFileFailsBeforeTheRun) {
    ::setenv("TMPDIR", work.file("no-such-folder").c_str(), 1);
    WriteFile(outputFile, kOldOutput);
    // The question comes before the temporary file is made, so it has to be answered with yes for
    // the folder's error to appear.
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(Run(Request()).status, ConvertStatus::RunFailed);
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE, IDS_TEMP_FOLDER}));
    EXPECT_EQ(boxes.Boxes()[1].text, "The temporary file of the conversion cannot be made in the folder " +
                                         work.file("no-such-folder") +
                                         "/: No such file or directory.\n\n(Press F1 for Help.)");
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
}

// ---- replacements that fail ----------------------------------------------------------------

// A failed replacement shows only the file-error box: no success before it,
// no histories recorded.
TEST_F(ConvertCommandTest, ReadOnlyOutputFileIsRefusedWithoutASuccessMessage) {
    WriteFile(outputFile, kOldOutput);
    // Renaming over a read-only file is allowed as long as its folder is writable, so the refusal
    // has to come from a check of the file's mode. That is also why this test need not be skipped
    // for root.
    ASSERT_EQ(::chmod(outputFile.c_str(), 0444), 0);
    boxes.QueueAnswer(IDYES);
    bool recorded = false;
    ConvertHooks hooks;
    hooks.afterReplacement = [&] { recorded = true; };

    EXPECT_EQ(Run(Request(), hooks).status, ConvertStatus::FileError);

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].stringId, unsigned{IDS_OVERWRITE});
    ExpectFileErrorFor(boxes, 1, outputFile);
    EXPECT_NE(boxes.Boxes()[1].text.find("read-only"), std::string::npos) << boxes.Boxes()[1].text;
    EXPECT_FALSE(recorded);
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    EXPECT_EQ(ModeOf(outputFile), 0444u);
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, ReadOnlyOutputFolderKeepsTheOldOutputWhole) {
    if (IsRoot()) GTEST_SKIP() << "folder permissions do not bind root";
    ExpectReadOnlyFolderKeepsTheOldOutput();
}

TEST_F(ConvertCommandTest, OutputPathThatIsAFolderIsRefusedBeforeTheRun) {
    std::filesystem::create_directory(outputFile);
    // The file inside must survive, which shows that the folder was neither removed nor replaced.
    WriteFile(outputFile + "/inside.txt", "kept");

    EXPECT_EQ(Run(Request()).status, ConvertStatus::PathRefused);

    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_FILE_REFUSED}));
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The output file " + outputFile + " is a folder, not a file.\n\n(Press F1 for Help.)");
    EXPECT_EQ(ReadFile(outputFile + "/inside.txt"), "kept");
    ExpectNoTemporaryFiles();
}

TEST_F(ConvertCommandTest, OutputInAMissingFolderIsReportedBeforeTheRun) {
    // The output's folder does not exist. The command does not create it but names it in the
    // message, without the file name.
    const std::string missing = work.file("gone/cards.iif");
    ConvertRequest request = Request();
    request.outputFile = CString(missing);
    EXPECT_EQ(Run(request).status, ConvertStatus::PathRefused);
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OUTPUT_FOLDER}));
    EXPECT_EQ(boxes.Boxes()[0].text, "The output file cannot be made in the folder " + work.file("gone") +
                                         ": No such file or directory.\n\n(Press F1 for Help.)");
    ExpectNoTemporaryFiles();
}

// A write that fails during the run (the file-size limit stands in for a
// full disk): the file-error box, the old output whole, no temporary file.
TEST_F(ConvertCommandTest, WriteErrorDuringTheRunIsAFileError) {
    // Two thousand records take the output far past the limit set below. The input is written
    // while the old limit still holds, because the limit applies to each file the process writes.
    std::string big = "!Type:CCard\n";
    for (int i = 0; i < 2000; ++i) big += "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n";
    WriteFile(inputFile, big);
    WriteFile(outputFile, kOldOutput);
    boxes.QueueAnswer(IDYES);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // without special rights.
    small.rlim_cur = 4096;
    // By default this signal ends the process. While it is ignored, a write past the limit fails
    // with an error that the command can report. Limit and handler are both restored before the
    // first check, so a failure cannot carry them into later tests.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ConvertResult result = Run(Request());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.status, ConvertStatus::FileError);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].stringId, unsigned{IDS_OVERWRITE});
    EXPECT_EQ(boxes.Boxes()[1].stringId, 0u) << "no success message after a failed write";
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    ExpectNoTemporaryFiles();
}

// When the temporary folder lies on another file system, the new content is
// copied beside the output and renamed from there.
class CopyReplacement : public ConvertCommandTest {
protected:
    // The flag is set after the common setup and taken back before the common teardown. It
    // outlives the test object, so if it were left on, later tests would also copy instead of
    // renaming.
    void SetUp() override {
        ConvertCommandTest::SetUp();
        ForceCopyReplacementForTesting(true);
    }
    void TearDown() override {
        ForceCopyReplacementForTesting(false);
        ConvertCommandTest::TearDown();
    }
};

TEST_F(CopyReplacement, NewAndReplacedOutputsGetTheRightBytesAndModes) {
    EXPECT_EQ(Run(Request()).status, ConvertStatus::Succeeded);
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());
    EXPECT_EQ(ModeOf(outputFile), 0666 & ~CurrentUmask());
    ExpectNoTemporaryFiles();

    WriteFile(outputFile, kOldOutput);
    // An unusual mode that no common mask produces, so the copy can have it only by taking it from
    // the old output. The first half covers the other case, where no old output exists and the
    // mask decides.
    ASSERT_EQ(::chmod(outputFile.c_str(), 0604), 0);
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(Run(Request()).status, ConvertStatus::Succeeded);
    EXPECT_EQ(ReadFile(outputFile), DirectRunOutput());
    EXPECT_EQ(ModeOf(outputFile), 0604u);
    ExpectNoTemporaryFiles();
}

// A file put where the output goes while the run worked is never
// overwritten: the result waits beside it.
TEST_F(CopyReplacement, AnOutputThatAppearedDuringTheRunIsKept) {
    ConvertHooks hooks;
    // The hook runs after the command has found no output and so asked no question, which is the
    // moment at which another program's file could slip in.
    hooks.beforeReplacement = [&] { WriteFile(outputFile, kOldOutput); };
    EXPECT_EQ(Run(Request(), hooks).status, ConvertStatus::FileError);
    ExpectFileErrorFor(boxes, 0, outputFile);
    EXPECT_NE(boxes.Boxes()[0].text.find(outputFile + ".new"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    // The finished conversion is kept under the output's name with ".new" added. That name matches
    // neither pattern of a temporary file, so the search for leftovers passes it by.
    EXPECT_EQ(ReadFile(outputFile + ".new"), DirectRunOutput());
    ExpectNoTemporaryFiles();
}

TEST_F(CopyReplacement, ReadOnlyOutputFolderKeepsTheOldOutputWhole) {
    if (IsRoot()) GTEST_SKIP() << "folder permissions do not bind root";
    // The same expectations hold when copying is forced, because the folder is refused before the
    // way of replacement matters.
    ExpectReadOnlyFolderKeepsTheOldOutput();
}

}  // namespace
