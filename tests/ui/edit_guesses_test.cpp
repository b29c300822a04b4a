// "Edit Best Guesses" driven through the scripted runner.
#include "ui/edit_guesses_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "platform/profile.h"
#include "test_support.h"
#include "ui/resources.h"

namespace {

using Dlg = CEditGuessesDlg;

std::vector<CString> Lines(const CDialog& d, int id) { return d.Item<CListBox>(id).Items(); }

// Builds the same text as a line of the dialog, so a list and its box can be compared line for
// line.
std::vector<CString> Pairs(const CAssociationList& list) {
    std::vector<CString> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetKey(i) + " --> " + list.GetValue(i));
    return out;
}

class EditGuessesTest : public ::testing::Test {
protected:
    // The profile path is set before the lists are made, because a list reads its saved entries
    // from the profile when it is constructed.
    void SetUp() override {
        InstallProgramStrings();
        SetProfilePath(dir.file("veltrane.INI"));
        accounts = std::make_unique<CAssociationList>("AutoAccount");
        payees = std::make_unique<CAssociationList>("AutoPayee");
    }
    // The lists go first, while the path still names this test's file, because they are saved to
    // the profile as they are destroyed.
    void TearDown() override {
        accounts.reset();
        payees.reset();
        SetProfilePath("");
    }

    void FillAccounts(int n) {
        for (int i = 1; i <= n; ++i) accounts->Add("guess " + std::to_string(i), "Account " + std::to_string(i), false);
    }
    void FillPayees(int n) {
        for (int i = 1; i <= n; ++i) payees->Add("payee " + std::to_string(i), "Vendor " + std::to_string(i), false);
    }

    // Runs the dialog with one script; returns its result.
    int Run(CScriptedRunner::Script script) {
        // The script must be queued before DoModal, which returns when the script has closed the
        // dialog. For that reason each script ends with a click, Enter or Escape.
        runner.Queue(std::move(script));
        Dlg dlg;
        dlg.SetLists(*accounts, *payees);
        const int result = dlg.DoModal();
        EXPECT_TRUE(runner.problems.empty());
        return result;
    }

    testsupport::TempDir dir;
    CScriptedRunner runner;
    CMessageBoxRecorder boxes;
    std::unique_ptr<CAssociationList> accounts;
    std::unique_ptr<CAssociationList> payees;
};

TEST_F(EditGuessesTest, ShowsEveryAssociationInListOrderAsItIsHeld) {
    accounts->Add("  Shell Oil ", "Auto:Fuel", false);
    accounts->Add("acme", "Office Supplies", false);
    accounts->Add("Zoo", "Entertainment", false);
    // Spaces at the ends and case do not count in a key, so this replaces the first entry. Four
    // additions leave three lines, with the new value at the end.
    accounts->Add("shell oil", "Car", false);   // re-added: it moves to the end
    payees->Add("Amzn Mktp", "Amazon", false);
    Run([](CDialog& d) {
        EXPECT_EQ(Lines(d, Dlg::IDC_ACCOUNT_GUESS_LIST),
                  (std::vector<CString>{"ACME --> OFFICE SUPPLIES", "ZOO --> ENTERTAINMENT", "SHELL OIL --> CAR"}));
        EXPECT_EQ(Lines(d, Dlg::IDC_PAYEE_GUESS_LIST), (std::vector<CString>{"AMZN MKTP --> AMAZON"}));
        d.UserClick(IDOK);
    });
}

TEST_F(EditGuessesTest, RemovesTheSelectedLinesAndKeepsTheRestInOrder) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::vector<int> remaining;   // numbers of the associations left
    } cases[] = {
        {"first and third of five", {0, 2}, {2, 4, 5}},
        {"a single line", {3}, {1, 2, 3, 5}},
        {"the last line", {4}, {1, 2, 3, 4}},
        {"every line", {0, 1, 2, 3, 4}, {}},
        {"nothing selected", {}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists outlive the dialog of each case, so what the case before left is cleared
        // first.
        accounts->RemoveAll();
        payees->RemoveAll();
        FillAccounts(5);
        FillPayees(5);
        std::vector<CString> expected;
        for (int n : c.remaining) expected.push_back("GUESS " + std::to_string(n) + " --> ACCOUNT " + std::to_string(n));
        Run([&](CDialog& d) {
            d.UserSetSelection(Dlg::IDC_ACCOUNT_GUESS_LIST, c.selected);
            d.UserClick(Dlg::IDC_REMOVE_ACCOUNT_GUESSES);
            // The list and the box stay in step, line for line.
            EXPECT_EQ(Pairs(*accounts), expected);
            EXPECT_EQ(Lines(d, Dlg::IDC_ACCOUNT_GUESS_LIST), expected);
            EXPECT_EQ(d.Item<CListBox>(Dlg::IDC_ACCOUNT_GUESS_LIST).GetSelCount(), 0);
            EXPECT_EQ(payees->GetCount(), 5);
            d.UserEscape();
        });
    }
}

TEST_F(EditGuessesTest, ARemoveRefillsBothListsSoTheOtherSelectionIsLost) {
    FillAccounts(3);
    FillPayees(4);
    Run([this](CDialog& d) {
        // These references are used across several removals: a remove refills the same two boxes.
        auto& accountLines = d.Item<CListBox>(Dlg::IDC_ACCOUNT_GUESS_LIST);
        auto& payeeLines = d.Item<CListBox>(Dlg::IDC_PAYEE_GUESS_LIST);
        d.UserSetSelection(Dlg::IDC_PAYEE_GUESS_LIST, {1, 3});
        d.UserSelect(Dlg::IDC_ACCOUNT_GUESS_LIST, 0);
        d.UserClick(Dlg::IDC_REMOVE_ACCOUNT_GUESSES);
        EXPECT_EQ(payeeLines.GetSelCount(), 0);
        // The payee lines were selected but not removed. Since the refill dropped their selection,
        // the payee button pressed next finds nothing to take.
        EXPECT_EQ(payees->GetCount(), 4);   // a later payee remove takes nothing by mistake
        d.UserClick(Dlg::IDC_REMOVE_PAYEE_GUESSES);
        EXPECT_EQ(payees->GetCount(), 4);

        // And the other way round: removing payees drops the account selection.
        d.UserSelect(Dlg::IDC_ACCOUNT_GUESS_LIST, 1);
        d.UserSetSelection(Dlg::IDC_PAYEE_GUESS_LIST, {0, 3});
        d.UserClick(Dlg::IDC_REMOVE_PAYEE_GUESSES);
        EXPECT_EQ(Pairs(*payees), (std::vector<CString>{"PAYEE 2 --> VENDOR 2", "PAYEE 3 --> VENDOR 3"}));
        EXPECT_EQ(Lines(d, Dlg::IDC_PAYEE_GUESS_LIST), Pairs(*payees));
        EXPECT_EQ(accountLines.GetSelCount(), 0);
        EXPECT_EQ(Pairs(*accounts), (std::vector<CString>{"GUESS 2 --> ACCOUNT 2", "GUESS 3 --> ACCOUNT 3"}));
        d.UserClick(IDOK);
    });
}

TEST_F(EditGuessesTest, RemoveAllAsksFirstAndOnlyYesEmptiesTheList) {
    // The list that was not asked about must keep its 3 accounts or 2 payees whatever the answer.
    struct Case {
        const char* name;
        int button;
        unsigned question;
        int answer;
        int accountsAfter, payeesAfter;
    } cases[] = {
        {"accounts, yes", Dlg::IDC_REMOVE_ALL_ACCOUNT_GUESSES, IDS_CONFIRM_REMOVE_ACCOUNTS, IDYES, 0, 2},
        {"accounts, no", Dlg::IDC_REMOVE_ALL_ACCOUNT_GUESSES, IDS_CONFIRM_REMOVE_ACCOUNTS, IDNO, 3, 2},
        {"payees, yes", Dlg::IDC_REMOVE_ALL_PAYEE_GUESSES, IDS_CONFIRM_REMOVE_PAYEES, IDYES, 3, 0},
        {"payees, no", Dlg::IDC_REMOVE_ALL_PAYEE_GUESSES, IDS_CONFIRM_REMOVE_PAYEES, IDNO, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->RemoveAll();
        payees->RemoveAll();
        FillAccounts(3);
        FillPayees(2);
        boxes.Clear();
        // The answer has to wait in the queue before the click, because the box opens and is
        // answered inside it.
        boxes.QueueAnswer(c.answer);
        Run([&](CDialog& d) {
            d.UserClick(c.button);
            EXPECT_EQ(Lines(d, Dlg::IDC_ACCOUNT_GUESS_LIST).size(), static_cast<size_t>(c.accountsAfter));
            EXPECT_EQ(Lines(d, Dlg::IDC_PAYEE_GUESS_LIST).size(), static_cast<size_t>(c.payeesAfter));
            d.UserClick(IDOK);
        });
        EXPECT_EQ(accounts->GetCount(), c.accountsAfter);
        EXPECT_EQ(payees->GetCount(), c.payeesAfter);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const MessageBoxRequest& box = boxes.Boxes()[0];
        EXPECT_EQ(box.stringId, c.question);
        EXPECT_EQ(box.text, ProgramStrings().at(c.question));
        // The sum of MB_YESNO, 4, and MB_ICONQUESTION, 32.
        EXPECT_EQ(box.style, 36u);   // Yes and No with the question mark
        EXPECT_EQ(box.helpContext, 2001u);
    }
}

TEST_F(EditGuessesTest, RemoveAllOnAnEmptyListStillAsks) {
    FillPayees(1);
    Run([](CDialog& d) {
        d.UserClick(Dlg::IDC_REMOVE_ALL_ACCOUNT_GUESSES);
        d.UserClick(IDOK);
    });
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{IDS_CONFIRM_REMOVE_ACCOUNTS});
    EXPECT_EQ(payees->GetCount(), 1);
}

TEST_F(EditGuessesTest, ClosingByAnyMeansKeepsTheRemovalsAndTheyReachTheProfile) {
    FillAccounts(2);
    FillPayees(3);
    const int result = Run([](CDialog& d) {
        d.UserSelect(Dlg::IDC_PAYEE_GUESS_LIST, 1);
        d.UserClick(Dlg::IDC_REMOVE_PAYEE_GUESSES);
        d.UserSelect(Dlg::IDC_ACCOUNT_GUESS_LIST, 0);
        d.UserClick(Dlg::IDC_REMOVE_ACCOUNT_GUESSES);
        d.UserEscape();
    });
    // Escape gives IDCANCEL and yet brings nothing back: the buttons change the caller's lists at
    // once, not a copy that is kept on OK.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Pairs(*payees), (std::vector<CString>{"PAYEE 1 --> VENDOR 1", "PAYEE 3 --> VENDOR 3"}));
    EXPECT_EQ(Pairs(*accounts), std::vector<CString>{"GUESS 2 --> ACCOUNT 2"});

    // Saved and read back, the lists hold what the dialog left.
    payees.reset();
    accounts.reset();
    CAssociationList payeesAgain("AutoPayee");
    CAssociationList accountsAgain("AutoAccount");
    EXPECT_EQ(Pairs(payeesAgain), (std::vector<CString>{"PAYEE 1 --> VENDOR 1", "PAYEE 3 --> VENDOR 3"}));
    EXPECT_EQ(Pairs(accountsAgain), std::vector<CString>{"GUESS 2 --> ACCOUNT 2"});
}

TEST_F(EditGuessesTest, EnterClosesAndHelpShowsTopic130) {
    // The program's main window passes only the low 16 bits of a context on.
    class MainWindow : public CDialog {
    public:
        MainWindow() : CDialog(DialogTemplate{}) {}
        // Other commands pass with their data unchanged. For a context the high bits are cut off,
        // so 0x20082 would arrive as 0x82, which is 130.
        void WinHelp(unsigned long data, unsigned command) override {
            CDialog::WinHelp(command == HELP_CONTEXT ? (data & 0xFFFF) : data, command);
        }
    } main;
    // The window is a local object, so the pointer is taken back below before the object goes out
    // of scope.
    SetMainWindow(&main);
    CHelpRecorder help;
    const int result = Run([](CDialog& d) {
        d.UserHelp();
        d.UserClick(static_cast<int>(ID_HELP));
        // With the focus in a list box, Enter must still reach the default button and close the
        // dialog with IDOK.
        d.UserFocus(Dlg::IDC_PAYEE_GUESS_LIST);
        d.UserEnter();
    });
    SetMainWindow(nullptr);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(help.requests.size(), 2u);
    for (const HelpRequest& r : help.requests) {
        EXPECT_EQ(r.command, HELP_CONTEXT);
        EXPECT_EQ(r.data, 130u);
    }
    EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_EDIT_GUESSES});
}

TEST_F(EditGuessesTest, WithoutListsTheDialogShowsNothingAndRemovesNothing) {
    // Queued by hand, because Run would hand the lists to the dialog. The remove button must do
    // nothing when there is no list behind it.
    runner.Queue([](CDialog& d) {
        EXPECT_EQ(d.Item<CListBox>(Dlg::IDC_ACCOUNT_GUESS_LIST).GetCount(), 0);
        d.UserClick(Dlg::IDC_REMOVE_ACCOUNT_GUESSES);
        d.UserClick(IDOK);
    });
    Dlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(runner.problems.empty());
}

}  // namespace
