// Payee and account resolution without asking, and the best guesses.
#include "engine/conversion_harness.h"

using harness::Harness;

namespace {

struct Pair {
    const char* key;
    const char* value;
};

// One row of the table: the record's texts, the contents of the three lists, then the expected
// results. Rows are filled by position and nearly all fields are plain strings, so a swapped pair
// of fields would still compile.
struct ResolutionCase {
    const char* what;
    const char* payee;
    const char* category;
    const char* memo;
    std::vector<Pair> autoPayee;
    std::vector<Pair> autoAccount;
    std::vector<Pair> autoAssociation;
    // The text a lookup went by is reported even when nothing was found. The matching vendor or
    // account is then empty.
    const char* payeeText;
    const char* vendor;
    const char* accountText;
    const char* account;
    // Guesses are what could be offered when a lookup fails. They equal the vendor or account when
    // it succeeded.
    const char* payeeGuess;
    const char* accountGuess;
};

TEST(AutomaticResolution, ExactMatchThenAssociationThenGuesses) {
    // An account guess is the resolved account if there is one, else a match guessed from a text
    // that isn't empty, else the last account of a resolved vendor, else the text itself. With
    // Shell Oil, "fuel" gives Auto:Fuel although RENT is remembered, while "Gasoline" matches
    // nothing and falls to the remembered AUTO:FUEL. Removing digits leaves the blanks around
    // them: "Shop 12 supplies" becomes "Shop  supplies" with two, and the remembered key must have
    // both.
    const ResolutionCase cases[] = {
        {"exact vendor and account, whatever the case; associations not consulted", "shell oil", "auto:fuel ", "",
         {{"shell oil", "TEXACO"}}, {{"auto:fuel", "RENT"}}, {},
         "shell oil", "Shell Oil", "auto:fuel ", "Auto:Fuel", "Shell Oil", "Auto:Fuel"},
        {"remembered vendor mapped back to its stored form", "SHELL OIL #3341", "Rent", "",
         {{"SHELL OIL #3341", "SHELL OIL"}}, {}, {},
         "SHELL OIL #3341", "Shell Oil", "Rent", "Rent", "Shell Oil", "Rent"},
        {"remembered vendor no longer listed", "Old Garage", "Repairs", "",
         {{"Old Garage", "OLD GARAGE INC"}}, {}, {},
         "Old Garage", "", "Repairs", "Repairs", "Old Garage", "Repairs"},
        {"quoted vendor found without its quotes", "smith, john", "Rent", "", {}, {}, {},
         "smith, john", "\"Smith, John\"", "Rent", "Rent", "\"Smith, John\"", "Rent"},
        {"no category: the memo without its digits", "Corner Hardware", "", "Rent 2024", {}, {}, {},
         "Corner Hardware", "Corner Hardware", "Rent ", "Rent", "Corner Hardware", "Rent"},
        {"a category wins over the memo", "Corner Hardware", "Repairs", "Rent 2024", {}, {}, {},
         "Corner Hardware", "Corner Hardware", "Repairs", "Repairs", "Corner Hardware", "Repairs"},
        {"remembered account", "Corner Hardware", "Home Repairs", "", {}, {{"home repairs", "REPAIRS"}}, {},
         "Corner Hardware", "Corner Hardware", "Home Repairs", "Repairs", "Corner Hardware", "Repairs"},
        {"remembered account by the memo text", "Corner Hardware", "", "Shop 12 supplies", {},
         {{"Shop  supplies", "OFFICE SUPPLIES"}}, {},
         "Corner Hardware", "Corner Hardware", "Shop  supplies", "Office Supplies", "Corner Hardware",
         "Office Supplies"},
        {"nothing to go by: the account guess is the vendor's last account", "Corner Hardware", "", "", {}, {},
         {{"Corner Hardware", "REPAIRS"}},
         "Corner Hardware", "Corner Hardware", "", "", "Corner Hardware", "REPAIRS"},
        {"nothing to go by and no vendor", "Nobody", "", "", {}, {}, {{"Nobody", "RENT"}},
         "Nobody", "", "", "", "Nobody", ""},
        {"vendor found, account guessed from its text", "Shell Oil", "fuel", "", {}, {},
         {{"Shell Oil", "RENT"}},
         "Shell Oil", "Shell Oil", "fuel", "", "Shell Oil", "Auto:Fuel"},
        {"vendor found, no account guess: the vendor's last account, in upper case", "Shell Oil", "Gasoline", "", {},
         {}, {{"Shell Oil", "AUTO:FUEL"}},
         "Shell Oil", "Shell Oil", "Gasoline", "", "Shell Oil", "AUTO:FUEL"},
        {"vendor guessed from the payee, account found", "Texaco 0042 Houston", "Auto:Fuel", "", {}, {}, {},
         "Texaco 0042 Houston", "", "Auto:Fuel", "Auto:Fuel", "TEXACO", "Auto:Fuel"},
        {"nothing found anywhere: the texts themselves", "  Mystery Shop", "Mystery Cat", "", {}, {}, {},
         "  Mystery Shop", "", "Mystery Cat", "", "  Mystery Shop", "Mystery Cat"},
        {"the association of a guessed vendor is not used", "Texaco 0042 Houston", "Gasoline", "", {}, {},
         {{"TEXACO", "AUTO:FUEL"}},
         "Texaco 0042 Houston", "", "Gasoline", "", "TEXACO", "Gasoline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new one for each row, so associations added for one case can't decide another.
        Harness h;
        for (const auto& p : c.autoPayee) h.autoPayee->Add(p.key, p.value, false);
        for (const auto& p : c.autoAccount) h.autoAccount->Add(p.key, p.value, false);
        // Equal names are allowed only for this list, where a vendor is paired with an account and
        // the two may share a name. In the other two such a pair would remember nothing.
        for (const auto& p : c.autoAssociation) h.autoAssociation->Add(p.key, p.value, true);
        CQifTransaction record("Visa Card");
        record.Payee = c.payee;
        record.Category = c.category;
        record.Memo = c.memo;

        // The old contents show that both calls assign their output in every case, also when the
        // text is empty as in the rows without category and memo.
        CString payeeText = "stale";
        CString accountText = "stale";
        const CString vendor = h.run->ResolvePayee(record, payeeText);
        const CString account = h.run->ResolveAccount(record, accountText);
        EXPECT_EQ(payeeText, c.payeeText);
        EXPECT_EQ(vendor, c.vendor);
        EXPECT_EQ(accountText, c.accountText);
        EXPECT_EQ(account, c.account);
        // The guesses build on the results of the two lookups, so those have to run first.
        EXPECT_EQ(h.run->BestPayeeGuess(record, payeeText, vendor), c.payeeGuess);
        // Takes the resolved vendor, not the guessed one. For "Texaco 0042 Houston" it is empty,
        // so the account remembered for TEXACO is not used although TEXACO is the payee guess.
        EXPECT_EQ(h.run->BestAccountGuess(record, accountText, account, vendor), c.accountGuess);
    }
}

// Resolving and guessing only read. Remembering an answer must stay a separate step, or an
// unconfirmed guess would count as an association for later records.
TEST(AutomaticResolution, ChangesNeitherTheRecordNorTheLists) {
    Harness h;
    h.autoPayee->Add("Texaco 0042", "TEXACO", false);
    CQifTransaction record("Visa Card");
    record.Payee = "Texaco 0042";
    // With no category the memo stands in, without its digits. That has to happen on a copy: the
    // memo must keep its 77 and the category must stay empty.
    record.Memo = "Fuel 77";
    CString payeeText, accountText;
    const CString vendor = h.run->ResolvePayee(record, payeeText);
    const CString account = h.run->ResolveAccount(record, accountText);
    h.run->BestPayeeGuess(record, payeeText, vendor);
    h.run->BestAccountGuess(record, accountText, account, vendor);
    EXPECT_EQ(record.Payee, "Texaco 0042");
    EXPECT_EQ(record.Memo, "Fuel 77");
    EXPECT_EQ(record.Category, "");
    EXPECT_EQ(h.autoPayee->GetCount(), 1);
    EXPECT_EQ(h.autoAccount->GetCount(), 0);
    EXPECT_EQ(h.autoAssociation->GetCount(), 0);
}

TEST(AutomaticResolution, ARecordResolvedThroughAssociationsIsWrittenWithoutAPrompt) {
    Harness h;
    // Stored in upper case, while the output below has "Shell Oil". The remembered name is thus
    // mapped back to the listed spelling before it is written.
    h.autoPayee->Add("SHELL OIL #3341", "SHELL OIL", false);
    h.autoAccount->Add("Gas", "AUTO:FUEL", false);
    ASSERT_TRUE(h.Convert(harness::Record({"PShell Oil #3341", "LGas", "T-30.00"})));
    // No dialog was opened, so both names were settled by the associations alone.
    EXPECT_TRUE(h.runner.opened.empty());
    auto body = h.Body();
    // The fields are read from fixed rows below, so the number of rows has to be right first.
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(harness::Fields(body[1]).at(3), "Auto:Fuel");
    EXPECT_EQ(harness::Fields(body[1]).at(4), "Shell Oil");
    // The first row keeps the record's own category text. Only the row after it carries the
    // account that was found for it.
    EXPECT_EQ(harness::Fields(body[0]).at(5), "Gas");
}

}  // namespace
