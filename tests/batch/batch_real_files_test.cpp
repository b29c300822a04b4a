// Real credit-card exports from other programs, converted by the built
// program against a small list export of our own.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch_support.h"
#include "sample_expectations.h"

namespace {

using namespace batchtest;

std::vector<std::string> Args(const std::string& input, const std::string& out, const std::string& policy) {
    return {"--export", Fixture("card-lists.iif"), "--input", input, "--output", out,
            "--account", "visa", "--unresolved", policy};
}

// jgnash: six records, right-aligned amounts, empty address lines, no
// categories, and no line end after the last "^". Every record needs an
// account; guess finds one only for the vendors the profile remembers an
// account for.
TEST(BatchRealFiles, JgnashCardWithEveryPolicy) {
    REAL_FIXTURE_OR_SKIP(qif, "jgnash_bank1-ccard.qif");
    const Txn eat{"03/03/11", "Visa", "Eat A Lot", "", "-51.50", "3", "", "", "", "", "Meals", "51.50"};
    const Txn snack1{"03/15/11", "Visa", "Snack Bar", "", "-1.99", "5", "", "", "", "", "Meals", "1.99"};
    const Txn snack2{"03/15/11", "Visa", "Snack Bar", "", "2.00", "", "", "", "", "", "Meals", "-2.00"};
    struct Case {
        const char* policy;
        int exitCode;
        std::vector<Txn> written;   // empty with exit 1: no output at all
        std::string err;
    };
    const Case cases[] = {
        {"guess", 0, {eat, snack1, snack2}, IgnoredText(3)},
        {"ignore", 0, {}, IgnoredText(6)},
        {"cancel", 1, {}, kCancelledText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        Workspace ws;
        const std::string out = ws.File("out.iif"), profile = ws.File("profile.INI");
        std::filesystem::copy_file(Fixture("card-profile.INI"), profile);
        auto args = Args(qif, out, c.policy);
        args.insert(args.end(), {"--profile", profile});
        Outcome o = ws.Run(args);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_TRUE(o.err.rfind(c.err, 0) == 0) << o.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(o.out, SuccessText(6, static_cast<int>(c.written.size())));
            EXPECT_EQ(testsupport::ReadFile(out), Iif(c.written));
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        // Re-adding a remembered pair keeps it; nothing else was learned.
        EXPECT_EQ(ProfileEntries(profile),
                  (std::vector<std::string>{"AutoAssocation0=EAT A LOT|MEALS", "AutoAssocation1=SNACK BAR|MEALS",
                                            "AutoAssocation2="}));
        EXPECT_TRUE(ws.TempLeftovers().empty());
    }
}

// moneyguru: an "!Account" block before the card section, and a record
// with no payee whose memo is its only hint. Answered at the terminal
// dialogue: all accounts listed, an equity account and a vendor chosen,
// the account remembered for the memo text.
TEST(BatchRealFiles, MoneyguruCardAnsweredOnTheTerminal) {
    REAL_FIXTURE_OR_SKIP(qif, "moneyguru_credit-card.qif");
    Workspace ws;
    const std::string out = ws.File("out.iif");
    Outcome o = ws.Run(Args(qif, out, "ask"), "a opening\ne\na opening\nv card\nr\n\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, SuccessText(2, 1));
    EXPECT_EQ(CountOf(o.err, "needs a vendor and an account."), 1u);
    EXPECT_TRUE(Contains(o.err, "Transaction 2 of 2 needs a vendor and an account.")) << o.err;
    EXPECT_TRUE(Contains(o.err, "  Memo:" + std::string(11, ' ') + "Starting Balance\n")) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out),
              Iif({{"22/01/07", "Visa", "Card Services", "", "42.32", "", "Starting Balance", "*", "", "",
                    "Opening Balance Equity", "-42.32"}}));
    EXPECT_EQ(ProfileEntries(ws.DefaultProfile()),
              (std::vector<std::string>{"AutoAssocation0=CARD SERVICES|OPENING BALANCE EQUITY", "AutoAssocation1=",
                                        "AutoAccount0=STARTING BALANCE|OPENING BALANCE EQUITY",
                                        "AutoAccount1="}));
}

}  // namespace
