// The window program's whole road with real widgets, offscreen: fill in the
// main window, convert, answer the selection dialog by clicking, close; the
// profile then holds the histories and the associations, and a second run
// converts the same file without asking.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "app/window/icons_draw.h"
#include "dialogs/filedialog.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_services.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/converter_app.h"
#include "ui/converter_dlg.h"
#include "ui/duplicates_dlg.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const char* const kExport =
    "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\n"
    "ACCNT\tVisa Card\t1\tCCARD\n"
    "ACCNT\tAmex Gold\t2\tCCARD\n"
    "ACCNT\tOffice Supplies\t3\tEXP\n"
    "ACCNT\tMeals\t4\tEXP\n"
    "ACCNT\tTravel\t5\tEXP\n"
    "ACCNT\tChecking\t6\tBANK\n"
    "!VEND\tNAME\n"
    "VEND\tStaples\n"
    "VEND\tCorner Deli\n"
    "VEND\t\"Smith, John\"\n";

// The first record matches exactly, the second needs the selection dialog.
const char* const kQif =
    "!Type:CCard\n"
    "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n"
    "D01/05/2024\nT-7.25\nPDeli on the Corner\nLLunch\nMSandwiches for the team\n^\n";

// Finds an exact match and gives its row, or -1 if the name is missing. Rows are looked up by name
// because the lists decide their own order.
int Row(const std::vector<CString>& items, const char* text) {
    auto it = std::find(items.begin(), items.end(), CString(text));
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Reads the text from the Qt widget and not from the dialog's control object, so it tells what the
// user sees.
QString Shown(qttest::DialogDriver& d, int comboId) {
    auto* combo = d.As<QComboBox>(comboId);
    return combo ? combo->currentText() : QString();
}

// Splits at CR LF, and a line end at the very end adds no empty line: "a\r\nb\r\n" has 6
// characters, gives "a" and "b", and stops with start at 6. A last line without an ending is still
// taken.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class MainWindowQt : public ::testing::Test {
protected:
    // The Qt application comes first because widgets can't exist without it, and the profile path
    // is set before the two values are written so that they land in the temporary file.
    void SetUp() override {
        qttest::Application();
        RegisterProgramIcons();
        InstallProgramStrings();
        SetProfilePath(CString(profile.file("veltrane.INI")));
        // These two values describe a program that has been used before in its current version.
        // The scripts count on the main dialog being the first to open.
        WriteProfileString(kProfileSection, "FirstUse", "False");
        WriteProfileString(kProfileSection, "Version", "1.20");
        exportFile = work.file("lists.iif");
        inputFile = work.file("cards.qif");
        outputFile = work.file("cards.iif");
        WriteFile(exportFile, kExport);
        WriteFile(inputFile, kQif);
    }
    void TearDown() override {
        SetProfilePath(CString());
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(runner.problems.empty()) << runner.problems.front();
    }

    // Declared first and so destroyed last, after the recorders and the runner. The profile has a
    // directory apart from the converted files.
    TempDir profile;
    TempDir work;
    std::string exportFile, inputFile, outputFile;
    CMessageBoxRecorder boxes;
    CHelpRecorder help;
    CScriptedFileDialogs files;
    qttest::ScriptedQtRunner runner;
};

TEST_F(MainWindowQt, ConvertWithAPromptThenAgainWithoutOne) {
    const std::string mainShot = qttest::ScreenshotPath("main_window.png");
    const std::string promptShot = qttest::ScreenshotPath("select_name_during_run.png");
    // Old pictures are removed, so that finding the files at the end proves that this run made
    // them.
    std::filesystem::remove(mainShot);
    std::filesystem::remove(promptShot);

    // The selection dialog, answered by clicks on its real widgets.
    auto answerPrompt = [&](qttest::DialogDriver& p) {
        EXPECT_EQ(p.Dialog().Template().resourceId, unsigned{IDD_SELECT_NAME});
        EXPECT_TRUE(p.Screenshot(promptShot));
        const int vendor = Row(p.Dialog().Item<CListBox>(IDC_SN_PAYEE_LIST).Items(), "Corner Deli");
        const int account = Row(p.Dialog().Item<CListBox>(IDC_SN_ACCOUNT_LIST).Items(), "Meals");
        // A name that isn't found would be -1, which is no row to click.
        ASSERT_GE(vendor, 0);
        ASSERT_GE(account, 0);
        p.SelectRow(IDC_SN_PAYEE_LIST, vendor);
        p.SelectRow(IDC_SN_ACCOUNT_LIST, account);
        // The two buttons tie the names from the QIF file to the chosen rows. The profile check
        // after this run and the second run, which must not ask, both rest on it.
        p.Click(IDC_SN_ASSOCIATE_PAYEE);
        p.Click(IDC_SN_ASSOCIATE_ACCOUNT);
        EXPECT_TRUE(p.Widget(IDOK)->isEnabled());
        p.Click(IDOK);
    };

    runner.Queue([&](qttest::DialogDriver& d) {
        CDialog& w = d.Dialog();
        EXPECT_EQ(d.Geometry(IDC_CV_CONVERT), d.ExpectedRect(IDC_CV_CONVERT));
        // The credit card field stays disabled until an export file supplies accounts, so the
        // script has to fill in the export file first.
        EXPECT_FALSE(d.Widget(IDC_CV_CREDIT_CARD)->isEnabled());

        d.TypeText(IDC_CV_EXPORT_FILE, QString::fromStdString(exportFile));
        EXPECT_TRUE(d.Widget(IDC_CV_CREDIT_CARD)->isEnabled());
        // The answer has to be waiting before the click, because the file dialog is asked for its
        // path during it.
        files.QueuePath(CString(inputFile));
        d.Click(IDC_CV_BROWSE_INPUT);
        EXPECT_EQ(Shown(d, IDC_CV_INPUT_FILE), QString::fromStdString(inputFile));
        d.TypeText(IDC_CV_OUTPUT_FILE, QString::fromStdString(outputFile));
        const int visa = Row(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).Items(), "Visa Card");
        ASSERT_GE(visa, 0);
        d.PickComboItem(IDC_CV_CREDIT_CARD, visa);
        EXPECT_EQ(Shown(d, IDC_CV_CREDIT_CARD), QStringLiteral("Visa Card"));
        // The widget and the dialog's own control are compared separately, which shows that the
        // choice was passed on.
        EXPECT_EQ(w.GetDlgItem(IDC_CV_CREDIT_CARD)->GetWindowText(), "Visa Card");
        EXPECT_TRUE(d.Screenshot(mainShot));

        // Convert opens the selection dialog inside the click, so its script must be queued
        // beforehand. When Click returns, the conversion is over and the results can be checked at
        // once.
        runner.Queue(answerPrompt);
        d.Click(IDC_CV_CONVERT);

        ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_SUCCESS}));
        EXPECT_NE(boxes.Boxes()[0].text.find("2 Transactions in Input File.\n2 Transactions in Output File."),
                  std::string::npos);
        // The fields show the paths just used, the lists their histories.
        EXPECT_EQ(Shown(d, IDC_CV_EXPORT_FILE), QString::fromStdString(exportFile));
        EXPECT_EQ(Shown(d, IDC_CV_INPUT_FILE), QString::fromStdString(inputFile));
        EXPECT_EQ(Shown(d, IDC_CV_OUTPUT_FILE), QString::fromStdString(outputFile));
        EXPECT_EQ(d.As<QComboBox>(IDC_CV_OUTPUT_FILE)->count(), 1);
        // Closes the main window, which lets InitInstance below return.
        d.Click(IDCANCEL);
    });
    {
        // The application is destroyed at the end of the block, before the output file and the
        // profile are read.
        CConverterApp app;
        app.InitInstance();
    }
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_SELECT_NAME}));
    EXPECT_TRUE(std::filesystem::exists(mainShot));
    EXPECT_TRUE(std::filesystem::exists(promptShot));

    const std::string first = ReadFile(outputFile);
    const std::vector<std::string> lines = Lines(first);
    // Three header lines and three lines for each of the two transactions, TRNS, SPL and ENDTRNS,
    // make nine. The transactions begin at lines[3] and lines[6].
    ASSERT_EQ(lines.size(), 3u + 2 * 3u) << first;
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line and leaves the rest open.
    EXPECT_EQ(lines[3].rfind("TRNS\tCREDIT CARD\t01/03/2024\tVisa Card\tStaples\t", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("SPL\tCREDIT CARD\t01/03/2024\tOffice Supplies\tStaples\t", 0), 0u) << lines[4];
    // The payee and category of the second record are replaced by the names picked in the dialog:
    // "Deli on the Corner" by Corner Deli, and "Lunch", on the next line, by Meals.
    EXPECT_EQ(lines[6].rfind("TRNS\tCREDIT CARD\t01/05/2024\tVisa Card\tCorner Deli\t", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7].rfind("SPL\tCREDIT CARD\t01/05/2024\tMeals\tCorner Deli\t", 0), 0u) << lines[7];
    EXPECT_EQ(lines[8], "ENDTRNS");

    EXPECT_EQ(GetProfileString(kProfileSection, "COAFile0", ""), CString(exportFile));
    EXPECT_EQ(GetProfileString(kProfileSection, "QIFFile0", ""), CString(inputFile));
    EXPECT_EQ(GetProfileString(kProfileSection, "IIFFile0", ""), CString(outputFile));
    EXPECT_EQ(GetProfileString(kProfileSection, "QIFDefaultDir", ""), CString(work.path()));
    {
        CAssociationList payees("AutoPayee"), accounts("AutoAccount");
        // The comparison ignores case, so the test does not depend on how the stored name is
        // capitalised.
        EXPECT_TRUE(EqualsNoCaseAZ(payees.Lookup("DELI ON THE CORNER"), "Corner Deli"));
        EXPECT_TRUE(EqualsNoCaseAZ(accounts.Lookup("LUNCH"), "Meals"));
    }

    // Second run: everything from the histories, Enter to convert, the
    // remembered names answer the prompt; both transactions were converted
    // before, and the question about them is answered by a click.
    const std::string duplicatesShot = qttest::ScreenshotPath("duplicates_question.png");
    std::filesystem::remove(duplicatesShot);
    // The file now holds other text, so the final comparison with the first output shows that it
    // was really written anew. That it exists is also what brings up the overwrite question
    // answered with IDYES below.
    WriteFile(outputFile, "to be replaced\r\n");
    boxes.Clear();
    boxes.QueueAnswer(IDYES);
    runner.Queue([&](qttest::DialogDriver& d) {
        // The question about duplicates opens while this outer script is still inside its key
        // press, so the inner script is queued at the start.
        runner.Queue([&](qttest::DialogDriver& q) {
            EXPECT_EQ(q.Dialog().Item<CListBox>(CDuplicatesDlg::IDC_DUP_LIST).GetCount(), 2);
            EXPECT_TRUE(q.Screenshot(duplicatesShot));
            q.Click(CDuplicatesDlg::IDC_DUP_CONVERT_ALL);
        });
        EXPECT_EQ(Shown(d, IDC_CV_EXPORT_FILE), QString()) << "fields start empty";
        d.PickComboItem(IDC_CV_EXPORT_FILE, 0);
        d.PickComboItem(IDC_CV_INPUT_FILE, 0);   // leaving the export field loads it
        d.PickComboItem(IDC_CV_OUTPUT_FILE, 0);
        // The accounts are in this field only after the export file was loaded, so it comes after
        // the other fields.
        d.PickComboItem(IDC_CV_CREDIT_CARD,
                        Row(d.Dialog().Item<CComboBox>(IDC_CV_CREDIT_CARD).Items(), "Visa Card"));
        // Return is pressed in an edit field and not on the button, so the conversion has to start
        // from the dialog's default action.
        d.Focus(IDC_CV_OUTPUT_FILE);
        d.Key(Qt::Key_Return);
        // The duplicates question is a dialog of its own and shows up in runner.opened, not among
        // the message boxes.
        EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE, IDS_SUCCESS}));
        d.Click(IDCANCEL);
    });
    {
        CConverterApp app;
        app.InitInstance();
    }
    // The list runs on over both runs. Its second half has no selection dialog, which shows that
    // the stored associations answered for the user.
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_SELECT_NAME, IDD_CONVERTER_DIALOG,
                                                    IDD_DUPLICATES}));
    EXPECT_EQ(ReadFile(outputFile), first);
    EXPECT_TRUE(std::filesystem::exists(duplicatesShot));
}

// Help from the window's button and F1, and F1 in one of the program's own
// message boxes, drawn by Qt.
TEST_F(MainWindowQt, HelpButtonF1AndF1InAMessageBoxOpenTheirTopics) {
    CQtMessageBoxService qtBoxes;
    std::vector<QString> shown;
    // Called for each message box shown. It has to press OK after F1, because the box is modal and
    // would otherwise keep the click on Convert from returning.
    qtBoxes.shownHook = [&](QMessageBox& box) {
        shown.push_back(box.text());
        QTest::keyClick(&box, Qt::Key_F1);
        box.button(QMessageBox::Ok)->click();
    };
    runner.Queue([&](qttest::DialogDriver& d) {
        d.Click(ID_HELP);
        d.Focus(IDC_CV_INPUT_FILE);
        d.Key(Qt::Key_F1);
        // Real Qt boxes are used just for this one click. The recorder is put back right after it,
        // as qtBoxes is a local object that ends with the test.
        SetMessageBoxService(&qtBoxes);
        d.Click(IDC_CV_CONVERT);   // nothing filled in: the export-file message
        SetMessageBoxService(&boxes);
        d.Click(IDCANCEL);
    });
    {
        CConverterApp app;
        app.InitInstance();
    }
    // Stops the test before shown[0] is read if no box appeared.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Please specify a valid Quickbooks")));
    std::vector<unsigned long> topics;
    for (const HelpRequest& r : help.requests)
        if (r.command == HELP_CONTEXT) topics.push_back(r.data);
    // In order: the Help button, F1 in the input field and F1 in the message box. The first two
    // open the same topic, and the box has one of its own.
    EXPECT_EQ(topics, (std::vector<unsigned long>{102, 102, 2001}));
}

// ---- the program as a process ----------------------------------------------------------------

extern "C" char** environ;

// Starts the window program with these variables changed.
pid_t StartProgram(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The comparison includes the equals sign: "TMPDIR=/x" compares 7 characters, so a
        // variable whose name merely begins with TMPDIR is kept. Each override must therefore
        // contain an equals sign.
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change between here and the start
    // of the program. The list ends with a null pointer, as posix_spawn requires.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELTRANE_WINDOW_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number and takes the path as it stands, without searching PATH.
    // A failure is passed on as -1.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

// SIGTERM while the window is open: the program ends normally, and what
// another program saved after the window had read the profile is still there.
TEST(WindowProgram, TerminationSignalEndsItNormallyAndKeepsWhatOthersSaved) {
    TempDir config, tmp;
    // The test and the program share this file: the program is given the same directory through
    // VELTRANE_CONFIG_DIR below.
    SetProfilePath(CString(config.file("veltrane.INI")));
    WriteProfileString(kProfileSection, "FirstUse", "False");
    // Another version ran before: the start-up check writes "1.20" as its
    // last step, which tells the test that the window is up.
    WriteProfileString(kProfileSection, "Version", "1.10");
    {
        // The list goes out of scope before the program starts, so the program finds this entry
        // when it reads the profile.
        CAssociationList payees("AutoPayee");
        payees.Add("DELI ON THE CORNER", "CORNER DELI", false);
    }

    const pid_t pid = StartProgram({"VELTRANE_CONFIG_DIR=" + config.path(), "QT_QPA_PLATFORM=offscreen",
                                    "WINEPREFIX=" + config.file("no-wine"), "TMPDIR=" + tmp.path()});
    // More than a check of the start: kill with -1 would send the signal to every process this
    // user may signal.
    ASSERT_GT(pid, 0);
    // The deadline only keeps a broken program from hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Asks the profile again every 20 milliseconds, since the other process changes it. The loop
    // also ends at the deadline, and the check after it tells the two outcomes apart.
    while (GetProfileString(kProfileSection, "Version", "") != "1.20" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(GetProfileString(kProfileSection, "Version", ""), "1.20") << "the program did not start";
    {
        // Added after the program has read its lists. If the program wrote its own copy back over
        // the section on ending, this entry would be lost.
        CAssociationList payees("AutoPayee");   // a batch run, say, while the window is open
        payees.Add("SHELL OIL #3341", "SHELL OIL", false);
    }

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    // Waits for the process to end and collects its status, without which the checks below would
    // have nothing to judge.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // By default SIGTERM kills a process, and WIFEXITED is then false. It is true only if the
    // program handled the signal and left by itself.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    // A new list, so the lookups see what the profile holds after the program has ended: one entry
    // from before its start and one from while it ran.
    CAssociationList payees("AutoPayee");
    EXPECT_EQ(payees.Lookup("DELI ON THE CORNER"), "CORNER DELI");
    EXPECT_EQ(payees.Lookup("SHELL OIL #3341"), "SHELL OIL");
    SetProfilePath(CString());
}

}  // namespace
