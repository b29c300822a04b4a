// The payee and account selection dialog, driven through the scripted runner.
#include "ui/select_name_dlg.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "engine/qif_transaction.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/edit_guesses_dlg.h"
#include "ui/program_identity.h"
#include "ui/resources.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Both strings go into the export text exactly as given, so case, blanks and tabs reach the loader
// unchanged. A tab inside a name would start a new column and shift the type.
struct AccountRow {
    const char* name;
    const char* type;
};

// Both sections in the layout QuickBooks exports: the type column is not
// next to the name.
std::string ExportText(const std::vector<AccountRow>& accounts, const std::vector<std::string>& vendors) {
    // Builds tab-separated text with CRLF line ends. The row {"Meals", "exp"} becomes "ACCNT",
    // "Meals", "1", "0", "exp", "0.00", so the type sits in the fifth column, the place the !ACCNT
    // header gives it.
    std::string s = "!HDR\tPROD\tVER\r\nHDR\tQuickBooks\tVersion 6.0\r\n";
    s += "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\tOBAMOUNT\r\n";
    for (const AccountRow& a : accounts) s += std::string("ACCNT\t") + a.name + "\t1\t0\t" + a.type + "\t0.00\r\n";
    // The vendor header is written even when the vendor list is empty. The failed-refresh test
    // depends on this, because it finds "!VEND" in the text and cuts there.
    s += "!VEND\tNAME\tREFNUM\r\n";
    for (const std::string& v : vendors) s += "VEND\t" + v + "\t7\r\n";
    return s;
}

// File order on purpose differs from the sorted order of the list boxes.
const std::vector<AccountRow> kAccounts = {
    {"Utilities", "EXP"}, {"Auto:Fuel", "EXP"}, {"Visa", "CCARD"},
    {"Office Supplies", "EXP"}, {"Owner Draw", "EQUITY"}, {"Meals", "exp"},
};
// The tests lean on how these names relate. "SUPPLY" is contained in "ABC SUPPLY", one vendor
// carries quotes in the file, and one starts with a small letter. Renaming an entry changes which
// item a guess finds.
const std::vector<std::string> kVendors = {"SUPPLY", "ABC SUPPLY", "Shell Oil", "\"Smith, John\"", "zeta Cafe"};

// Gives an empty string when nothing is selected, so the test tables can use "" for "no
// selection". LB_ERR is checked first because it is not a position GetText could look up.
CString Selected(const CListBox& list) {
    const int i = list.GetCurSel();
    return i == LB_ERR ? CString() : list.GetText(i);
}

// Reads the state of the button itself and not the two selections, so a test can see when the two
// disagree, as they do right after Refresh.
bool OkEnabled(const CSelectNameDlg& dlg) { return dlg.GetDlgItem(IDOK)->IsWindowEnabled(); }

// Matches whole items with ==, unlike the dialog's own search, which accepts a part of the name.
// The first match wins, and a missing text gives -1, the same value the dialog's search is
// expected to return for no match.
int IndexOf(const CListBox& list, const CString& text) {
    const auto& items = list.Items();
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Points the profile at the test's folder for as long as it lives.
class ProfileIn {
public:
    explicit ProfileIn(const std::string& path) { SetProfilePath(path); }
    // Clears the path and does not put an earlier one back, so an object nested inside another
    // would leave the outer one without its profile.
    ~ProfileIn() { SetProfilePath(CString()); }
};

// Each test gets a fresh fixture, so the export file, the lists, the association lists and the
// record start out the same every time. A test adjusts these, builds a dialog with Make, and lets
// Run open it with a script that acts as the user. TearDown then checks that the scripted runner
// met no problem and that no message box appeared.
class SelectNameDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main window is global state, so the current one is kept here and put back in
        // TearDown. The tests run with none set.
        previousMain_ = GetMainWindow();
        SetMainWindow(nullptr);
        exportPath = dir.file("export.iif");
        // The file has to exist before Load reads it. Tests that need other names write the same
        // path again and call Load once more.
        WriteFile(exportPath, ExportText(kAccounts, kVendors));
        lists.SetFileName(exportPath);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs its
        // script on lists that were not loaded.
        ASSERT_TRUE(lists.Load());
    }
    void TearDown() override {
        SetMainWindow(previousMain_);
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list of problems.
        EXPECT_TRUE(runner.problems.empty()) << runner.problems.front();
        // The dialog has no messages of its own, not even for a failed reload.
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
    }

    // Filled the way the interactive step fills it.
    std::unique_ptr<CSelectNameDlg> Make(const CString& payeeGuess, const CString& accountGuess,
                                         int showExpenseOnly = 0) {
        // Everything is set before DoModal, and a test may still replace a value between Make and
        // Run. The Ignore test sets the options again, for example, and the progress test replaces
        // the 3 of 10 given here.
        auto dlg = std::make_unique<CSelectNameDlg>();
        dlg->SetTransaction(record);
        dlg->SetQuickBooksLists(lists);
        dlg->SetGuesses(payeeGuess, accountGuess);
        dlg->SetAssociateOptions(false, false);
        dlg->ShowExpenseOnly = showExpenseOnly;
        dlg->SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        dlg->SetProgress(3, 10);
        return dlg;
    }

    // Ignore also ends the dialog with IDOK, so the result alone cannot tell it from OK. A test
    // for Ignore passes two empty names, and a test for OK passes the chosen ones.
    static void ExpectAccepted(int result, const CSelectNameDlg& dlg, const char* payee, const char* account) {
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.GetSelectedPayee(), payee);
        EXPECT_EQ(dlg.GetSelectedAccount(), account);
    }

    // The script is queued before DoModal and runs inside it, which is why scripts may capture the
    // test's locals by reference. The cast to a reference throws if the runner hands over another
    // kind of dialog, so a wrong dialog cannot go unnoticed.
    int Run(CSelectNameDlg& dlg, std::function<void(CSelectNameDlg&)> script) {
        runner.Queue([script = std::move(script)](CDialog& d) { script(dynamic_cast<CSelectNameDlg&>(d)); });
        return dlg.DoModal();
    }

    TempDir dir;
    // Must stay below dir, since members are built in the order they are declared and this one
    // asks dir for a file name. They are destroyed in reverse order, so the profile path is
    // cleared before the folder object goes.
    ProfileIn profile{dir.file("veltrane.INI")};
    CScriptedRunner runner;
    CHelpRecorder help;
    CMessageBoxRecorder boxes;
    std::string exportPath;
    // Refresh reloads this very object, not a copy, so a test can look at it to see what a reload
    // brought in.
    CQuickBooksLists lists;
    CAssociationList autoAccount{"AutoAccount"};
    CAssociationList autoPayee{"AutoPayee"};
    CAssociationList autoAssociation{"AutoAssocation"};
    // The text given here is what the dialog shows in IDC_SN_ACCOUNT.
    CQifTransaction record{"Visa"};

private:
    CDialog* previousMain_ = nullptr;
};

// ---- best guesses ------------------------------------------------------------

TEST_F(SelectNameDlgTest, GuessesPreselectTheFirstSortedItemThatContainsThem) {
    struct Case {
        const char* payeeGuess;
        const char* accountGuess;
        // With 1, three of the six accounts in kAccounts remain: Auto:Fuel, Office Supplies and
        // Utilities. With 0 all six are listed.
        int showExpenseOnly;
        const char* payee;     // selected vendor, "" for none
        const char* account;   // selected account, "" for none
    } cases[] = {
        // ABC SUPPLY sorts before SUPPLY and contains it, so it wins over the exact name.
        {"SUPPLY", "fuel", 1, "ABC SUPPLY", "Auto:Fuel"},
        {"  shell oil\t", " OFFICE SUPPLIES ", 1, "Shell Oil", "Office Supplies"},
        // A quoted vendor is listed, and found, without its quotes.
        {"smith, john", "utilities", 0, "Smith, John", "Utilities"},
        {"", "", 0, "", ""},
        {"Nobody Ltd", "Rent", 0, "", ""},
        // The filter hides the guessed account; without it the guess is found.
        {"zeta", "Owner Draw", 1, "zeta Cafe", ""},
        {"zeta", "Owner Draw", 0, "zeta Cafe", "Owner Draw"},
        // Exactly "EXP": a type written "exp" is not an expense account here.
        {"", "Meals", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payeeGuess) + " / " + c.accountGuess + " / " + std::to_string(c.showExpenseOnly));
        auto dlg = Make(c.payeeGuess, c.accountGuess, c.showExpenseOnly);
        // Tests the first character of each expected name, so "" counts as no selection. For
        // {"zeta", "Owner Draw", 1} the account is "", which makes this false: OK must be disabled
        // and the result IDCANCEL.
        const bool both = *c.payee && *c.account;
        const int result = Run(*dlg, [&](CSelectNameDlg& d) {
            EXPECT_EQ(Selected(d.PayeeList), c.payee);
            EXPECT_EQ(Selected(d.AccountList), c.account);
            EXPECT_EQ(OkEnabled(d), both);
            // The guesses are shown trimmed, read-only.
            EXPECT_EQ(d.GetDlgItem(IDC_SN_PAYEE_GUESS)->GetWindowText(), TrimBlanks(c.payeeGuess));
            EXPECT_EQ(d.GetDlgItem(IDC_SN_ACCOUNT_GUESS)->GetWindowText(), TrimBlanks(c.accountGuess));
            EXPECT_EQ(d.FocusId(), IDC_SN_PAYEE_LIST);
            d.UserClick(IDOK);   // refused while OK is disabled
            // The click above ends the dialog only when OK is enabled. In the other cases the
            // dialog is still open and the script has to end it.
            if (!d.HasEnded()) d.UserEscape();
        });
        EXPECT_EQ(result, both ? IDOK : IDCANCEL);
        if (both) {
            EXPECT_EQ(dlg->GetSelectedPayee(), c.payee);
            EXPECT_EQ(dlg->GetSelectedAccount(), c.account);
        }
    }
}

TEST_F(SelectNameDlgTest, SearchIgnoresCaseAndSurroundingBlanksOnBothSides) {
    // Replaces the fixture's export. The names carry blanks at their ends and a tab inside, and
    // the loader keeps both, as the list items expected below show. This has to happen before Make
    // fills a dialog from the lists.
    WriteFile(exportPath, ExportText({{"  Auto:Fuel ", "EXP"}, {"Bank Fees", "EXP"}},
                                     {" Gas Station ", "GAS STATION", "Shell\tOil", "Acme"}));
    ASSERT_TRUE(lists.Load());
    struct Case {
        // Only blanks at the ends are dropped. "l\toi" matches because its inner tab is compared
        // as it stands, while "station g" finds nothing, since the letters must follow each other
        // in the name in that order.
        const char* text;
        const char* vendor;    // item found in the vendor list, "" for none
        const char* account;   // item found in the account list, "" for none
    } cases[] = {
        {"", "", ""},
        {" \t ", "", ""},
        // " Gas Station " sorts first (a blank is below every letter) and is found by
        // its trimmed form although a later item equals the text.
        {"gas station", " Gas Station ", ""},
        {"\tGAS STATION\r\n", " Gas Station ", ""},
        {"station g", "", ""},
        {"l\toi", "Shell\tOil", ""},
        {" auto:fuel", "", "  Auto:Fuel "},
        {"fees", "", "Bank Fees"},
        {"a", " Gas Station ", "  Auto:Fuel "},
    };
    auto dlg = Make("", "");
    Run(*dlg, [&](CSelectNameDlg& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // IndexOf turns the expected name into its position in the sorted list. No item is
            // empty, so "" becomes -1, and a search that matches nothing has to return the same.
            EXPECT_EQ(d.FindInPayeeList(c.text), IndexOf(d.PayeeList, c.vendor));
            EXPECT_EQ(d.FindInAccountList(c.text), IndexOf(d.AccountList, c.account));
        }
        d.UserEscape();
    });
}

// ---- the vendor's remembered account ----------------------------------------------

TEST_F(SelectNameDlgTest, PickingAVendorMovesTheAccountToItsRememberedOne) {
    // The key is the vendor and the value is the account to select for it. The entries are in
    // place before the dialog opens because the payee guess already uses them while the lists are
    // being filled.
    autoAssociation.Add("ABC SUPPLY", "Office Supplies", true);
    autoAssociation.Add("Shell Oil", "Owner Draw", true);
    // Remembered under the name as the export file spells it, quotes included.
    autoAssociation.Add("\"Smith, John\"", "Utilities", true);

    auto dlg = Make("abc", "fuel");
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        // The payee guess is placed after the account guess and wins.
        EXPECT_EQ(Selected(d.AccountList), "Office Supplies");
        // The steps run on one open dialog, so each starts from what the last one left. The third
        // picks no account: it begins at Utilities from the second step and must move to Owner
        // Draw. The fourth leaves ABC SUPPLY with Office Supplies, the pair that OK returns at the
        // end.
        struct Step {
            const char* account;   // picked first, nullptr: no pick
            const char* vendor;
            const char* expected;
        } steps[] = {
            {"Auto:Fuel", "zeta Cafe", "Auto:Fuel"},       // nothing remembered: the pick stays
            {"Auto:Fuel", "Smith, John", "Utilities"},     // replaces the user's pick
            {nullptr, "Shell Oil", "Owner Draw"},
            {"Meals", "ABC SUPPLY", "Office Supplies"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.vendor);
            // The account is picked before the vendor because choosing the vendor is what moves
            // the account. In the reverse order the pick would come last and hide the effect under
            // test.
            if (s.account) d.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(d.AccountList, s.account));
            d.UserSelect(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, s.vendor));
            EXPECT_EQ(Selected(d.AccountList), s.expected);
            EXPECT_TRUE(OkEnabled(d));
        }
        d.UserClick(IDOK);
    });
    ExpectAccepted(result, *dlg, "ABC SUPPLY", "Office Supplies");
}

// Owner Draw has the type EQUITY, so with the filter on it is not in the list and cannot be
// selected. The current selection, Utilities, must then stay and not be cleared.
TEST_F(SelectNameDlgTest, RememberedAccountHiddenByTheFilterLeavesTheAccountAlone) {
    autoAssociation.Add("Shell Oil", "Owner Draw", true);
    auto dlg = Make("", "Utilities", 1);
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        d.UserSelect(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "Shell Oil"));
        EXPECT_EQ(Selected(d.AccountList), "Utilities");
        d.UserClick(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg->GetSelectedAccount(), "Utilities");
}

// ---- OK, double-click, Ignore, Cancel ------------------------------------------------

TEST_F(SelectNameDlgTest, OkIsEnabledOnlyOnceBothListsHaveASelection) {
    // Empty guesses select nothing, so both lists start without a selection and the script
    // controls when each one gets its own.
    auto dlg = Make("", "");
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        EXPECT_FALSE(OkEnabled(d));
        d.UserSelect(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "zeta Cafe"));
        EXPECT_FALSE(OkEnabled(d));
        d.UserEnter();   // the default button is disabled
        EXPECT_FALSE(d.HasEnded());
        d.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(d.AccountList, "Meals"));
        EXPECT_TRUE(OkEnabled(d));
        d.UserClick(IDOK);
    });
    ExpectAccepted(result, *dlg, "zeta Cafe", "Meals");
}

TEST_F(SelectNameDlgTest, DoubleClickSelectsAndAcceptsOnlyWithBothSelections) {
    // Stored in small letters while the lists spell both names differently. The second block shows
    // that vendor and account are matched regardless of case, and that the result has the spelling
    // of the list.
    autoAssociation.Add("abc supply", "office supplies", true);
    {
        auto dlg = Make("", "");
        const int result = Run(*dlg, [&](CSelectNameDlg& d) {
            // No account is remembered for this vendor, so the double-click selects it but cannot
            // accept. The double-click on an account further down completes the pair and ends the
            // dialog without OK being clicked.
            d.UserDoubleClick(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "zeta Cafe"));
            EXPECT_FALSE(d.HasEnded());
            EXPECT_EQ(Selected(d.PayeeList), "zeta Cafe");
            d.UserDoubleClick(IDC_SN_ACCOUNT_LIST, IndexOf(d.AccountList, "Utilities"));
            EXPECT_TRUE(d.HasEnded());
        });
        ExpectAccepted(result, *dlg, "zeta Cafe", "Utilities");
    }
    {
        // The remembered account is selected by the click, so the double-click accepts at once.
        auto dlg = Make("", "");
        const int result = Run(*dlg, [&](CSelectNameDlg& d) {
            d.UserDoubleClick(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "ABC SUPPLY"));
            EXPECT_TRUE(d.HasEnded());
        });
        ExpectAccepted(result, *dlg, "ABC SUPPLY", "Office Supplies");
    }
}

TEST_F(SelectNameDlgTest, IgnoreEmptiesTheChoiceAndTakesOverTheCheckBoxes) {
    struct Case {
        // The two rows give each check box one case where it starts checked and one where it
        // starts unchecked, so both directions of the toggle are covered.
        bool associatePayee, associateAccount;
        int showExpenseOnly;
    } cases[] = {{false, true, 1}, {true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showExpenseOnly);
        auto dlg = Make("abc", "fuel");
        // Replaces the false, false set by Make. This must come before Run, as the boxes take
        // their first state from these values when the dialog opens.
        dlg->SetAssociateOptions(c.associatePayee, c.associateAccount);
        dlg->ShowExpenseOnly = c.showExpenseOnly;
        const int result = Run(*dlg, [&](CSelectNameDlg& d) {
            EXPECT_EQ(d.Item<CButton>(IDC_SN_ASSOCIATE_PAYEE).GetCheck(), c.associatePayee ? 1 : 0);
            EXPECT_EQ(d.Item<CButton>(IDC_SN_ASSOCIATE_ACCOUNT).GetCheck(), c.associateAccount ? 1 : 0);
            EXPECT_EQ(d.Item<CButton>(IDC_SN_SHOW_EXPENSE_ONLY).GetCheck(), c.showExpenseOnly);
            d.UserClick(IDC_SN_ASSOCIATE_PAYEE);
            d.UserClick(IDC_SN_ASSOCIATE_ACCOUNT);
            d.UserClick(IDC_SN_SHOW_EXPENSE_ONLY);
            // Makes sure a vendor is selected when Ignore is clicked. Without that, the empty
            // names checked afterwards could simply mean that nothing had been chosen.
            ASSERT_FALSE(Selected(d.PayeeList).IsEmpty());
            d.UserClick(IDC_SN_IGNORE);
        });
        ExpectAccepted(result, *dlg, "", "");
        // Each box was clicked once, so the value must be the opposite of where it started: false
        // becomes 1 and true becomes 0.
        EXPECT_EQ(dlg->AssociatePayee, c.associatePayee ? 0 : 1);
        EXPECT_EQ(dlg->AssociateAccount, c.associateAccount ? 0 : 1);
        EXPECT_EQ(dlg->ShowExpenseOnly, 1 - c.showExpenseOnly);
    }
    // Ignore adds nothing itself.
    EXPECT_EQ(autoAccount.GetCount(), 0);
    EXPECT_EQ(autoPayee.GetCount(), 0);
}

TEST_F(SelectNameDlgTest, CancelEscapeAndTheCloseBoxCancel) {
    // Each way of leaving is tried on its own dialog with both lists already selected, so a
    // cancelled result cannot be blamed on a missing selection.
    const std::vector<std::pair<const char*, std::function<void(CSelectNameDlg&)>>> ways = {
        {"Cancel button", [](CSelectNameDlg& d) { d.UserClick(IDCANCEL); }},
        {"Escape", [](CSelectNameDlg& d) { d.UserEscape(); }},
        {"close box", [](CSelectNameDlg& d) { d.UserSysMenu(0xF060); }},
    };
    for (const auto& [name, act] : ways) {
        SCOPED_TRACE(name);
        auto dlg = Make("abc", "fuel");
        const int result = Run(*dlg, [&](CSelectNameDlg& d) {
            ASSERT_TRUE(OkEnabled(d));
            // Checks a box that started unchecked, so that AssociatePayee would become 1 if
            // leaving this way carried the boxes over.
            d.UserClick(IDC_SN_ASSOCIATE_PAYEE);
            act(d);
        });
        EXPECT_EQ(result, IDCANCEL);
        // The check boxes are not taken over.
        EXPECT_EQ(dlg->AssociatePayee, 0);
    }
}

// ---- the expense filter ---------------------------------------------------------------

TEST_F(SelectNameDlgTest, ExpenseFilterRefillsTheAccountsAndReselectsTheGuesses) {
    // With a payee guess the reselection runs the vendor's handler, which
    // updates OK for the refilled account list.
    auto dlg = Make("shell", "Owner Draw", 1);
    // The guess "Owner Draw" is hidden at first, so the dialog opens with a vendor but no account,
    // and OK is disabled. Each click on the filter below fills the account list again and looks
    // the guesses up again.
    int result = Run(*dlg, [&](CSelectNameDlg& d) {
        EXPECT_EQ(d.AccountList.Items(), (std::vector<CString>{"Auto:Fuel", "Office Supplies", "Utilities"}));
        EXPECT_EQ(Selected(d.AccountList), "");
        EXPECT_FALSE(OkEnabled(d));

        d.UserClick(IDC_SN_SHOW_EXPENSE_ONLY);
        EXPECT_EQ(d.ShowExpenseOnly, 0);
        // All six accounts are back, including Visa, Owner Draw and the one typed "exp". The guess
        // can be found again, so OK becomes available without any pick by the user.
        EXPECT_EQ(d.AccountList.GetCount(), static_cast<int>(kAccounts.size()));
        EXPECT_EQ(Selected(d.AccountList), "Owner Draw");
        EXPECT_TRUE(OkEnabled(d));

        d.UserClick(IDC_SN_SHOW_EXPENSE_ONLY);
        EXPECT_EQ(d.ShowExpenseOnly, 1);
        EXPECT_EQ(Selected(d.AccountList), "");
        EXPECT_FALSE(OkEnabled(d));
        // Only the account is picked by hand. The vendor comes from the guess, which is selected
        // again after every change of the filter.
        d.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(d.AccountList, "Utilities"));
        d.UserClick(IDOK);
    });
    ExpectAccepted(result, *dlg, "Shell Oil", "Utilities");
    EXPECT_EQ(dlg->ShowExpenseOnly, 1);

    // Without one no handler runs: OK is left as it was, and the account
    // chosen before the change still stands although the filter hides it.
    dlg = Make("", "Owner Draw", 0);
    result = Run(*dlg, [&](CSelectNameDlg& d) {
        d.UserSelect(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "zeta Cafe"));
        ASSERT_TRUE(OkEnabled(d));
        d.UserClick(IDC_SN_SHOW_EXPENSE_ONLY);
        EXPECT_EQ(Selected(d.AccountList), "");
        EXPECT_TRUE(OkEnabled(d));
        d.UserClick(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg->GetSelectedAccount(), "Owner Draw");
    EXPECT_EQ(dlg->ShowExpenseOnly, 1);
}

// ---- Refresh ----------------------------------------------------------------------------

TEST_F(SelectNameDlgTest, RefreshReloadsTheListsInPlaceAndDisablesOk) {
    auto dlg = Make("zeta", "fuel");
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        // Both guesses are found at the start, so a disabled OK further down can only be the work
        // of Refresh.
        ASSERT_TRUE(OkEnabled(d));
        // The file changes while the dialog is open. The new vendor also contains "zeta" and sorts
        // ahead of zeta Cafe, so the same guess now leads to a different item.
        WriteFile(exportPath, ExportText({{"Auto:Fuel", "EXP"}, {"Rent", "EXP"}}, {"zeta Cafe", "Ann's Zeta Deli"}));
        d.UserClick(IDC_SN_REFRESH);
        // The run's lists object itself was reloaded.
        EXPECT_EQ(lists.GetVendorCount(), 2);
        EXPECT_EQ(d.PayeeList.Items(), (std::vector<CString>{"Ann's Zeta Deli", "zeta Cafe"}));
        EXPECT_EQ(d.AccountList.Items(), (std::vector<CString>{"Auto:Fuel", "Rent"}));
        // The guess now finds the new vendor first, and OK waits for a pick.
        EXPECT_EQ(Selected(d.PayeeList), "Ann's Zeta Deli");
        EXPECT_EQ(Selected(d.AccountList), "Auto:Fuel");
        EXPECT_FALSE(OkEnabled(d));
        // One pick in either list is enough to update OK, because the other list still has the
        // selection made by its guess.
        d.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(d.AccountList, "Rent"));
        EXPECT_TRUE(OkEnabled(d));

        // The second Refresh also drops the pick of Rent: the guess "fuel" selects Auto:Fuel
        // again. This is why the accepted account at the end is Auto:Fuel and not Rent.
        d.UserClick(IDC_SN_REFRESH);
        EXPECT_FALSE(OkEnabled(d));
        // A double-click needs only the two selections.
        d.UserDoubleClick(IDC_SN_PAYEE_LIST, IndexOf(d.PayeeList, "zeta Cafe"));
        EXPECT_TRUE(d.HasEnded());
    });
    ExpectAccepted(result, *dlg, "zeta Cafe", "Auto:Fuel");
}

TEST_F(SelectNameDlgTest, FailedRefreshShowsWhatTheListsHoldAndIgnoreStillWorks) {
    auto dlg = Make("zeta", "fuel");
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        // The vendor section is gone: the load fails after reading the accounts.
        std::string accountsOnly = ExportText({{"Auto:Fuel", "EXP"}}, {});
        // Cuts from the vendor header to the end of the text. The header has to be there, since
        // erase throws when find returns npos, and ExportText writes it even without vendors.
        accountsOnly.erase(accountsOnly.find("!VEND"));
        WriteFile(exportPath, accountsOnly);
        d.UserClick(IDC_SN_REFRESH);
        // A failed load is not all or nothing. The account read before the failure stays in the
        // lists object and is shown, although IsLoaded is false.
        EXPECT_FALSE(lists.IsLoaded());
        EXPECT_EQ(d.PayeeList.GetCount(), 0);
        EXPECT_EQ(d.AccountList.Items(), (std::vector<CString>{"Auto:Fuel"}));
        EXPECT_FALSE(OkEnabled(d));

        // The second failure differs from the first: with no file there is nothing to read, and
        // the account left from the previous attempt must disappear as well.
        std::filesystem::remove(exportPath);
        d.UserClick(IDC_SN_REFRESH);
        EXPECT_EQ(d.PayeeList.GetCount(), 0);
        EXPECT_EQ(d.AccountList.GetCount(), 0);
        // Ignore needs no selection, so it remains a way out when both lists are empty and OK is
        // disabled.
        d.UserClick(IDC_SN_IGNORE);
    });
    ExpectAccepted(result, *dlg, "", "");
}

// ---- display and progress ---------------------------------------------------------------

TEST_F(SelectNameDlgTest, ShowsTheTransactionReadOnly) {
    record.Date = "3/14'24";
    record.Amount = "-12.50";
    record.Category = "Auto:Fuel";
    record.Memo = "pump 4";
    record.Payee = "SHELL 0815";
    record.Number = "1001";
    record.Cleared = "X";
    record.SplitCategory = "Auto:Oil";
    record.SplitMemo = "quart";
    record.SplitAmount = "12.50";
    // Four lines go in, but only three address fields are checked below. The fourth line has no
    // place in the expected table.
    for (const char* line : {"Main St 1", "Springfield", "USA", "fourth"}) record.AddAddressLine(line);
    // Pairs each control with the text it must show. "Visa" is the one value not set in this test;
    // it comes from the fixture's constructor argument for the record.
    const std::pair<int, const char*> shown[] = {
        {IDC_SN_DATE, "3/14'24"},          {IDC_SN_AMOUNT, "-12.50"},    {IDC_SN_CATEGORY, "Auto:Fuel"},
        {IDC_SN_MEMO, "pump 4"},           {IDC_SN_PAYEE, "SHELL 0815"}, {IDC_SN_NUMBER, "1001"},
        {IDC_SN_ACCOUNT, "Visa"},          {IDC_SN_ADDRESS1, "Main St 1"}, {IDC_SN_ADDRESS2, "Springfield"},
        {IDC_SN_ADDRESS3, "USA"},          {IDC_SN_CLEARED, "X"},        {IDC_SN_SPLIT_CATEGORY, "Auto:Oil"},
        {IDC_SN_SPLIT_MEMO, "quart"},      {IDC_SN_SPLIT_AMOUNT, "12.50"},
    };
    auto dlg = Make("", "");
    Run(*dlg, [&](CSelectNameDlg& d) {
        for (const auto& [id, text] : shown) {
            SCOPED_TRACE(id);
            const CWndControl& edit = *d.GetDlgItem(id);
            EXPECT_EQ(edit.GetWindowText(), text);
            EXPECT_EQ(edit.Kind(), ControlKind::Edit);
            // ES_READONLY is one bit among the style flags, so it is tested with a mask and not by
            // comparing the whole style.
            EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
        }
        d.UserEscape();
    });

    // Fewer address lines leave the others empty.
    CQifTransaction shorter("Visa");
    shorter.AddAddressLine("PO Box 9");
    auto second = Make("", "");
    // Replaces the record that Make has just set, before the dialog opens. The fields left unset
    // in shorter must then be empty and show nothing of the fixture's record, such as its amount
    // of -12.50.
    second->SetTransaction(shorter);
    Run(*second, [&](CSelectNameDlg& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_SN_ADDRESS1)->GetWindowText(), "PO Box 9");
        EXPECT_EQ(d.GetDlgItem(IDC_SN_ADDRESS2)->GetWindowText(), "");
        EXPECT_EQ(d.GetDlgItem(IDC_SN_ADDRESS3)->GetWindowText(), "");
        EXPECT_EQ(d.GetDlgItem(IDC_SN_AMOUNT)->GetWindowText(), "");
        d.UserEscape();
    });
}

// The split fields show the first SPL line the record will get; the amount and
// date above them stay as read.
TEST_F(SelectNameDlgTest, ShowsTheFirstSplitLineAsItWillBeWritten) {
    // One split of the record. A null amount means that AddSplitAmount is not called at all, which
    // is a different case from an empty amount.
    struct Group {
        const char* category;
        const char* memo;
        const char* amount;
    };
    // In the first row 19.99 + 8.99 = 28.98 matches the total, so the first split is shown with
    // its sign turned and its place, "19.99 (1 of 2)". Five splits adding up to 1,140.17 work the
    // same way and lose the "$" and the comma. Where 19.99 + 1.00 = 20.99 misses the total, the
    // whole 28.98 is shown with the category and memo of the last split.
    struct Case {
        const char* total;
        std::vector<Group> groups;
        const char* category;
        const char* memo;
        const char* amount;
    } cases[] = {
        {"-$28.98", {{"Dining", "lunch", "-19.99"}, {"Tips", "", "-8.99"}}, "Dining", "lunch", "19.99 (1 of 2)"},
        {"-1,140.17",
         {{"A", "a", "$-1,000.00"}, {"B", "", "-100.00"}, {"C", "", "-30.17"}, {"D", "", "-9.00"}, {"E", "e", "-1.00"}},
         "A", "a", "1000.00 (1 of 5)"},
        {"-28.98", {{"Dining", "lunch", "-28.98"}}, "Dining", "lunch", "28.98"},
        // groups that do not add up are written as one line for the whole amount
        {"-28.98", {{"Dining", "lunch", "-19.99"}, {"Tips", "", "-1.00"}}, "Tips", "", "28.98"},
        {"-28.98", {{"Dining", "lunch", nullptr}}, "Dining", "lunch", "28.98"},
        {"   -12.50", {}, "", "", "12.50"},
        {"", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // All cases share the fixture's record, and the Add calls append to it. Without the reset,
        // the splits of one case would be counted in the next.
        record.Reset();
        record.Date = "1/15' 4";
        record.Amount = c.total;
        for (const Group& g : c.groups) {
            record.AddSplitCategory(g.category);
            record.AddSplitMemo(g.memo);
            if (g.amount) record.AddSplitAmount(g.amount);
        }
        auto dlg = Make("", "");
        Run(*dlg, [&](CSelectNameDlg& d) {
            EXPECT_EQ(d.GetDlgItem(IDC_SN_SPLIT_CATEGORY)->GetWindowText(), c.category);
            EXPECT_EQ(d.GetDlgItem(IDC_SN_SPLIT_MEMO)->GetWindowText(), c.memo);
            EXPECT_EQ(d.GetDlgItem(IDC_SN_SPLIT_AMOUNT)->GetWindowText(), c.amount);
            // The total keeps its sign, "$" and leading blanks. Only the split amount is shown in
            // the form in which it will be written.
            EXPECT_EQ(d.GetDlgItem(IDC_SN_AMOUNT)->GetWindowText(), c.total);
            EXPECT_EQ(d.GetDlgItem(IDC_SN_DATE)->GetWindowText(), "1/15' 4");
            d.UserEscape();
        });
    }
}

TEST_F(SelectNameDlgTest, ProgressSentenceAndBar) {
    // The noun follows the number read and not the total: 1 of 12 gives "1 transaction", while 0
    // and 2 give "transactions". The row 0 of 0 also covers a bar whose range is empty.
    struct Case {
        int read, total;
        const char* text;
    } cases[] = {
        {0, 0, "Converted 0 transactions out of 0."},
        {0, 12, "Converted 0 transactions out of 12."},
        {1, 12, "Converted 1 transaction out of 12."},
        {2, 12, "Converted 2 transactions out of 12."},
        // Beyond 16-bit bounds the bar keeps its proportion.
        {70000, 100000, "Converted 70000 transactions out of 100000."},
        {99999, 100000, "Converted 99999 transactions out of 100000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto dlg = Make("", "");
        // Replaces the numbers set by Make. The sentence is ready as soon as this call returns, so
        // it can be checked before the dialog opens.
        dlg->SetProgress(c.read, c.total);
        EXPECT_EQ(dlg->ProgressText, c.text);
        Run(*dlg, [&](CSelectNameDlg& d) {
            EXPECT_EQ(d.GetDlgItem(IDC_SN_PROGRESS_TEXT)->GetWindowText(), c.text);
            const auto& bar = d.Item<CProgressCtrl>(IDC_SN_PROGRESS);
            // Compares addresses: the control found by its id must be the Progress member itself,
            // so that a change to the member reaches the bar on screen.
            EXPECT_EQ(&bar, &d.Progress);
            EXPECT_EQ(bar.GetLower(), 0);
            EXPECT_EQ(bar.GetUpper(), c.total);
            EXPECT_EQ(bar.GetPos(), c.read);
            d.UserEscape();
        });
    }
}

// ---- help and the edit dialog ---------------------------------------------------------------

TEST_F(SelectNameDlgTest, EveryContextRequestShowsTopic129) {
    auto dlg = Make("", "");
    Run(*dlg, [&](CSelectNameDlg& d) {
        d.UserClick(ID_HELP);
        d.UserHelp();
        // Asks for the context of another dialog, and the next call for a number tied to no dialog
        // named here. Both must still end at this dialog's own topic.
        d.WinHelp(static_cast<unsigned long>(HID_BASE_RESOURCE) + IDD_EDIT_GUESSES, HELP_CONTEXT);
        d.WinHelp(2001, HELP_CONTEXT);
        // Other commands pass unchanged.
        d.WinHelp(0, HELP_FINDER);
        d.WinHelp(77, HELP_QUIT);
        EXPECT_FALSE(d.HasEnded());
        d.UserEscape();
    });
    // Holds the command first and the data second, the reverse of the arguments of WinHelp: the
    // call with 77 and HELP_QUIT is expected as {HELP_QUIT, 77}. The requests are compared in the
    // order in which they were made.
    std::vector<std::pair<unsigned, unsigned long>> asked;
    for (const HelpRequest& r : help.requests) asked.emplace_back(r.command, r.data);
    const std::vector<std::pair<unsigned, unsigned long>> expected = {
        {HELP_CONTEXT, IDD_SELECT_NAME}, {HELP_CONTEXT, IDD_SELECT_NAME}, {HELP_CONTEXT, IDD_SELECT_NAME},
        {HELP_CONTEXT, IDD_SELECT_NAME}, {HELP_FINDER, 0},                {HELP_QUIT, 77},
    };
    EXPECT_EQ(asked, expected);
}

TEST_F(SelectNameDlgTest, EditBestGuessesRemovesFromTheRunsListsAndChangesNothingShown) {
    autoAccount.Add("GAS", "Auto:Fuel", false);
    autoAccount.Add("COFFEE", "Meals", false);
    autoPayee.Add("SHELL 0815", "Shell Oil", false);
    auto dlg = Make("shell", "fuel");
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        // Queued from inside the running script and before the click that opens the edit dialog,
        // because that click does not return until the inner dialog has been answered.
        runner.Queue([&](CDialog& edit) {
            EXPECT_EQ(edit.GetParent(), &d);
            // The account guesses go to the account side, the payee guesses to the payee side.
            auto& accounts = edit.Item<CListBox>(CEditGuessesDlg::IDC_ACCOUNT_GUESS_LIST);
            auto& payees = edit.Item<CListBox>(CEditGuessesDlg::IDC_PAYEE_GUESS_LIST);
            EXPECT_EQ(accounts.GetCount(), 2);
            EXPECT_EQ(payees.GetCount(), 1);
            // Position 0 is the GAS entry. Once it is removed the count falls from 2 to 1 and
            // COFFEE is left as the first key.
            edit.UserSetSelection(CEditGuessesDlg::IDC_ACCOUNT_GUESS_LIST, {0});
            edit.UserClick(CEditGuessesDlg::IDC_REMOVE_ACCOUNT_GUESSES);
            // Leaves with Escape on purpose of the check below: the removal has already reached
            // the run's list and is not undone by cancelling the edit dialog.
            edit.UserEscape();
        });
        d.UserClick(IDC_SN_EDIT_GUESSES);
        EXPECT_EQ(autoAccount.GetCount(), 1);
        EXPECT_EQ(autoAccount.GetKey(0), "COFFEE");
        EXPECT_EQ(autoPayee.GetCount(), 1);
        EXPECT_EQ(d.GetDlgItem(IDC_SN_ACCOUNT_GUESS)->GetWindowText(), "fuel");
        EXPECT_EQ(Selected(d.AccountList), "Auto:Fuel");
        EXPECT_EQ(Selected(d.PayeeList), "Shell Oil");
        EXPECT_TRUE(OkEnabled(d));
        d.UserClick(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The log holds the dialogs in the order they opened, which shows that the edit dialog was
    // opened once, from within the selection dialog.
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{IDD_SELECT_NAME, IDD_EDIT_GUESSES}));
}

// ---- the template ---------------------------------------------------------------------------------

// At its template's size and made larger by the user: everything inside,
// nothing overlapping, and the two lists take the growth.
TEST(SelectNameTemplate, ControlsLieInsideTheDialogAndDoNotOverlap) {
    const DialogTemplate& t = SelectNameTemplate();
    EXPECT_EQ(t.resourceId, IDD_SELECT_NAME);
    ASSERT_TRUE(t.style & WS_THICKFRAME);
    // Growth entries belong to controls by position, and rect below uses one index for both. The
    // check is fatal so that the loop cannot read past the shorter one.
    ASSERT_EQ(t.growth.size(), t.controls.size());
    struct Rect {
        int l, t, r, b;
    };
    // Edges may coincide, so a control that touches the border of the outer rectangle still counts
    // as inside.
    auto inside = [](Rect inner, Rect outer) {
        return inner.l >= outer.l && inner.t >= outer.t && inner.r <= outer.r && inner.b <= outer.b;
    };
    // The sizes cover no growth, growth in one direction only, and odd amounts such as 1 and 211,
    // where halving leaves a remainder that could make neighbours overlap.
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{150, 0}, std::pair{0, 120},
                                std::pair{211, 97}}) {
        SCOPED_TRACE("grown by " + std::to_string(dx) + "," + std::to_string(dy));
        // Growth factors count halves of the added size: 0 keeps an edge in place, 1 moves it by
        // half and 2 by all of it. With dx = 211 that is 0, 105 and 211. Multiplying before
        // dividing matters, since 2 * (211 / 2) would give only 210.
        auto rect = [&](size_t i) {
            const ControlTemplate& c = t.controls[i];
            const ControlGrowth& g = t.growth[i];
            return Rect{c.x + g.left * dx / 2, c.y + g.top * dy / 2, c.x + c.cx + g.right * dx / 2,
                        c.y + c.cy + g.bottom * dy / 2};
        };
        const Rect dialog{0, 0, t.cx + dx, t.cy + dy};
        Rect group{};
        for (size_t i = 0; i < t.controls.size(); ++i)
            if (t.controls[i].kind == ControlKind::GroupBox) group = rect(i);
        for (size_t i = 0; i < t.controls.size(); ++i) {
            const ControlTemplate& a = t.controls[i];
            SCOPED_TRACE(a.text + " " + std::to_string(a.id));
            const Rect ra = rect(i);
            EXPECT_GT(ra.r - ra.l, 0);
            EXPECT_GT(ra.b - ra.t, 0);
            EXPECT_TRUE(inside(ra, dialog));
            if (a.kind == ControlKind::GroupBox) continue;
            // The display sits inside its frame; nothing else crosses the frame.
            const bool inFrame = inside(ra, group);
            // True when the control lies wholly to one side of the frame. Together with inFrame
            // this rejects a control that is partly in and partly out, while touching the frame
            // from outside is allowed.
            const bool apart = ra.r <= group.l || ra.l >= group.r || ra.b <= group.t || ra.t >= group.b;
            EXPECT_TRUE(inFrame || apart);
            // Starting at i + 1 compares each pair once and keeps a control from being compared
            // with itself.
            for (size_t j = i + 1; j < t.controls.size(); ++j) {
                const ControlTemplate& b = t.controls[j];
                if (b.kind == ControlKind::GroupBox) continue;
                const Rect rb = rect(j);
                // The comparisons are strict, so two controls that share an edge do not overlap.
                // One ending at 50 and the next starting at 50 is accepted.
                const bool overlap = ra.l < rb.r && rb.l < ra.r && ra.t < rb.b && rb.t < ra.b;
                EXPECT_FALSE(overlap) << "overlaps " << b.text << " " << b.id;
            }
            if (a.kind == ControlKind::ListBox) {
                EXPECT_EQ(ra.b - ra.t, a.cy + dy);
                // The lists share the added width without losing a unit to rounding. With dx = 211
                // the payee list gains 105 and the account list 211 - 105 = 106.
                EXPECT_EQ(ra.r - ra.l, a.cx + (a.id == IDC_SN_PAYEE_LIST ? dx / 2 : dx - dx / 2));
            }
        }
    }
}

// ---- the size the user gave it ------------------------------------------------------------

// Shows each dialog as a window would be shown, and resizes it as a user would.
class ShowingRunner : public IModalRunner {
public:
    // Takes the place of the fixture's scripted runner while it lives. Run must not be used during
    // that time, as its queued script would not be the one that answers the dialog.
    ShowingRunner() : previous_(GetModalRunner()) { SetModalRunner(this); }
    ~ShowingRunner() override { SetModalRunner(previous_); }
    // The order matters. OnShowWindow comes first so that a remembered size is already applied
    // when the size is recorded, and the resize comes after it, so opened holds the size at
    // opening. The dialog ends with IDCANCEL, and the new size must be remembered even so.
    void RunModal(CDialog& dialog) override {
        dialog.OnShowWindow();
        opened.push_back({dialog.DialogWidth(), dialog.DialogHeight()});
        if (resizeTo) dialog.SetDialogSize(resizeTo->first, resizeTo->second);
        dialog.EndDialog(IDCANCEL);
    }
    // Empty means that the dialog closes at the size it opened with.
    std::optional<std::pair<int, int>> resizeTo;
    std::vector<std::pair<int, int>> opened;

private:
    IModalRunner* previous_;
};

TEST_F(SelectNameDlgTest, OpensAtTheSizeTheUserLastGaveItAndRemembersANewOne) {
    const DialogTemplate& t = SelectNameTemplate();
    const std::pair<int, int> templateSize{t.cx, t.cy};
    {
        ShowingRunner shown;
        // Not resized: the profile is not written.
        Make("", "")->DoModal();
        // The fallback text can be returned only if the entry does not exist, which tells "not
        // written" apart from "written as empty".
        EXPECT_EQ(GetProfileString(kProfileSection, "SelectDialogSize", "<absent>"), "<absent>");
        shown.resizeTo = std::pair{t.cx + 200, t.cy + 90};
        Make("", "")->DoModal();
        EXPECT_EQ(GetProfileString(kProfileSection, "SelectDialogSize", ""),
                  std::to_string(t.cx + 200) + "," + std::to_string(t.cy + 90));
        // The third dialog is not resized, so the larger size it opens with can come only from the
        // profile.
        shown.resizeTo.reset();
        Make("", "")->DoModal();
        ASSERT_EQ(shown.opened.size(), 3u);
        EXPECT_EQ(shown.opened[0], templateSize);
        // Still the template's size: the second dialog was resized only after its opening size had
        // been recorded.
        EXPECT_EQ(shown.opened[1], templateSize);
        EXPECT_EQ(shown.opened[2], (std::pair{t.cx + 200, t.cy + 90}));
    }

    // A dialog that is only answered (the batch converter, tests) reads nothing.
    WriteProfileString(kProfileSection, "SelectDialogSize", "600,400");
    auto answered = Make("", "");
    // The inner block has ended and the fixture's runner is back in place, so the script is
    // answered by it. The stored 600 must not show in the width.
    Run(*answered, [](CSelectNameDlg& d) { d.UserEscape(); });
    EXPECT_EQ(answered->DialogWidth(), t.cx);
}

TEST_F(SelectNameDlgTest, ARememberedSizeThatMakesNoSenseIsNotUsed) {
    const DialogTemplate& t = SelectNameTemplate();
    struct Case {
        std::string stored;
        std::pair<int, int> opened;
    };
    // Width and height are raised to the template's size separately, so "500,10" keeps its 500 and
    // takes only the height from the template. Text that does not parse as two numbers drops both.
    // The first two rows hold only while the template is no larger than 500 by 300.
    const Case cases[] = {
        {"500,300", {500, 300}},
        {" 500,300 ", {500, 300}},
        {"10,10", {t.cx, t.cy}},     // never smaller than the template
        {"500,10", {500, t.cy}},
        {"500", {t.cx, t.cy}},
        {"500,300px", {t.cx, t.cy}},
        {"wide,tall", {t.cx, t.cy}},
        {"99999,300", {t.cx, t.cy}},   // no screen is that large
        {"", {t.cx, t.cy}},
    };
    for (const Case& c : cases) {
        WriteProfileString(kProfileSection, "SelectDialogSize", CString(c.stored));
        // A new runner for each case, so opened holds just the one size that belongs to the stored
        // text.
        ShowingRunner shown;
        Make("", "")->DoModal();
        ASSERT_EQ(shown.opened.size(), 1u);
        EXPECT_EQ(shown.opened[0], c.opened) << "'" << c.stored << "'";
    }
}

// ---- a real export ------------------------------------------------------------------------------

TEST_F(SelectNameDlgTest, RealExportListsEveryVendorAndOnlyExpenseAccounts) {
    REAL_FIXTURE_OR_SKIP(path, "qbd-to-gnucash_qbd-all-lists-sample.iif");
    lists.SetFileName(path);
    ASSERT_TRUE(lists.Load());
    int expenseAccounts = 0;
    // Adds 1 for each account whose type is exactly "EXP", the same rule the dialog's filter is
    // held to.
    for (int i = 0; i < lists.GetAccountCount(); ++i) expenseAccounts += lists.GetAccount(i).Type == "EXP";
    // Without any expense account, the count compared below would be 0 on both sides and would
    // prove nothing about the filter.
    ASSERT_GT(expenseAccounts, 0);

    auto dlg = Make("campion", "", 1);
    const int result = Run(*dlg, [&](CSelectNameDlg& d) {
        EXPECT_EQ(d.PayeeList.GetCount(), lists.GetVendorCount());
        EXPECT_EQ(d.AccountList.GetCount(), expenseAccounts);
        // Uses CompareSortOrder, so the order is checked by that rule and not by the operators of
        // CString. Calling Items() twice works only because both calls refer to the same vector.
        EXPECT_TRUE(std::is_sorted(d.PayeeList.Items().begin(), d.PayeeList.Items().end(),
                                   [](const CString& a, const CString& b) { return CompareSortOrder(a, b) < 0; }));
        // The quoted vendor is listed without its quotes.
        EXPECT_EQ(Selected(d.PayeeList), "Campion, Patrick, CPA");
        d.UserSelect(IDC_SN_ACCOUNT_LIST, 0);
        d.UserClick(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The dialog returns the name without quotes, and FindVendor has to lead from it back to the
    // spelling in the file.
    EXPECT_EQ(lists.FindVendor(dlg->GetSelectedPayee()), "\"Campion, Patrick, CPA\"");
}

}  // namespace
