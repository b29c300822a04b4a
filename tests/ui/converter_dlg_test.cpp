// The main window through the scripted runner: the export-file field and the
// credit-card accounts, Convert with its histories, help, About, Edit Best
// Guesses and the application object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/qif_converter.h"
#include "main_window_fixture.h"
#include "platform/helpfile.h"
#include "resolution/association_list.h"
#include "ui/about_dlg.h"
#include "ui/converter_app.h"
#include "ui/edit_guesses_dlg.h"
#include "ui/select_name_dlg.h"
#include "ui/duplicates_dlg.h"

namespace {

using namespace mainwindow;

// Exact, case-sensitive search. The result serves directly as a list or combo index, with -1 for a
// missing text.
int IndexOf(const std::vector<CString>& items, const char* text) {
    auto it = std::find(items.begin(), items.end(), CString(text));
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Answers a selection dialog with these names and both "remember" boxes ticked.
CScriptedRunner::Script ChooseAndRemember(const char* vendor, const char* account) {
    // Keeps the bare pointers, so both texts have to outlive the queued script. String literals
    // do.
    return [vendor, account](CDialog& d) {
        const int v = IndexOf(d.Item<CListBox>(IDC_SN_PAYEE_LIST).Items(), vendor);
        const int a = IndexOf(d.Item<CListBox>(IDC_SN_ACCOUNT_LIST).Items(), account);
        // A failed assertion leaves the script before anything is selected or clicked, so a
        // missing name is reported by its text and not by a later mismatch.
        ASSERT_GE(v, 0) << vendor;
        ASSERT_GE(a, 0) << account;
        d.UserSelect(IDC_SN_PAYEE_LIST, v);
        d.UserSelect(IDC_SN_ACCOUNT_LIST, a);
        d.UserSetCheck(IDC_SN_ASSOCIATE_PAYEE, 1);
        d.UserSetCheck(IDC_SN_ASSOCIATE_ACCOUNT, 1);
        d.UserClick(IDOK);
    };
}

class ConverterDlgTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        NotFirstUse();
    }

    // Fills the four fields the way a user does.
    void FillIn(CConverterDlg& w) {
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        w.UserType(IDC_CV_INPUT_FILE, CString(inputFile));
        w.UserType(IDC_CV_OUTPUT_FILE, CString(outputFile));
        w.UserPickComboItem(IDC_CV_CREDIT_CARD, IndexOf(ComboItems(w, IDC_CV_CREDIT_CARD), "Visa Card"));
        // Confirms that the choice survived the change of focus. A failure leaves this helper
        // only, not the test that called it.
        ASSERT_EQ(w.GetDlgItem(IDC_CV_CREDIT_CARD)->GetWindowText(), "Visa Card");
    }
};

// ---- the export file and the credit-card accounts ------------------------------------

TEST_F(ConverterDlgTest, TypingTheExportFileLoadsItAndOffersItsCreditCards) {
    // The body runs while the window is open, and WithWindow returns after it has closed.
    WithWindow([&](CConverterDlg& w) {
        auto& card = w.Item<CComboBox>(IDC_CV_CREDIT_CARD);
        // Part of the name names no file yet: no message.
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile.substr(0, exportFile.size() - 3)));
        EXPECT_FALSE(card.IsWindowEnabled());
        EXPECT_TRUE(boxes.Boxes().empty());

        // The full name loads as it is typed, with no change of focus needed. In the order
        // expected below, "amex Gold" comes before "Visa Card", where a plain byte comparison
        // would put the capital V first.
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        EXPECT_TRUE(card.IsWindowEnabled());
        // Only accounts of type CCARD, sorted without regard to case.
        EXPECT_EQ(card.Items(), (std::vector<CString>{"amex Gold", "Visa Card"}));
        // Loading fills the combo but picks nothing; the user has to choose the card.
        EXPECT_EQ(card.GetCurSel(), CB_ERR);

        // Picking the card moves the focus, which reloads the file first.
        w.UserPickComboItem(IDC_CV_CREDIT_CARD, 1);
        EXPECT_EQ(card.GetWindowText(), "Visa Card");
        // Every loss of the focus reloads, and the choice is gone.
        w.UserFocus(IDC_CV_EXPORT_FILE);
        w.UserFocus(IDC_CV_INPUT_FILE);
        EXPECT_EQ(card.GetCurSel(), CB_ERR);
        // Still two entries: a reload replaces the list and does not append to it.
        EXPECT_EQ(card.GetCount(), 2);
    });
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The message and the state of the combo are separate expectations, because a valid export without
// credit cards gives neither a warning nor a disabled combo.
struct BadExportCase {
    const char* name;
    const char* content;     // nullptr: a folder of that name
    bool message;
    bool cardEnabled;
};

class BadExport : public ConverterDlgTest, public ::testing::WithParamInterface<BadExportCase> {};

TEST_P(BadExport, EmptiesTheCardsAndWarnsOnlyForAReadableFile) {
    const BadExportCase& c = GetParam();
    // A second path, so that the good export stays in place and can be loaded first.
    const std::string path = work.file("other.iif");
    if (c.content)
        WriteFile(path, c.content);
    else
        std::filesystem::create_directory(path);

    WithWindow([&](CConverterDlg& w) {
        // Loads the good export first. With two cards in the combo, the later count of 0 proves
        // that the bad file emptied it.
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        ASSERT_EQ(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).GetCount(), 2);
        w.UserType(IDC_CV_EXPORT_FILE, CString(path));
        EXPECT_EQ(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled(), c.cardEnabled);
        EXPECT_EQ(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).GetCount(), 0);
        if (c.message) {
            // Checked before Boxes()[0] is read, since that entry exists only if the box was
            // shown.
            ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_CANNOT_LOAD_EXPORT}));
            EXPECT_EQ(boxes.Boxes()[0].style, unsigned{STYLE_ERROR});
            // Topic 2001 is the one that explains the messages; the help file tests below check
            // its contents.
            EXPECT_EQ(boxes.Boxes()[0].helpContext, 2001u);
        } else {
            // A folder is treated like a half-typed name: no message, because there is no file to
            // complain about yet.
            EXPECT_TRUE(boxes.Boxes().empty());
        }
    });
}

// NoVendorList has an account section with a card but no !VEND section, so it is refused.
// NoCreditCards has both sections, but its one account is of type EXP and not CCARD, so the combo
// is enabled with 0 entries. The last argument names each test after its case, and the test
// library needs those names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, BadExport,
    ::testing::Values(BadExportCase{"NoVendorList", "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tVisa Card\tCCARD\n", true, false},
                      BadExportCase{"NotAnExport", "just some text\n", true, false},
                      BadExportCase{"Folder", nullptr, false, false},
                      // A valid export without credit cards leaves the combo usable but empty.
                      BadExportCase{"NoCreditCards", "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tX\n",
                                    false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterDlgTest, PickingAnExportFromTheHistoryLoadsWhenTheFocusLeaves) {
    // Written before the window opens, so that the path is item 0 of the export combo.
    SetProfile("COAFile0", CString(exportFile));
    WithWindow([&](CConverterDlg& w) {
        w.UserPickComboItem(IDC_CV_EXPORT_FILE, 0);
        // Unlike typing, a pick from the list does not load at once; the card combo stays disabled
        // until the focus moves on.
        EXPECT_FALSE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        w.UserFocus(IDC_CV_INPUT_FILE);
        EXPECT_TRUE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        EXPECT_EQ(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).GetCount(), 2);
    });
}

TEST_F(ConverterDlgTest, BrowsingForTheExportFileLoadsIt) {
    // The path waits in the queue and answers the file dialog that the browse button opens.
    files.QueuePath(CString(exportFile));
    WithWindow([&](CConverterDlg& w) {
        w.UserClick(IDC_CV_BROWSE_EXPORT);
        EXPECT_EQ(w.GetDlgItem(IDC_CV_EXPORT_FILE)->GetWindowText(), CString(exportFile));
        // Browsing loads straight away, without a change of focus.
        EXPECT_TRUE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        EXPECT_EQ(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).GetCount(), 2);
    });
}

// ---- Convert ------------------------------------------------------------------------------

TEST_F(ConverterDlgTest, ConvertRecordsTheHistoriesAndShowsThePathsUsed) {
    WithWindow([&](CConverterDlg& w) {
        FillIn(w);
        w.UserClick(IDC_CV_CONVERT);
        // The main window is the first entry, so a single name prompt was opened for the two
        // transactions.
        EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_SELECT_NAME}));
        EXPECT_EQ(w.GetDlgItem(IDC_CV_EXPORT_FILE)->GetWindowText(), CString(exportFile));
        EXPECT_EQ(w.GetDlgItem(IDC_CV_INPUT_FILE)->GetWindowText(), CString(inputFile));
        EXPECT_EQ(w.GetDlgItem(IDC_CV_OUTPUT_FILE)->GetWindowText(), CString(outputFile));
        EXPECT_EQ(w.GetDlgItem(IDC_CV_CREDIT_CARD)->GetWindowText(), "Visa Card");
        // Each history was empty before, so the path just used is now its only entry.
        EXPECT_EQ(ComboItems(w, IDC_CV_OUTPUT_FILE), (std::vector<CString>{CString(outputFile)}));
        EXPECT_EQ(ComboItems(w, IDC_CV_INPUT_FILE), (std::vector<CString>{CString(inputFile)}));
        EXPECT_EQ(ComboItems(w, IDC_CV_EXPORT_FILE), (std::vector<CString>{CString(exportFile)}));
    }, {ChooseAndRemember("Corner Deli", "Meals")});

    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_SUCCESS}));
    EXPECT_NE(boxes.Boxes()[0].text.find("2 Transactions in Input File.\n2 Transactions in Output File."),
              std::string::npos);
    // The tabs on both sides make the names match whole fields and not parts of longer texts.
    const std::string out = ReadFile(outputFile);
    EXPECT_NE(out.find("\tCorner Deli\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\tMeals\t"), std::string::npos) << out;
    EXPECT_EQ(Profile("IIFFile0"), CString(outputFile));
    EXPECT_EQ(Profile("QIFFile0"), CString(inputFile));
    EXPECT_EQ(Profile("COAFile0"), CString(exportFile));
    // The window wrote the lists back when it was destroyed.
    CAssociationList payees("AutoPayee"), accounts("AutoAccount");
    // Compared without regard to case, because learned names are kept in upper case. The key is
    // the payee text from the input file, also in upper case.
    EXPECT_TRUE(EqualsNoCaseAZ(payees.Lookup("DELI ON THE CORNER"), "Corner Deli"));
    EXPECT_TRUE(EqualsNoCaseAZ(accounts.Lookup("LUNCH"), "Meals"));
}

TEST_F(ConverterDlgTest, SecondConvertWithTheSameFilesKeepsTheHistories) {
    // An older entry has to be there before the window opens, to show how the histories move when
    // a new path is added.
    SetProfile("QIFFile0", "/elsewhere/older.qif");
    WithWindow([&](CConverterDlg& w) {
        FillIn(w);
        w.UserClick(IDC_CV_CONVERT);
        // Read now, because the second conversion overwrites the file.
        const std::string first = ReadFile(outputFile);
        // Answers the overwrite question of the second conversion. Clearing then drops the boxes
        // of the first, so the list below holds the second run alone.
        boxes.QueueAnswer(IDYES);
        boxes.Clear();
        // Enter in a combo presses the default button, Convert. The names
        // are remembered now: no prompt; the transactions were converted
        // before, and are converted again.
        w.UserFocus(IDC_CV_OUTPUT_FILE);
        w.UserEnter();
        EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_OVERWRITE, IDS_SUCCESS}));
        // Remembered names have to give the same file, byte for byte, as the names picked in the
        // prompt.
        EXPECT_EQ(ReadFile(outputFile), first);
    }, {ChooseAndRemember("Corner Deli", "Meals"),
        [](CDialog& d) { d.UserClick(CDuplicatesDlg::IDC_DUP_CONVERT_ALL); }});
    // One name prompt for two conversions, and the duplicates dialog once, in the second.
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_SELECT_NAME, IDD_DUPLICATES}));
    // The input file moved to the front once and pushed the older path to entry 1. Had the second
    // conversion added it again, the older path would be at entry 2. That entry is empty, not
    // "<absent>", so it was written without a path.
    EXPECT_EQ(Profile("QIFFile0"), CString(inputFile));
    EXPECT_EQ(Profile("QIFFile1"), "/elsewhere/older.qif");
    EXPECT_EQ(Profile("QIFFile2"), "");
}

TEST_F(ConverterDlgTest, FailedConvertRecordsNoHistory) {
    WithWindow([&](CConverterDlg& w) {
        // Only the input file is filled in, so the first Convert stops at the missing export file
        // and opens no prompt.
        w.UserType(IDC_CV_INPUT_FILE, CString(inputFile));
        w.UserClick(IDC_CV_CONVERT);
        // A cancelled prompt.
        FillIn(w);
        // Queued after the first failure, right before the Convert that opens the prompt.
        dialogs.Queue([](CDialog& d) { d.UserEscape(); });
        w.UserClick(IDC_CV_CONVERT);
    });
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_INVALID_EXPORT, IDS_NOT_ALL_IMPORTED}));
    // The cancelled conversion leaves no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    // "<absent>" means that the entry was not written at all, which is stricter than an empty one.
    for (const char* entry : {"IIFFile0", "QIFFile0", "COAFile0"}) EXPECT_EQ(Profile(entry), "<absent>") << entry;
}

// ---- help, About and Edit Best Guesses ---------------------------------------------------

TEST_F(ConverterDlgTest, HelpRequestsReachTheHelpFileAsPlainTopics) {
    WithWindow([&](CConverterDlg& w) {
        // The Help button and F1 both ask for topic 102; the menu asks for the finder instead.
        w.UserClick(ID_HELP);
        w.UserHelp();
        w.UserMenu(ID_HELP_FINDER);
        // A message box's context arrives with the framework's offset.
        w.WinHelp(0x30000 + 2001, HELP_CONTEXT);
        EXPECT_EQ(HelpTopics(help), (std::vector<unsigned long>{102, 102, 2001}));
        EXPECT_EQ(HelpTopics(help, HELP_FINDER).size(), 1u);
        // Nothing has asked the help to quit while the window is open; that request has to come
        // last, when it closes.
        EXPECT_TRUE(HelpTopics(help, HELP_QUIT).empty());
    });
    // Closing the window closes the help it opened.
    ASSERT_FALSE(help.requests.empty());
    EXPECT_EQ(help.requests.back().command, unsigned{HELP_QUIT});
}

TEST_F(ConverterDlgTest, AboutBoxOpensFromTheHelpMenuAndTheSystemMenu) {
    std::vector<CString> shown;
    auto readAbout = [&](CDialog& d) {
        // The texts are read before OK ends the dialog, and kept so that both openings can be
        // compared afterwards.
        shown.push_back(d.GetDlgItem(CAboutDlg::IDC_WEB_ADDRESS)->GetWindowText() + " " +
                        d.GetDlgItem(CAboutDlg::IDC_FEEDBACK_ADDRESS)->GetWindowText());
        d.UserClick(IDOK);
    };
    WithWindow([&](CConverterDlg& w) {
        ASSERT_EQ(w.SystemMenuItems().size(), 1u);
        EXPECT_EQ(w.SystemMenuItems()[0].command, unsigned{IDM_ABOUTBOX});
        EXPECT_EQ(w.SystemMenuItems()[0].text, "&About Pelorin...");
        w.UserMenu(ID_HELP_ABOUT);
        // The command arrives 3 higher than the constant and still has to open the box, so the
        // window must not compare the raw value.
        w.UserSysMenu(IDM_ABOUTBOX | 0x3);   // the low four bits are the system's
    }, {readAbout, readAbout});
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_ABOUTBOX, IDD_ABOUTBOX}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], LoadStringResource(IDS_WEB_ADDRESS) + " " + LoadStringResource(IDS_FEEDBACK_ADDRESS));
    EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(ConverterDlgTest, EditBestGuessesWorksOnTheWindowsOwnLists) {
    {
        // The inner block ends both lists before the window opens, so the window starts from what
        // they stored.
        CAssociationList payees("AutoPayee");
        payees.Add("DELI ON THE CORNER", "CORNER DELI", false);
        CAssociationList accounts("AutoAccount");
        accounts.Add("LUNCH", "MEALS", false);
    }
    auto removeThePayee = [](CDialog& d) {
        // One entry in each list shows that the dialog was filled from the window's lists. Only
        // the payee is then removed, so the accounts serve as a control.
        EXPECT_EQ(d.Item<CListBox>(CEditGuessesDlg::IDC_PAYEE_GUESS_LIST).GetCount(), 1);
        EXPECT_EQ(d.Item<CListBox>(CEditGuessesDlg::IDC_ACCOUNT_GUESS_LIST).GetCount(), 1);
        d.UserSelect(CEditGuessesDlg::IDC_PAYEE_GUESS_LIST, 0);
        d.UserClick(CEditGuessesDlg::IDC_REMOVE_PAYEE_GUESSES);
        d.UserClick(IDOK);
    };
    WithWindow([&](CConverterDlg& w) {
        w.UserClick(IDC_CV_EDIT_GUESSES);
        // Checked while the window is still open: the edit has reached its own lists before
        // anything is saved on closing.
        EXPECT_EQ(w.PayeeGuesses.GetCount(), 0);
        EXPECT_EQ(w.AccountGuesses.GetCount(), 1);
    }, {removeThePayee});
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_EDIT_GUESSES}));
    // A fresh list reads what was stored, so the removal outlasted the window.
    CAssociationList payees("AutoPayee");
    EXPECT_EQ(payees.GetCount(), 0);
}

TEST_F(ConverterDlgTest, ExitSavesNothingButTheAssociations) {
    WithWindow([&](CConverterDlg& w) {
        w.UserType(IDC_CV_INPUT_FILE, CString(inputFile));
        // Changes the list directly, without a conversion, so closing the window is the only step
        // that can have saved it.
        w.PayeeAccounts.Add("STAPLES", "OFFICE SUPPLIES", true);
    });
    EXPECT_EQ(Profile("QIFFile0"), "<absent>");
    // The name has to match the window's list letter for letter, as it is spelled here, or the
    // lookup reads another list.
    CAssociationList remembered("AutoAssocation");
    EXPECT_EQ(remembered.Lookup("STAPLES"), "OFFICE SUPPLIES");
}

// ---- the application object -----------------------------------------------------------------

TEST_F(ConverterDlgTest, ApplicationRunsTheWindowAndSavesTheAssociationsWhenItCloses) {
    CConverterApp app;
    // Queued before InitInstance, which runs the window and returns only after this script has
    // ended it.
    dialogs.Queue([&](CDialog& d) {
        auto& w = static_cast<CConverterDlg&>(d);
        EXPECT_EQ(GetMainWindow(), &d);
        EXPECT_EQ(app.MainDialog(), &w);
        // Queued from inside the running script, so it is next in line when Convert opens the name
        // prompt.
        dialogs.Queue(ChooseAndRemember("Corner Deli", "Meals"));
        FillIn(w);
        w.UserClick(IDC_CV_CONVERT);
        // The Help Topics command is the application's.
        w.UserMenu(ID_HELP_FINDER);
        w.UserMenu(ID_APP_EXIT_CMD);
    });
    // False is the normal result: in MFC it tells the framework to end the program instead of
    // entering the message loop, as the dialog has already run.
    EXPECT_FALSE(app.InitInstance());
    // Both pointers were set while the window ran and have to be cleared once it is gone.
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(app.MainDialog(), nullptr);
    EXPECT_EQ(HelpTopics(help, HELP_FINDER).size(), 1u);
    CAssociationList payees("AutoPayee");
    EXPECT_TRUE(EqualsNoCaseAZ(payees.Lookup("DELI ON THE CORNER"), "Corner Deli"));
}

// "veltrane FILE": the window starts with that input file and nothing else.
TEST_F(ConverterDlgTest, ApplicationStartsWithTheInputFileOfTheCommandLine) {
    CConverterApp app;
    // Set before InitInstance, so that the window already shows it when the script starts.
    app.SetInputFile(CString(inputFile));
    dialogs.Queue([&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_CV_INPUT_FILE)->GetWindowText(), inputFile);
        for (int id : {IDC_CV_EXPORT_FILE, IDC_CV_OUTPUT_FILE, IDC_CV_CREDIT_CARD})
            EXPECT_EQ(d.GetDlgItem(id)->GetWindowText(), "") << id;
        d.UserMenu(ID_APP_EXIT_CMD);
    });
    app.InitInstance();
}

TEST_F(ConverterDlgTest, CloseRequestEndsTheRunningWindow) {
    CConverterApp app;
    dialogs.Queue([&](CDialog& d) {
        // An unsaved change, made to show that a close request saves the lists as the normal exit
        // does.
        static_cast<CConverterDlg&>(d).PayeeAccounts.Add("STAPLES", "OFFICE SUPPLIES", true);
        app.RequestClose();
        // Checked inside the script: the request ends the dialog at once and does not wait for a
        // later event.
        EXPECT_TRUE(d.HasEnded());
    });
    app.InitInstance();
    app.RequestClose();   // nothing runs any more: no effect
    CAssociationList remembered("AutoAssocation");
    EXPECT_EQ(remembered.Lookup("STAPLES"), "OFFICE SUPPLIES");
}

}  // namespace

// ---- the help file -------------------------------------------------------------------------

namespace {

// Climbs two levels from the fixture folder, so moving either folder breaks both help file tests.
const std::string kHelpFile = std::string(VELTRANE_TEST_FIXTURES) + "/../../ui/help/veltrane.HLP";

// The text a reader sees: no tags, entities decoded, blanks collapsed.
std::string Readable(const std::string& html) {
    // A tag becomes a blank and not nothing, so that "one<br>two" stays two words. The blanks this
    // adds are collapsed at the end.
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    text = std::regex_replace(text, std::regex("&reg;"), "\xC2\xAE");
    // Decoded last, so that "&amp;reg;" ends as the text "&reg;" and not as the sign. These two
    // are the only entities handled.
    text = std::regex_replace(text, std::regex("&amp;"), "&");
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The fixed part of a message: up to its first line end or insert.
std::string FixedPart(const CString& message) {
    // With neither character present the search gives npos and the whole message is kept. "Cannot
    // open %1" would become "Cannot open ".
    const std::string m = message.substr(0, message.find_first_of("\n%"));
    // Goes through the same clean-up as the topic text so that the two can be compared, then loses
    // its trailing blank. For a message of blanks alone, npos + 1 wraps to 0 and the result is
    // empty.
    return Readable(m).substr(0, Readable(m).find_last_not_of(' ') + 1);
}

TEST(HelpFile, HoldsEveryTopicTheProgramAsksForAndEveryLinkLeadsSomewhere) {
    for (unsigned topic : {100u, 102u, 129u, 130u, 133u, 134u, 2001u, 2014u}) {
        CString html;
        EXPECT_TRUE(LoadHelpTopic(CString(kHelpFile), HelpSectionId(HELP_CONTEXT, topic), html)) << topic;
        // Counts readable characters only, so a section with little more than a heading and markup
        // does not pass.
        EXPECT_GT(Readable(html).size(), 200u) << topic;
    }
    CString contents;
    ASSERT_TRUE(LoadHelpTopic(CString(kHelpFile), HelpSectionId(HELP_FINDER, 0), contents));

    const std::string document = testsupport::ReadFile(kHelpFile);
    // Matches links within the document, to a numbered topic or to the contents. Other links are
    // not checked.
    const std::regex link("href=\"#(topic-[0-9]+|contents)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), link); it != std::sregex_iterator(); ++it) {
        CString html;
        // Group 1 is the target without its "#": href="#topic-102" gives "topic-102", which is the
        // section id the loader expects.
        EXPECT_TRUE(LoadHelpTopic(CString(kHelpFile), CString((*it)[1].str()), html)) << (*it)[1].str();
        ++links;
    }
    // Without this the test would pass on a document in which the pattern matched nothing.
    EXPECT_GT(links, 0);
}

TEST(HelpFile, MessagesTopicExplainsEveryMessageTheProgramShows) {
    // Needed first, because the message texts are looked up by id below.
    InstallProgramStrings();
    CString html;
    ASSERT_TRUE(LoadHelpTopic(CString(kHelpFile), "topic-2001", html));
    const std::string topic = Readable(html);
    std::vector<CString> messages;
    // A list kept by hand: a message with a new id is checked only once it has been added here.
    for (unsigned id : {57671u, 57672u, 57673u, 57674u, 57675u, 57676u, 57677u, 57678u, 57679u, 57680u, 57681u,
                        57686u, 57730u, 57731u, 57732u, 57733u, 57734u})
        messages.push_back(LoadStringResource(id));
    // The reasons are constants of the converter and have no string id, so they are added by name.
    for (const char* reason :
         {CQifConverter::kReasonInvalidInput, CQifConverter::kReasonIgnoredFormat, CQifConverter::kReasonCancelled})
        messages.push_back(reason);
    messages.push_back("Failed to launch help.");
    for (const CString& message : messages) {
        const std::string fixed = FixedPart(message);
        // An empty text would be found in any topic, so it has to stop the test here.
        ASSERT_FALSE(fixed.empty()) << message;
        EXPECT_NE(topic.find(fixed), std::string::npos) << "not explained: " << fixed;
    }
}

}  // namespace

namespace {

using namespace mainwindow;

// A file that opens but fails when read (the kernel refuses to read this
// one at offset 0).
constexpr const char* kUnreadable = "/proc/self/mem";

TEST_F(ConverterDlgTest, ExportFileThatFailsWhenReadIsAFileErrorNotACrash) {
    // Skips where the system does not let the file be opened, as the test needs an open that
    // succeeds and a read that fails.
    if (!CFile::CanOpenForReading(kUnreadable)) GTEST_SKIP() << kUnreadable << " cannot be opened here";
    WithWindow([&](CConverterDlg& w) {
        // A good export first, so that the disabled and emptied combo below is a change and not
        // the starting state.
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        ASSERT_TRUE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        w.UserType(IDC_CV_EXPORT_FILE, kUnreadable);
        EXPECT_FALSE(w.GetDlgItem(IDC_CV_CREDIT_CARD)->IsWindowEnabled());
        EXPECT_EQ(w.Item<CComboBox>(IDC_CV_CREDIT_CARD).GetCount(), 0);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // Id 0 rather than IDS_CANNOT_LOAD_EXPORT: a failed read is reported with a text of its
        // own that names the file, not as a bad export.
        EXPECT_EQ(boxes.Boxes()[0].stringId, 0u);
        EXPECT_NE(boxes.Boxes()[0].text.find(kUnreadable), std::string::npos) << boxes.Boxes()[0].text;

        // Convert reads it again and ends with the same kind of box.
        boxes.Clear();
        // Typing here takes the focus from the export field, which reloads the unreadable file and
        // can show a box before Convert is pressed. For that reason only the last box is examined
        // below.
        w.UserType(IDC_CV_INPUT_FILE, CString(inputFile));
        w.UserType(IDC_CV_OUTPUT_FILE, CString(outputFile));
        w.UserClick(IDC_CV_CONVERT);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().stringId, 0u);
        EXPECT_NE(boxes.Boxes().back().text.find(kUnreadable), std::string::npos);
    });
    // The conversion has to fail before it creates any output.
    EXPECT_FALSE(std::filesystem::exists(outputFile));
}

}  // namespace
