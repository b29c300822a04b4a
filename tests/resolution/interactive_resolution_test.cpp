// Asking the user: what the prompt shows, the options it carries, what it
// learns, and Ignore and Cancel.
#include "engine/conversion_harness.h"

using harness::AsSelectDlg;
using harness::Choice;
using harness::Choose;
using harness::Harness;
using harness::PromptedRecord;
using harness::Record;

namespace {

// GetCurSel is negative while nothing is selected. That case gives an empty string here, so the
// expected tables can write "" for "no selection" instead of asking the list for a text at index
// -1.
CString Selected(const CListBox& list) { return list.GetCurSel() < 0 ? CString() : list.GetText(list.GetCurSel()); }

// One opened prompt, copied out as plain values because the dialog is gone by the time the test
// compares them. The box states start at -1, which is neither clear (0) nor ticked (1), so a state
// that was not filled in cannot pass for a real one.
struct Seen {
    CString payeeGuess, accountGuess, payeeSelected, accountSelected, payee, memo;
    int showExpenseOnly = -1, associatePayee = -1, associateAccount = -1;
    bool okEnabled = false;
};

// Notes what the dialog shows, then runs the given script.
CScriptedRunner::Script Observe(std::vector<Seen>& seen, CScriptedRunner::Script then) {
    // The vector is captured by reference and has to outlive the queued script; the follow-up
    // script is copied. Each run appends one entry, so the size of the vector also counts the
    // prompts observed.
    return [&seen, then](CDialog& d) {
        auto& dlg = AsSelectDlg(d);
        Seen s;
        s.payeeGuess = dlg.PayeeGuess;
        s.accountGuess = dlg.AccountGuess;
        s.payeeSelected = Selected(dlg.PayeeList);
        s.accountSelected = Selected(dlg.AccountList);
        s.payee = dlg.Payee;
        s.memo = dlg.Memo;
        s.showExpenseOnly = d.Item<CButton>(IDC_SN_SHOW_EXPENSE_ONLY).GetCheck();
        s.associatePayee = d.Item<CButton>(IDC_SN_ASSOCIATE_PAYEE).GetCheck();
        s.associateAccount = d.Item<CButton>(IDC_SN_ASSOCIATE_ACCOUNT).GetCheck();
        s.okEnabled = d.GetDlgItem(IDOK)->IsWindowEnabled();
        // Stored before the follow-up script acts, so the entry shows the state at opening even
        // when that script changes the boxes or closes the dialog.
        seen.push_back(s);
        then(d);
    };
}

CScriptedRunner::Script PressOk() {
    return [](CDialog& d) { d.UserClick(IDOK); };
}

// One record and the prompt it should raise. The lines leave out the amount, which the test
// appends, and the second line has to be the category when a vendor is expected, because the class
// check reads it from there.
struct PromptCase {
    const char* what;
    std::vector<std::string> lines;
    CScriptedRunner::Script answer;
    Seen expected;      // guesses, selections and OK as the dialog opens
    CString vendor;     // written; empty when nothing is written
    CString account;
};

TEST(InteractiveResolution, ThePromptOpensWithTheGuessesSelectedAndWritesTheAnswer) {
    // In the first case both guesses are list entries, so both are selected, OK is enabled and
    // pressing it is answer enough. In the second, "  corner hardware" resolves to the vendor but
    // "Something else" is no account: only the payee is selected and OK stays disabled until the
    // script picks "Repairs". In the third neither name is known; the guess loses its leading
    // blanks while the payee shown keeps them.
    const PromptCase cases[] = {
        {"both guessed", {"PTexaco 0042 Houston", "Lfuel", "MFill-up"}, PressOk(),
         {"TEXACO", "Auto:Fuel", "TEXACO", "Auto:Fuel", "Texaco 0042 Houston", "Fill-up", 1, 0, 0, true},
         "TEXACO", "Auto:Fuel"},
        {"the resolved vendor is the payee guess; its account is still asked",
         {"P  corner hardware", "LSomething else"}, Choose({"", "Repairs"}),
         {"Corner Hardware", "Something else", "Corner Hardware", "", "  corner hardware", "", 1, 0, 0, false},
         "Corner Hardware", "Repairs"},
        {"guesses reach the dialog trimmed", {"P   Stranger", "L  Odd \tcategory"}, harness::Ignore(),
         {"Stranger", "Odd \tcategory", "", "", "   Stranger", "", 1, 0, 0, false}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        std::vector<Seen> seen;
        h.runner.Queue(Observe(seen, c.answer));
        auto lines = c.lines;
        // The same amount goes into every case, so the table holds just the lines that influence
        // the prompt.
        lines.push_back("T-31.00");
        ASSERT_TRUE(h.Convert(Record(lines)));
        h.ExpectScriptsRan();
        // Stops here if the prompt did not open exactly once, since seen[0] is read next.
        ASSERT_EQ(seen.size(), 1u);
        const Seen& s = seen[0];
        const Seen& e = c.expected;
        EXPECT_EQ(s.payeeGuess, e.payeeGuess);
        EXPECT_EQ(s.accountGuess, e.accountGuess);
        EXPECT_EQ(s.payeeSelected, e.payeeSelected);
        EXPECT_EQ(s.accountSelected, e.accountSelected);
        EXPECT_EQ(s.payee, e.payee);
        EXPECT_EQ(s.memo, e.memo);
        EXPECT_EQ(s.okEnabled, e.okEnabled);
        EXPECT_EQ(s.showExpenseOnly, e.showExpenseOnly);
        EXPECT_EQ(s.associatePayee, e.associatePayee);
        EXPECT_EQ(s.associateAccount, e.associateAccount);
        auto body = h.Body();
        // A written transaction takes three body lines, an ignored one takes none. The assertion
        // also guards the indexing below.
        ASSERT_EQ(body.size(), c.vendor.empty() ? 0u : 3u);
        if (!c.vendor.empty()) {
            // The vendor sits in field 4 and the class in field 5 of the first line; the account
            // sits in field 3 of the second.
            EXPECT_EQ(harness::Fields(body[0]).at(4), c.vendor);
            EXPECT_EQ(harness::Fields(body[1]).at(3), c.account);
            // Dropping the leading letter turns "LSomething else" into "Something else". The class
            // is compared with this text and not with the chosen account "Repairs".
            EXPECT_EQ(harness::Fields(body[0]).at(5), c.lines[1].substr(1))
                << "the class keeps the QIF category";
        }
        EXPECT_EQ(h.autoPayee->GetCount(), 0) << "nothing learned with the boxes clear";
        EXPECT_EQ(h.autoAccount->GetCount(), 0);
    }
}

TEST(InteractiveResolution, OptionsCarryFromPromptToPromptWithinARunOnly) {
    Harness h;
    // Shared by all three scripts, so entry n holds what prompt n showed when it opened, which is
    // what the prompts before it left behind.
    std::vector<Seen> seen;
    // 1: clear the expense filter, tick the payee box, OK.
    h.runner.Queue(Observe(seen, Choose({"Shell Oil", "Checking", 1, -1, 0})));
    // 2: tick the account box, Ignore: Ignore keeps the boxes as OK does.
    h.runner.Queue(Observe(seen, [](CDialog& d) {
        d.UserSetCheck(IDC_SN_ASSOCIATE_ACCOUNT, 1);
        d.UserClick(IDC_SN_IGNORE);
    }));
    // 3: change everything, then Cancel: nothing is kept.
    h.runner.Queue(Observe(seen, [](CDialog& d) {
        d.UserSetCheck(IDC_SN_SHOW_EXPENSE_ONLY, 1);
        d.UserSetCheck(IDC_SN_ASSOCIATE_PAYEE, 0);
        d.UserSetCheck(IDC_SN_ASSOCIATE_ACCOUNT, 0);
        d.UserClick(IDCANCEL);
    }));
    // The third prompt is cancelled, so the whole conversion reports failure although two records
    // were already answered.
    EXPECT_FALSE(h.Convert(PromptedRecord("One") + PromptedRecord("Two") + PromptedRecord("Three")));
    h.ExpectScriptsRan();
    ASSERT_EQ(seen.size(), 3u);
    // Read as filter, payee box, account box, the prompts open with 1,0,0, then 0,1,0, then 0,1,1.
    // Each step shows the change made by the prompt before it.
    EXPECT_EQ(seen[0].showExpenseOnly, 1);
    EXPECT_EQ(seen[0].associatePayee, 0);
    EXPECT_EQ(seen[0].associateAccount, 0);
    EXPECT_EQ(seen[1].showExpenseOnly, 0);
    EXPECT_EQ(seen[1].associatePayee, 1);
    EXPECT_EQ(seen[1].associateAccount, 0);
    EXPECT_EQ(seen[2].showExpenseOnly, 0);
    EXPECT_EQ(seen[2].associatePayee, 1);
    EXPECT_EQ(seen[2].associateAccount, 1);
    // The run still holds 0,1,1, the state from before the third prompt, and not the 1,0,0 that
    // its script had set when it cancelled.
    EXPECT_FALSE(h.run->GetShowExpenseOnly());
    EXPECT_TRUE(h.run->GetAssociatePayee());
    EXPECT_TRUE(h.run->GetAssociateAccount());

    // The next Convert makes a new run object: it starts from the defaults.
    h.NewRun();
    // Emptied so that seen[0] below is the first prompt of the new run.
    seen.clear();
    h.runner.Queue(Observe(seen, harness::Ignore()));
    EXPECT_TRUE(h.Convert(PromptedRecord("Four")));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].showExpenseOnly, 1);
    EXPECT_EQ(seen[0].associatePayee, 0);
    EXPECT_EQ(seen[0].associateAccount, 0);
}

// One answered record and the pairs that should be learned from it, as key and value. An empty
// vector means that nothing may be learned for that list.
struct LearnCase {
    const char* what;
    std::vector<std::string> lines;
    Choice choice;
    std::vector<std::pair<CString, CString>> autoPayee;     // expected pairs
    std::vector<std::pair<CString, CString>> autoAccount;
};

TEST(InteractiveResolution, AssociationsAreLearnedOnlyWhenTickedAndTheNamesDiffer) {
    // Keys and values are expected in upper case. For the memo case "Fuel 77" loses its digits and
    // the blank before them, giving the key "FUEL". In the last case the account "Rent" equals the
    // category, so the ticked account box adds nothing, while the payee is stored with the quotes
    // that "Smith, John" needs for its comma.
    const LearnCase cases[] = {
        {"both ticked, both differ: keyed by the QIF texts, not the guesses",
         {"PTexaco 0042 Houston", "LGas"}, {"TEXACO", "Auto:Fuel", 1, 1},
         {{"TEXACO 0042 HOUSTON", "TEXACO"}}, {{"GAS", "AUTO:FUEL"}}},
        {"boxes clear", {"PTexaco 0042 Houston", "LGas"}, {"TEXACO", "Auto:Fuel", 0, 0}, {}, {}},
        {"only the payee box", {"PTexaco 0042 Houston", "LGas"}, {"TEXACO", "Auto:Fuel", 1, 0},
         {{"TEXACO 0042 HOUSTON", "TEXACO"}}, {}},
        {"the vendor equals the payee apart from case", {"Pshell oil", "LGas"}, {"Shell Oil", "Auto:Fuel", 1, 1},
         {}, {{"GAS", "AUTO:FUEL"}}},
        {"no category: the memo without digits is the key", {"PTexaco 0042 Houston", "MFuel 77"},
         {"TEXACO", "Auto:Fuel", 0, 1}, {}, {{"FUEL", "AUTO:FUEL"}}},
        {"a quoted vendor is remembered with its quotes", {"PJ Smith", "LRent"},
         {"Smith, John", "Rent", 1, 1}, {{"J SMITH", "\"SMITH, JOHN\""}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.runner.Queue(Choose(c.choice));
        auto lines = c.lines;
        lines.push_back("T-1.00");
        ASSERT_TRUE(h.Convert(Record(lines)));
        h.ExpectScriptsRan();
        // Collected in index order and compared as whole vectors, so an extra pair fails the test
        // as surely as a wrong one.
        std::vector<std::pair<CString, CString>> payees, accounts;
        for (int i = 0; i < h.autoPayee->GetCount(); ++i)
            payees.emplace_back(h.autoPayee->GetKey(i), h.autoPayee->GetValue(i));
        for (int i = 0; i < h.autoAccount->GetCount(); ++i)
            accounts.emplace_back(h.autoAccount->GetKey(i), h.autoAccount->GetValue(i));
        EXPECT_EQ(payees, c.autoPayee);
        EXPECT_EQ(accounts, c.autoAccount);
        // The record is written in every case; learning does not decide that.
        EXPECT_EQ(h.run->GetWrittenCount(), 1);
    }
}

TEST(InteractiveResolution, ALearnedPayeeResolvesLaterRecordsOfTheSameRun) {
    Harness h;
    // Ticks the payee box only. The category "Auto:Fuel" is an account already, so the payee is
    // what this prompt has to teach.
    h.runner.Queue(Choose({"Shell Oil", "Auto:Fuel", 1, 0}));
    // Answers the third record. The empty vendor leaves the selection that the learned payee made,
    // and only the account is picked.
    h.runner.Queue(Choose({"", "Rent"}));
    // The three payees differ in case and leading blanks but meet the same learned key, which the
    // first record adds before the second is resolved.
    ASSERT_TRUE(h.Convert(Record({"PGas Station 12", "LAuto:Fuel", "T-1.00"}) +
                          Record({"P  GAS STATION 12", "LAuto:Fuel", "T-2.00"}) +
                          Record({"Pgas station 12", "LSomething", "T-3.00"})));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.runner.opened.size(), 2u) << "the second record needs no prompt; the third lacks its account";
    auto body = h.Body();
    ASSERT_EQ(body.size(), 9u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(harness::Fields(body[3 * i]).at(4), "Shell Oil");
    EXPECT_EQ(harness::Fields(body[7]).at(3), "Rent");
}

TEST(InteractiveResolution, IgnoreSkipsTheRecordAndLearnsNothingWhateverTheBoxesSay) {
    Harness h;
    h.runner.Queue([](CDialog& d) {
        auto& dlg = AsSelectDlg(d);
        // Valid picks and ticked boxes make this an answer that OK would have learned from, so the
        // empty lists below are the doing of Ignore.
        d.UserSelect(IDC_SN_PAYEE_LIST, harness::IndexOfItem(dlg.PayeeList, "TEXACO"));
        d.UserSelect(IDC_SN_ACCOUNT_LIST, harness::IndexOfItem(dlg.AccountList, "Rent"));
        d.UserSetCheck(IDC_SN_ASSOCIATE_PAYEE, 1);
        d.UserSetCheck(IDC_SN_ASSOCIATE_ACCOUNT, 1);
        d.UserClick(IDC_SN_IGNORE);
    });
    // An ignored record does not fail the conversion. The good record after it shows that the run
    // goes on.
    ASSERT_TRUE(h.Convert(PromptedRecord("Stranger", "Odd") + harness::GoodRecord(1)));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.run->GetIgnoredCount(), 1);
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    EXPECT_EQ(h.run->GetReadCount(), 2);
    EXPECT_EQ(h.autoPayee->GetCount(), 0);
    EXPECT_EQ(h.autoAccount->GetCount(), 0);
    // The single entry belongs to the good record; the ignored "Stranger" left none.
    ASSERT_EQ(h.autoAssociation->GetCount(), 1);
    EXPECT_EQ(h.autoAssociation->GetKey(0), "CORNER HARDWARE");
    EXPECT_TRUE(h.run->GetAssociatePayee()) << "Ignore keeps the boxes";
    EXPECT_EQ(h.Body().size(), 3u);
}

TEST(InteractiveResolution, CancelButtonEscapeAndTheCloseBoxAllCancel) {
    const std::pair<const char*, CScriptedRunner::Script> ways[] = {
        {"Cancel button", harness::Cancel()},
        {"Escape or close box", [](CDialog& d) { d.UserEscape(); }},
    };
    for (const auto& [what, script] : ways) {
        SCOPED_TRACE(what);
        Harness h;
        // Selections and a tick are made before the closing action, so each way out has something
        // to discard.
        h.runner.Queue([script](CDialog& d) {
            auto& dlg = AsSelectDlg(d);
            d.UserSelect(IDC_SN_PAYEE_LIST, harness::IndexOfItem(dlg.PayeeList, "TEXACO"));
            d.UserSelect(IDC_SN_ACCOUNT_LIST, harness::IndexOfItem(dlg.AccountList, "Rent"));
            d.UserSetCheck(IDC_SN_ASSOCIATE_PAYEE, 1);
            script(d);
        });
        // The prompt stands between two good records. The first is counted as written before the
        // cancel, the second is not reached, hence a count of 1 and a single association.
        EXPECT_FALSE(h.Convert(harness::GoodRecord(1) + PromptedRecord("Stranger", "Odd") + harness::GoodRecord(2)));
        h.ExpectScriptsRan();
        EXPECT_EQ(h.run->GetReason(), "you cancelled the process.  No output file was written.");
        EXPECT_EQ(h.run->GetWrittenCount(), 1);
        EXPECT_EQ(h.run->GetIgnoredCount(), 0);
        // Unlike Ignore, a cancel drops the tick made in the prompt.
        EXPECT_FALSE(h.run->GetAssociatePayee());
        EXPECT_EQ(h.autoPayee->GetCount(), 0);
        EXPECT_EQ(h.autoAssociation->GetCount(), 1);
    }
}

TEST(InteractiveResolution, PromptForNamesLeavesTheNamesAloneOnCancelAndEmptiesThemOnIgnore) {
    Harness h;
    // The prompt is called directly here and not through Convert, so the run is begun by hand.
    h.run->BeginRun();
    CQifTransaction record("Visa Card");
    record.Payee = "Stranger";
    // A marker text, so that names left alone can be told from names that were emptied.
    CString payee = "before", account = "before";
    h.runner.Queue(harness::Cancel());
    EXPECT_FALSE(h.run->PromptForNames(record, "Stranger", "", payee, account));
    EXPECT_EQ(payee, "before");
    EXPECT_EQ(account, "before");
    h.runner.Queue(harness::Ignore());
    // Ignore returns true as OK does. The caller recognises an ignored record by the empty names,
    // and false means cancel alone.
    EXPECT_TRUE(h.run->PromptForNames(record, "Stranger", "", payee, account));
    EXPECT_EQ(payee, "");
    EXPECT_EQ(account, "");
    h.runner.Queue(Choose({"Smith, John", "Office Supplies"}));
    EXPECT_TRUE(h.run->PromptForNames(record, "Stranger", "", payee, account));
    EXPECT_EQ(payee, "\"Smith, John\"") << "the name as the export file spells it";
    EXPECT_EQ(account, "Office Supplies");
    h.ExpectScriptsRan();
}

TEST(InteractiveResolution, APickThatTheListsNoLongerHoldIgnoresTheRecord) {
    Harness h;
    h.runner.Queue([&h](CDialog& d) {
        auto& dlg = AsSelectDlg(d);
        d.UserSelect(IDC_SN_PAYEE_LIST, harness::IndexOfItem(dlg.PayeeList, "TEXACO"));
        d.UserSelect(IDC_SN_ACCOUNT_LIST, harness::IndexOfItem(dlg.AccountList, "Rent"));
        // The export file changes under the open prompt and is reloaded.
        testsupport::WriteFile(h.exportPath(), "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tOther\n");
        // The new file still has "Rent" but "Other" is its only vendor, so just the payee pick
        // goes stale. The reload happens before OK, which therefore looks up the picked vendor in
        // lists that have lost it.
        h.lists.Load();
        d.UserClick(IDOK);
    });
    ASSERT_TRUE(h.Convert(PromptedRecord("Stranger", "Odd")));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.run->GetIgnoredCount(), 1);
    EXPECT_EQ(h.run->GetWrittenCount(), 0);
    EXPECT_EQ(h.Body().size(), 0u) << "no transaction with an empty vendor";
}

}  // namespace
