// The batch runner answering a real selection dialog in this process: each
// policy, and the terminal dialogue fed from a pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/batch/batch_runner.h"
#include "app/batch/terminal.h"
#include "batch_support.h"
#include "dialogs/msgbox.h"
#include "engine/qif_transaction.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "ui/select_name_dlg.h"

namespace {

using batchtest::Contains;

// A copy of what the dialog held when it closed, since the dialog and the runner are gone once
// Prompt() returns. The boxes start at -1 so that a value never filled in cannot pass for an
// unticked 0.
struct Answer {
    int result = 0;
    CString payee, account;
    int associatePayee = -1, associateAccount = -1, showExpenseOnly = -1;
    std::string screen;
};

// Holds what a run would share between its prompts: the lists, the remembered names and one
// transaction. Each test changes what it needs, opens one dialog through Prompt() or Ask() and
// checks the returned Answer together with prompts and cancelledByPolicy.
class BatchRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is set before the association lists are built and cleared only after they are
        // gone, so any use they make of the profile meets this test's own file.
        SetProfilePath(dir.file("profile.INI"));
        autoAccount = std::make_unique<CAssociationList>("AutoAccount");
        autoPayee = std::make_unique<CAssociationList>("AutoPayee");
        // Keep this spelling: the profile entries carry it, as in AutoAssocation0=EAT A LOT|MEALS
        // in the tests of real files. Another spelling would name other entries.
        autoAssociation = std::make_unique<CAssociationList>("AutoAssocation");
        lists.SetFileName(batchtest::Sample("sample-lists.iif"));
        // Without the lists no name could be resolved, so a failed load ends the test here.
        ASSERT_TRUE(lists.Load());
        record.Date = "01/08/2025";
        record.Amount = "-38.45";
        // Not a vendor's exact name, so the prompt has something to settle; the guess is handed in
        // by each test.
        record.Payee = "TEXACO 0042 HOUSTON";
        record.Category = "fuel";
    }
    void TearDown() override {
        autoAccount.reset();
        autoPayee.reset();
        autoAssociation.reset();
        SetProfilePath(CString());
    }

    // One prompt as the run opens it: the run's remember options set, so
    // the runner's unticking shows.
    Answer Prompt(UnresolvedPolicy policy, const CString& payeeGuess, const CString& accountGuess,
                  CTerminal* terminal = nullptr, std::FILE* screen = nullptr) {
        // Nothing hands the runner to the dialog. It answers dialogs simply by existing, so it has
        // to be made before DoModal() and still be alive during it.
        CBatchModalRunner runner(policy, terminal, nullptr);
        CSelectNameDlg dlg;
        dlg.SetTransaction(record);
        dlg.SetQuickBooksLists(lists);
        dlg.SetGuesses(payeeGuess, accountGuess);
        dlg.SetAssociateOptions(true, true);
        // With the filter on, an account such as Sales Income cannot be chosen, which the policy
        // cases and the test of the e answer depend on.
        dlg.ShowExpenseOnly = 1;
        dlg.SetAssociationLists(*autoAccount, *autoPayee, *autoAssociation);
        // Two of twelve are done, so the screen speaks of "Transaction 3 of 12".
        dlg.SetProgress(2, 12);
        Answer a;
        a.result = dlg.DoModal();
        a.payee = dlg.GetSelectedPayee();
        a.account = dlg.GetSelectedAccount();
        a.associatePayee = dlg.AssociatePayee;
        a.associateAccount = dlg.AssociateAccount;
        a.showExpenseOnly = dlg.ShowExpenseOnly;
        // Saved in the fixture because the runner ends with this call; a second prompt overwrites
        // both values.
        prompts = runner.Prompts();
        cancelledByPolicy = runner.CancelledByPolicy();
        if (screen) a.screen = batchtest::ReadStream(screen);
        return a;
    }

    // The terminal dialogue with the typed lines.
    Answer Ask(const std::string& typed, const CString& payeeGuess, const CString& accountGuess) {
        const int input = batchtest::TypedInput(typed);
        // An ASSERT would not compile here, since it needs a function that returns void.
        EXPECT_GE(input, 0);
        std::FILE* screen = std::tmpfile();
        Answer a;
        {
            // The inner block ends the terminal before the stream and the descriptor it was given
            // are closed.
            CTerminal terminal(input, screen);
            a = Prompt(UnresolvedPolicy::Ask, payeeGuess, accountGuess, &terminal, screen);
        }
        std::fclose(screen);
        ::close(input);
        return a;
    }

    // Declared first and so destroyed last: the folder with the profile outlives the other
    // members.
    testsupport::TempDir dir;
    CQuickBooksLists lists;
    std::unique_ptr<CAssociationList> autoAccount, autoPayee, autoAssociation;
    CQifTransaction record{"Visa Card"};
    int prompts = 0;
    bool cancelledByPolicy = false;
};

TEST_F(BatchRunnerTest, FixedPoliciesAnswerThroughTheDialog) {
    struct Case {
        UnresolvedPolicy policy;
        const char* payeeGuess;
        const char* accountGuess;
        int result;
        const char* payee;
        const char* account;
    };
    // Guess needs both names to resolve, and "fuel" does so as Auto:Fuel. When either fails, the
    // transaction is ignored, which shows as IDOK with both names empty. Cancel leaves the guessed
    // names selected, so only the result tells it from an accepted answer.
    const Case cases[] = {
        {UnresolvedPolicy::Guess, "Texaco", "fuel", IDOK, "Texaco", "Auto:Fuel"},
        {UnresolvedPolicy::Guess, "Texaco", "", IDOK, "", ""},           // one guess only: ignored
        {UnresolvedPolicy::Guess, "Nobody Known", "fuel", IDOK, "", ""},
        {UnresolvedPolicy::Guess, "Texaco", "Sales Income", IDOK, "", ""},   // not an expense account
        {UnresolvedPolicy::Ignore, "Texaco", "fuel", IDOK, "", ""},
        {UnresolvedPolicy::Cancel, "Texaco", "fuel", IDCANCEL, "Texaco", "Auto:Fuel"},
    };
    for (const Case& c : cases) {
        Answer a = Prompt(c.policy, c.payeeGuess, c.accountGuess);
        SCOPED_TRACE(std::string(PolicyName(c.policy)) + " " + c.payeeGuess + "/" + c.accountGuess);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.payee, c.payee);
        EXPECT_EQ(a.account, c.account);
        EXPECT_EQ(prompts, 1);
        // The flag is set for the Cancel policy alone; a fixed policy counts its one prompt
        // whichever way it answers.
        EXPECT_EQ(cancelledByPolicy, c.policy == UnresolvedPolicy::Cancel);
        if (a.result == IDOK) {
            // Opened ticked by the run's options; nobody asked to remember.
            EXPECT_EQ(a.associatePayee, 0);
            EXPECT_EQ(a.associateAccount, 0);
        }
    }
}

TEST_F(BatchRunnerTest, AskWithoutATerminalCancels) {
    // No terminal is passed, so nobody can be asked. The cancellation counts as the policy's,
    // unlike a typed c or the end of input.
    Answer a = Prompt(UnresolvedPolicy::Ask, "Texaco", "fuel");
    EXPECT_EQ(a.result, IDCANCEL);
    EXPECT_TRUE(cancelledByPolicy);
}

TEST_F(BatchRunnerTest, OtherDialogsAreClosedUnanswered) {
    CBatchModalRunner runner(UnresolvedPolicy::Guess, nullptr, nullptr);
    DialogTemplate tpl;
    tpl.resourceId = 999;
    // The dialog has a default OK button, and still the runner must not press it: a dialog it does
    // not know gets IDCANCEL and is not counted as a prompt.
    tpl.controls.push_back(ControlTemplate{IDOK, ControlKind::PushButton, "OK", 0, 0, 10, 10, BS_DEFPUSHBUTTON});
    CDialog other(tpl);
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    EXPECT_EQ(runner.Prompts(), 0);
}

TEST_F(BatchRunnerTest, AskShowsTheTransactionAndAcceptsTheGuesses) {
    // The escape character in the memo would start a terminal control sequence. It has to appear
    // as "?", giving "pump?[2J 7".
    record.Memo = "pump\x1B[2J 7";
    // An empty line accepts what is chosen, here the two guesses. The prompt shows the guess as
    // "fuel", while the accepted account is the full name Auto:Fuel.
    Answer a = Ask("\n", "Texaco", "fuel");
    EXPECT_EQ(a.result, IDOK);
    EXPECT_EQ(a.payee, "Texaco");
    EXPECT_EQ(a.account, "Auto:Fuel");
    EXPECT_EQ(a.associatePayee, 0);
    for (const char* shown : {"Transaction 3 of 12", "Converted 2 transactions out of 12.", "TEXACO 0042 HOUSTON",
                              "-38.45", "01/08/2025", "Visa Card", "pump?[2J 7", "vendor \"Texaco\", account \"fuel\"",
                              "[ ] p  Always Associate Best Payee Guess With This Payee",
                              "[x] e  Show Expense Only", "Accepted: vendor Texaco, account Auto:Fuel.\n"})
        EXPECT_TRUE(Contains(a.screen, shown)) << shown << "\n" << a.screen;
    EXPECT_FALSE(Contains(a.screen, "\x1B")) << "a file must not reach the terminal's control sequences";
}

TEST_F(BatchRunnerTest, AskPicksByPartOfTheNameAndTicksTheRememberBoxes) {
    // The lines pick a vendor and an account by part of the name in any case, tick the payee box
    // with p and the account box with r, and accept. Both boxes had been unticked by the runner,
    // so the 1s below come from these answers.
    Answer a = Ask("v kim\na meals\np\nr\n\n", "", "");
    EXPECT_EQ(a.result, IDOK);
    EXPECT_EQ(a.payee, "Kim's Deli, Downtown");
    EXPECT_EQ(a.account, "Meals and Entertainment");
    EXPECT_EQ(a.associatePayee, 1);
    EXPECT_EQ(a.associateAccount, 1);
    EXPECT_TRUE(Contains(a.screen, "[x] p  Always Associate")) << a.screen;
}

TEST_F(BatchRunnerTest, AskOffersANumberedChoiceWhenSeveralMatch) {
    // The colon leaves out the parent account Auto, so two accounts match and the 2 answers the
    // question for a number.
    Answer a = Ask("a auto:\n2\nv shell\n\n", "", "");
    EXPECT_EQ(a.result, IDOK);
    EXPECT_EQ(a.account, "Auto:Repairs");
    EXPECT_EQ(a.payee, "Shell Oil");
    EXPECT_TRUE(Contains(a.screen, "  1  Auto:Fuel\n  2  Auto:Repairs\nNumber of the account")) << a.screen;
}

TEST_F(BatchRunnerTest, AskTakesAnExactNameWithoutANumber) {
    // "AUTO" is also part of Auto:Fuel and Auto:Repairs, but a name that matches as a whole,
    // whatever its case, wins without a question.
    Answer a = Ask("a AUTO\nv texaco\n\n", "", "");
    EXPECT_EQ(a.account, "Auto");
    EXPECT_EQ(a.payee, "Texaco");
    EXPECT_FALSE(Contains(a.screen, "Number of the")) << a.screen;
}

TEST_F(BatchRunnerTest, AskKeepsTheChoiceOnABadNumberAndAcceptsOnlyACompleteOne) {
    // The 9 is outside the list of two, the empty line tries to accept without a vendor, and i
    // ends the dialogue. The account guess is there so that a lost choice would be noticed.
    Answer a = Ask("a auto:\n9\n\ni\n", "", "fuel");
    const auto bad = a.screen.find("No such number; the choice stays as it was.\n");
    ASSERT_NE(bad, std::string::npos) << a.screen;
    // The search starts at the message about the bad number, because the choice was already shown
    // before it and an earlier display would prove nothing.
    const auto shown = a.screen.find("  Chosen account:", bad);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(a.screen.substr(shown, a.screen.find('\n', shown) - shown), "  Chosen account: Auto:Fuel");
    EXPECT_TRUE(Contains(a.screen.substr(shown), "Choose a vendor and an account first")) << a.screen;
    EXPECT_EQ(a.result, IDOK);   // the Ignore at the end
    EXPECT_EQ(a.account, "");
}

TEST_F(BatchRunnerTest, AskSwitchesTheExpenseFilter) {
    // The same search is typed twice: it finds nothing while only expense accounts are listed, and
    // finds the equity account once e has switched the filter off.
    Answer a = Ask("a opening\ne\na opening\nv first\n\n", "", "");
    EXPECT_TRUE(Contains(a.screen, "No account name contains \"opening\". Only expense accounts are listed; e lists "
                                   "them all."))
        << a.screen;
    EXPECT_EQ(a.result, IDOK);
    EXPECT_EQ(a.account, "Opening Balance Equity");
    EXPECT_EQ(a.payee, "First Harbor Bank");
    EXPECT_EQ(a.showExpenseOnly, 0);
}

// The vendor's last account is selected by the dialog itself when the
// vendor is picked: the dialogue goes through the dialog's own handlers.
TEST_F(BatchRunnerTest, AskPickingAVendorRunsTheDialogsOwnLogic) {
    // Added before the dialog opens. No account is guessed or typed below, so the account in the
    // answer can only come from this association.
    autoAssociation->Add("UPS", "Postage and Delivery", true);
    Answer a = Ask("v ups\n\n", "", "");
    EXPECT_EQ(a.result, IDOK);
    EXPECT_EQ(a.payee, "UPS");
    EXPECT_EQ(a.account, "Postage and Delivery");
}

TEST_F(BatchRunnerTest, AskIgnoreCancelAndTheEndOfInput) {
    struct Case {
        const char* typed;
        int result;
        const char* shown;
    };
    // An unknown answer or a request for help keeps the dialogue going. The third case has a
    // vendor and an account chosen but ends without the accepting empty line, so it cancels rather
    // than taking a choice nobody confirmed.
    const Case cases[] = {
        {"zap\ni\n", IDOK, "Unknown answer \"zap\"; type ? for help."},
        {"?\nc\n", IDCANCEL, "ignore this transaction"},
        {"v shell\n", IDCANCEL, "(end of input: cancelled)"},
        {"", IDCANCEL, "(end of input: cancelled)"},
    };
    for (const Case& c : cases) {
        Answer a = Ask(c.typed, "Texaco", "fuel");
        EXPECT_EQ(a.result, c.result) << c.typed;
        EXPECT_TRUE(Contains(a.screen, c.shown)) << c.typed << "\n" << a.screen;
        if (a.result == IDOK) {
            EXPECT_EQ(a.payee, "");   // Ignore
            EXPECT_EQ(a.account, "");
        }
        // Neither a typed c nor the end of input counts as a cancellation by policy.
        EXPECT_FALSE(cancelledByPolicy);
    }
}

}  // namespace
