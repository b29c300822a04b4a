// File histories, remembered folders and the first-use check of the main
// window, against a temporary profile and a fake Wine prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace {

using namespace mainwindow;

// Fixture for the tests of the numbered history entries; it adds nothing to MainWindowTest and
// gives the suites below a name of their own.
class HistoryTest : public MainWindowTest {};

// Reads slots 0 to 3 of one history, so the prefix "QIFFile" gives QIFFile0 to QIFFile3. A slot
// that was never written comes back as "<absent>" and one written empty as "", which lets a
// comparison tell the two apart.
std::vector<CString> History(const char* prefix) {
    std::vector<CString> entries;
    for (int i = 0; i < 4; ++i) entries.push_back(Profile((std::string(prefix) + std::to_string(i)).c_str()));
    return entries;
}

struct HistoryCase {
    const char* name;
    // Paths in the order they are used, oldest first, so the expected slots read the other way
    // round.
    std::vector<const char*> added;
    std::vector<CString> expected;   // entries 0 to 3
};

class HistoryOrder : public HistoryTest, public ::testing::WithParamInterface<HistoryCase> {};

// Calls AddToHistory on a window that is never run, so neither LoadHistories nor CheckFirstUse has
// a part in what the profile holds afterwards.
TEST_P(HistoryOrder, AddToHistoryKeepsTheMostRecentFirst) {
    CConverterDlg window;
    for (const char* path : GetParam().added) window.AddToHistory("QIFFile", path);
    EXPECT_EQ(History("QIFFile"), GetParam().expected);
    EXPECT_EQ(Profile("IIFFile0"), "<absent>") << "other histories stay alone";
}

// In FifthDropsTheOldest the slots hold 4, 3, 2, 1 after four calls; the fifth moves them down by
// one and 1 falls off the end. In KnownPathKeepsTheOrder the slots hold b, a after two calls, and
// the third call does not bring a back to the front.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryOrder,
    ::testing::Values(
        // Empty slots are written as present and empty.
        HistoryCase{"OnePath", {"/q/a.qif"}, {"/q/a.qif", "", "", ""}},
        HistoryCase{"FifthDropsTheOldest",
                    {"/q/1.qif", "/q/2.qif", "/q/3.qif", "/q/4.qif", "/q/5.qif"},
                    {"/q/5.qif", "/q/4.qif", "/q/3.qif", "/q/2.qif"}},
        // A path already listed changes nothing, not even the order.
        HistoryCase{"KnownPathKeepsTheOrder", {"/q/a.qif", "/q/b.qif", "/q/a.qif"}, {"/q/b.qif", "/q/a.qif", "", ""}},
        HistoryCase{"LetterCaseMakesANewEntry", {"/q/a.qif", "/q/A.qif"}, {"/q/A.qif", "/q/a.qif", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, CombosListTheHistoriesWhileTheFieldsStartEmpty) {
    NotFirstUse();
    SetProfile("QIFFile0", "/q/new.qif");
    SetProfile("QIFFile1", "");   // a slot emptied by hand does not end the list
    SetProfile("QIFFile2", "/q/old.qif");
    SetProfile("IIFFile0", "/i/out.iif");
    SetProfile("COAFile0", "/c/lists.iif");
    // Slots 1 and 2 of this history are not written at all, so the older file is listed only if
    // the loader goes on past absent slots as well as empty ones.
    SetProfile("COAFile3", "/c/older.iif");

    WithWindow([&](CConverterDlg& w) {
        EXPECT_EQ(ComboItems(w, IDC_CV_INPUT_FILE), (std::vector<CString>{"/q/new.qif", "/q/old.qif"}));
        EXPECT_EQ(ComboItems(w, IDC_CV_OUTPUT_FILE), (std::vector<CString>{"/i/out.iif"}));
        EXPECT_EQ(ComboItems(w, IDC_CV_EXPORT_FILE), (std::vector<CString>{"/c/lists.iif", "/c/older.iif"}));
        for (int id : {IDC_CV_INPUT_FILE, IDC_CV_OUTPUT_FILE, IDC_CV_EXPORT_FILE, IDC_CV_CREDIT_CARD})
            EXPECT_EQ(w.GetDlgItem(id)->GetWindowText(), "") << id;
        // The template creates this combo disabled and OnExportFileChanged enables it after a
        // successful load; merely listing old export files loads none of them.
        EXPECT_FALSE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        // The export combo is the first tab stop in the template, and OnInitDialog returns true,
        // which leaves the initial focus to the dialog.
        EXPECT_EQ(w.FocusId(), IDC_CV_EXPORT_FILE);
    });
}

// ---- first use and version -----------------------------------------------------------

class FirstUseTest : public MainWindowTest {};

// Follows a first start with QuickBooks registered: the sample path goes into slot 0 of the output
// history, the other three slots are written empty, and the folder is remembered for the output
// browse button.
TEST_F(FirstUseTest, FirstStartProposesASampleFileInTheRegisteredFolder) {
    const std::string folder =
        FakeQuickBooksInstall("\\\"C:\\\\Program Files\\\\Intuit\\\\QuickBooks\\\\QBW32.EXE\\\" \\\"%1\\\"");

    WithWindow([&](CConverterDlg& w) {
        EXPECT_EQ(ComboItems(w, IDC_CV_OUTPUT_FILE), (std::vector<CString>{CString(folder + "sample.iif")}));
        // The sample is a proposal in the drop-down list; the field itself stays empty until the
        // user picks it.
        EXPECT_EQ(w.GetDlgItem(IDC_CV_OUTPUT_FILE)->GetWindowText(), "");
    });

    EXPECT_EQ(Profile("FirstUse"), "False");
    EXPECT_EQ(Profile("Version"), "1.20");
    EXPECT_EQ(History("IIFFile"), (std::vector<CString>{CString(folder + "sample.iif"), "", "", ""}));
    // The folder ends in a slash, so that a file name can be appended directly, while the profile
    // keeps it without one. Browse stores its folders in the same form.
    EXPECT_EQ(Profile("IIFDefaultDir"), CString(folder.substr(0, folder.size() - 1)));
    EXPECT_TRUE(std::filesystem::is_directory(std::string(Profile("IIFDefaultDir"))));
    // Once for the first use, once more for the version never seen.
    EXPECT_EQ(HelpTopics(help), (std::vector<unsigned long>{2014, 2014}));
    EXPECT_EQ(Profile("QIFFile0"), "<absent>");
}

// With no registry entry and no default folder there is nothing to propose, so the history and
// folder entries stay absent instead of being written empty. The help topics still open as on a
// first start with QuickBooks.
TEST_F(FirstUseTest, WithoutQuickBooksOnlyTheFlagAndVersionAreWritten) {
    WithWindow([](CConverterDlg& w) { EXPECT_TRUE(ComboItems(w, IDC_CV_OUTPUT_FILE).empty()); });
    EXPECT_EQ(Profile("FirstUse"), "False");
    EXPECT_EQ(Profile("Version"), "1.20");
    EXPECT_EQ(Profile("IIFFile0"), "<absent>");
    EXPECT_EQ(Profile("IIFDefaultDir"), "<absent>");
    EXPECT_EQ(HelpTopics(help), (std::vector<unsigned long>{2014, 2014}));
}

struct StartCase {
    const char* name;
    const char* firstUse;   // nullptr: absent
    const char* version;
    // Help topics expected in the order they are opened; an empty list means that help stays
    // closed.
    std::vector<unsigned long> topics;
};

class LaterStart : public FirstUseTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LaterStart, OpensGettingStartedOnlyForANewVersion) {
    // QuickBooks is there, but only a first use looks for it.
    FakeQuickBooksInstall("C:\\\\Program Files\\\\Intuit\\\\QuickBooks\\\\QBW32.EXE");
    if (GetParam().firstUse) SetProfile("FirstUse", GetParam().firstUse);
    SetProfile("Version", GetParam().version);

    // Opening and closing the window is enough, because CheckFirstUse runs from OnInitDialog.
    WithWindow([](CConverterDlg&) {});

    EXPECT_EQ(HelpTopics(help), GetParam().topics);
    // For LowerCaseTrue this shows that the flag is rewritten even when the start did not count as
    // a first use: "true" goes in and "False" comes out.
    EXPECT_EQ(Profile("FirstUse"), "False");
    EXPECT_EQ(Profile("Version"), "1.20");
    // An absent slot shows that no sample file was proposed, although the registry names a
    // QuickBooks folder.
    EXPECT_EQ(Profile("IIFFile0"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterStart,
                         ::testing::Values(StartCase{"SameVersion", "False", "1.20", {}},
                                           StartCase{"OtherVersion", "False", "1.10", {2014}},
                                           // Only "True" exactly is a first use.
                                           StartCase{"LowerCaseTrue", "true", "1.20", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    // An empty command means that no registry entry is made.
    std::string command;        // as written in system.reg
    bool fallbackExists;
    const char* expected;       // below the prefix's drive_c, "" for none
};

class QuickBooksFolder : public FirstUseTest, public ::testing::WithParamInterface<FolderCase> {};

// The Unquoted case has both a registry entry and the default folder and expects the registered
// one, so the registry wins and the default folder is the fallback.
TEST_P(QuickBooksFolder, IsFoundInTheRegistryOrTheDefaultFolder) {
    const FolderCase& c = GetParam();
    if (!c.command.empty()) FakeQuickBooksInstall(c.command);
    if (c.fallbackExists) std::filesystem::create_directories(wine.file("drive_c/Program Files/QuickBooks"));
    CConverterDlg window;
    // An empty expectation has to stay an empty string; joined to the prefix it would name drive_c
    // itself.
    const CString expected = *c.expected ? CString(wine.file(std::string("drive_c/") + c.expected)) : CString();
    EXPECT_EQ(window.FindQuickBooksFolder(), expected);
}

// The folder is the command up to and including the backslash before QBW32.EXE, moved below
// drive_c. The command in TooLongFallsBack has 3 + 300 + 1 + 9 = 313 characters, more than the
// buffer takes, so the default folder is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickBooksFolder,
    ::testing::Values(
        FolderCase{"Unquoted", "C:\\\\Program Files\\\\Intuit\\\\QuickBooks\\\\QBW32.EXE %1", true,
                   "Program Files/Intuit/QuickBooks/"},
        // A program path with blanks is registered in quotes.
        FolderCase{"Quoted", "\\\"C:\\\\Program Files\\\\Intuit\\\\QuickBooks\\\\QBW32.EXE\\\" \\\"%1\\\"", false,
                   "Program Files/Intuit/QuickBooks/"},
        FolderCase{"NoBackslashFallsBack", "QBW32.EXE %1", true, "Program Files/QuickBooks/"},
        FolderCase{"NoBackslashNoFallback", "QBW32.EXE %1", false, ""},
        // A value that does not fit the 256 bytes reads as no value.
        FolderCase{"TooLongFallsBack", "C:\\\\" + std::string(300, 'x') + "\\\\QBW32.EXE", true,
                   "Program Files/QuickBooks/"},
        FolderCase{"NoKeyFallsBack", "", true, "Program Files/QuickBooks/"},
        FolderCase{"NothingAtAll", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The default path exists here but as a plain file, so a mere test for existence would wrongly
// accept it. No registry entry is made, which leaves this path as the one candidate.
TEST_F(FirstUseTest, DefaultFolderThatIsAFileIsNoFolder) {
    std::filesystem::create_directories(wine.file("drive_c/Program Files"));
    WriteFile(wine.file("drive_c/Program Files/QuickBooks"), "not a folder");
    CConverterDlg window;
    EXPECT_EQ(window.FindQuickBooksFolder(), "");
}

// ---- remembered folders ----------------------------------------------------------------

struct BrowseCase {
    const char* name;
    int button;
    int combo;
    // Profile entry that supplies the start folder and receives the folder of the chosen file.
    const char* folderEntry;
    bool open;
    // Without a dot; it is both the default extension passed to the dialog and the ending of the
    // file the test chooses.
    const char* extension;
    const char* filter;
    unsigned flags;
};

class BrowseFolders : public MainWindowTest, public ::testing::WithParamInterface<BrowseCase> {};

// The remembered folder and the folder of the chosen file are different directories, so the last
// check can tell a rewritten entry from one left alone.
TEST_P(BrowseFolders, StartInTheRememberedFolderAndRememberTheChosenOne) {
    const BrowseCase& c = GetParam();
    NotFirstUse();
    TempDir remembered;
    SetProfile(c.folderEntry, CString(remembered.path()));
    const std::string chosen = work.file("chosen." + std::string(c.extension));
    // The Export button loads the chosen file at once through OnExportFileChanged, so the file
    // needs its contents before the click.
    WriteFile(chosen, kExport);
    files.QueuePath(CString(chosen));

    WithWindow([&](CConverterDlg& w) {
        w.UserType(IDC_CV_INPUT_FILE, "typed input");
        w.UserType(IDC_CV_OUTPUT_FILE, "typed output");
        w.UserClick(c.button);
        EXPECT_EQ(w.GetDlgItem(c.combo)->GetWindowText(), CString(chosen));
        // Text typed into the other fields stays.
        if (c.combo != IDC_CV_INPUT_FILE) {
            EXPECT_EQ(w.GetDlgItem(IDC_CV_INPUT_FILE)->GetWindowText(), "typed input");
        }
        if (c.combo != IDC_CV_OUTPUT_FILE) {
            EXPECT_EQ(w.GetDlgItem(IDC_CV_OUTPUT_FILE)->GetWindowText(), "typed output");
        }
    });

    ASSERT_EQ(files.requests.size(), 1u);
    const FileDialogRequest& r = files.requests[0];
    // Both sides are made canonical because a temporary directory may be reached through a
    // symbolic link, which the current directory reports resolved.
    EXPECT_EQ(std::filesystem::canonical(std::string(r.startFolder)), std::filesystem::canonical(remembered.path()));
    EXPECT_EQ(r.open, c.open);
    EXPECT_EQ(r.defaultExtension, c.extension);
    EXPECT_EQ(r.filter, c.filter);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.fileName, "");
    // The chosen file lies directly in the work folder, so its parent is what must be remembered.
    EXPECT_EQ(Profile(c.folderEntry), CString(work.path()));
}

// The output button lacks OFN_FILEMUSTEXIST because the user may name a file that is still to be
// created.
INSTANTIATE_TEST_SUITE_P(
    Buttons, BrowseFolders,
    ::testing::Values(BrowseCase{"Export", IDC_CV_BROWSE_EXPORT, IDC_CV_EXPORT_FILE, "COADefaultDir", true, "iif",
                                 "QuickBooks Files (*.iif)|*.iif||",
                                 OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT},
                      BrowseCase{"Input", IDC_CV_BROWSE_INPUT, IDC_CV_INPUT_FILE, "QIFDefaultDir", true, "qif",
                                 "Statement Files (*.qif *.qfx *.ofx *.csv)|*.qif;*.qfx;*.ofx;*.csv|All Files (*.*)|*.*||",
                                 OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT},
                      BrowseCase{"Output", IDC_CV_BROWSE_OUTPUT, IDC_CV_OUTPUT_FILE, "IIFDefaultDir", false, "iif",
                                 "QuickBooks Files (*.iif)|*.iif||", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT}),
    [](const auto& info) { return std::string(info.param.name); });

// Browse returns on a cancel before it reads the fields or writes the profile, so the typed text
// stays and the folder entry is not even created.
TEST_F(MainWindowTest, CancelledBrowseChangesNoFieldAndNoFolder) {
    NotFirstUse();
    files.QueueCancel();
    WithWindow([&](CConverterDlg& w) {
        w.UserType(IDC_CV_INPUT_FILE, "typed");
        w.UserClick(IDC_CV_BROWSE_INPUT);
        EXPECT_EQ(w.GetDlgItem(IDC_CV_INPUT_FILE)->GetWindowText(), "typed");
    });
    // Proves that the dialog was really requested; without it, a click that did nothing would pass
    // as well.
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(Profile("QIFDefaultDir"), "<absent>");
}

// Browse ignores a failed change of directory, so the dialog opens wherever the process stands.
TEST_F(MainWindowTest, RememberedFolderThatIsGoneLeavesTheCurrentFolder) {
    NotFirstUse();
    SetProfile("QIFDefaultDir", CString(work.file("gone")));
    // Puts the process into a known folder first; otherwise the result would depend on where the
    // test program was started.
    ASSERT_TRUE(SetCurrentDirectoryA(CString(work.path())));
    files.QueueCancel();
    WithWindow([](CConverterDlg& w) { w.UserClick(IDC_CV_BROWSE_INPUT); });
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::filesystem::canonical(std::string(files.requests[0].startFolder)),
              std::filesystem::canonical(work.path()));
}

}  // namespace
