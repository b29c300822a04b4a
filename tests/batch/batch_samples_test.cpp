// The built program on the bundled samples, once for every way of answering
// the transactions that need a choice: output bytes, messages, exit status
// and the profile afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch_support.h"
#include "sample_expectations.h"

namespace {

using namespace batchtest;

// Runs the built converter on the bundled lists and QIF file, then checks the output file, both
// output streams, the exit code and the saved profile. Args builds the usual command line,
// Workspace runs it with its own configuration and temporary folders, and ProfileEntries reads
// back what the run stored. GoogleTest makes a new fixture for each test, so no output or profile
// carries over from one test to the next. Args has to come before the run, because it also puts
// the sample profile in place.
class SamplesTest : public ::testing::Test {
protected:
    std::vector<std::string> Args(const std::string& policy, bool sampleProfile) {
        // The account has stray blanks and mixed case on purpose: runs built here also show that "
        // visa CARD " finds the same card as "Visa Card".
        std::vector<std::string> args = {"--export", Sample("sample-lists.iif"), "--input", Sample("sample.qif"),
                                         "--output", out, "--account", "  visa CARD "};
        if (!policy.empty()) args.insert(args.end(), {"--unresolved", policy});
        if (sampleProfile) {
            // The run rewrites its profile, so it gets a copy and the bundled sample stays as it
            // is. copy_file throws when the target exists, so ask for the sample profile only once
            // per workspace.
            std::filesystem::copy_file(Sample("sample-profile.INI"), profile);
            args.insert(args.end(), {"--profile", profile});
        }
        return args;
    }
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    void ExpectNoLeftovers() { EXPECT_TRUE(ws.TempLeftovers().empty()) << ws.TempLeftovers().front(); }

    // Must stay declared before out and profile: members are initialized in order of declaration,
    // and both call ws.File.
    Workspace ws;
    std::string out = ws.File("out.iif");
    std::string profile = ws.File("sample-profile.INI");
};

TEST_F(SamplesTest, GuessWritesThePreselectedGuessesAndLeavesOutTheRest) {
    Outcome o = ws.Run(Args("guess", true));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleGuessed));
    // 12 read and 10 written leave the 2 that the next line expects as ignored.
    EXPECT_EQ(o.out, SuccessText(12, 10));
    EXPECT_EQ(o.err, IgnoredText(2));   // and no progress line: stderr is no terminal
    ExpectNoLeftovers();
    // The given profile, not the default one, learned the vendors' accounts
    // in the order of writing; the second UPS moved its pair to the end.
    EXPECT_FALSE(std::filesystem::exists(ws.DefaultProfile()));
    // Entries are compared in file order, and each list ends with an entry that has no value: nine
    // pairs take the numbers 0 to 8, and number 9 closes the list.
    EXPECT_EQ(ProfileEntries(profile),
              (std::vector<std::string>{"AutoPayee0=SHELL OIL #3341|SHELL OIL", "AutoPayee1=",
                                        "AutoAccount0=GAS|AUTO:FUEL", "AutoAccount1=",
                                        "AutoAssocation0=STAPLES|OFFICE SUPPLIES", "AutoAssocation1=SHELL OIL|AUTO:FUEL",
                                        "AutoAssocation2=TEXACO|AUTO:FUEL",
                                        "AutoAssocation3=\"SMITH, JOHN\"|PROFESSIONAL FEES",
                                        "AutoAssocation4=\"KIM'S DELI, DOWNTOWN\"|MEALS AND ENTERTAINMENT",
                                        "AutoAssocation5=VERIZON WIRELESS|TELEPHONE",
                                        "AutoAssocation6=UPS|POSTAGE AND DELIVERY", "AutoAssocation7=DELTA AIR LINES|TRAVEL",
                                        "AutoAssocation8=FIRST HARBOR BANK|BANK SERVICE CHARGES", "AutoAssocation9="}));
}

TEST_F(SamplesTest, IgnoreWritesWhatIsFoundAndUsesTheWindowsProfile) {
    Outcome o = ws.Run(Args("ignore", false));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleExact));
    EXPECT_EQ(o.out, SuccessText(12, 6));
    EXPECT_EQ(o.err, IgnoredText(6));
    ExpectNoLeftovers();
    // The window's profile: the lists that changed only, no histories.
    EXPECT_EQ(ProfileEntries(ws.DefaultProfile()),
              (std::vector<std::string>{"AutoAssocation0=STAPLES|OFFICE SUPPLIES",
                                        "AutoAssocation1=\"SMITH, JOHN\"|PROFESSIONAL FEES",
                                        "AutoAssocation2=UPS|POSTAGE AND DELIVERY",
                                        "AutoAssocation3=VERIZON WIRELESS|TELEPHONE",
                                        "AutoAssocation4=DELTA AIR LINES|TRAVEL",
                                        "AutoAssocation5=FIRST HARBOR BANK|BANK SERVICE CHARGES", "AutoAssocation6="}));
}

TEST_F(SamplesTest, CancelStopsAtTheFirstPromptAndWritesNothing) {
    for (const char* policy : {"cancel", ""}) {   // no choice and no terminal: cancel
        // Each round needs its own workspace, since a profile saved by the first run would change
        // what the second starts from.
        Workspace fresh;
        std::string output = fresh.File("out.iif");
        std::vector<std::string> args = {"--export", Sample("sample-lists.iif"), "--input", Sample("sample.qif"),
                                         "--output", output, "--account", "Visa Card"};
        // Tests the first character: for "" the option is left out altogether, not passed with an
        // empty value.
        if (*policy) args.insert(args.end(), {"--unresolved", policy});
        Outcome o = fresh.Run(args);
        SCOPED_TRACE(policy);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, std::string(kCancelledText) +
                             "veltrane-convert: a transaction needs a choice of vendor or account; convert on a "
                             "terminal, or give --unresolved ask, guess or ignore.\n");
        EXPECT_TRUE(fresh.TempLeftovers().empty());
        // As when the window closes: what the run learned before it stopped is kept.
        EXPECT_EQ(ProfileEntries(fresh.DefaultProfile()),
                  (std::vector<std::string>{"AutoAssocation0=STAPLES|OFFICE SUPPLIES", "AutoAssocation1="}));
    }
}

TEST_F(SamplesTest, AskTakesTheAnswersFromStandardInput) {
    // The prompts share this one stream. Each reads up to a blank line, which accepts, or an "i",
    // which ignores, so a line too many or too few shifts every later answer. At Corner Bakery,
    // "2" picks the second entry that "auto:" lists, which gives Auto:Repairs below.
    const std::string answers =
        "a fuel\np\nr\n\n"        // SHELL OIL #3341 / Gas: remember both
        "\n"                      // TEXACO: the guesses, remembered nowhere
        "i\n"                     // WALLY-WORLD
        "\n"                      // Kim's Deli
        "\n"                      // UPS / Shipping: the account UPS had
        "v corner\na auto:\n2\n\n";   // Corner Bakery
    Outcome o = ws.Run(Args("ask", false), answers);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // Starts from the sample's transaction 11 and replaces only the two fields that were chosen by
    // hand.
    Txn corner = SampleTxn(11);
    corner.vendor = "Corner Hardware";
    corner.account = "Auto:Repairs";
    std::vector<Txn> expected;
    // Number 6 is missing because the "i" answer ignored it; 11 and 12 follow separately to keep
    // the input order. That makes the 11 written transactions counted below.
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 10}) expected.push_back(SampleTxn(n));
    expected.push_back(corner);
    expected.push_back(SampleTxn(12));
    EXPECT_EQ(testsupport::ReadFile(out), Iif(expected));
    EXPECT_EQ(o.out, SuccessText(12, 11));
    EXPECT_EQ(CountOf(o.err, "needs a vendor and an account."), 6u) << o.err;
    // A search, not a comparison of the whole text, because the prompts went to the same stream.
    EXPECT_TRUE(Contains(o.err, IgnoredText(1)));
    // The boxes ticked at the first prompt open unticked at the next one.
    auto second = o.err.find("Transaction 3 of 12");
    // Has to stop the test here: substr throws when it is given npos as its start.
    ASSERT_NE(second, std::string::npos);
    EXPECT_TRUE(Contains(o.err.substr(second), "[ ] p  Always Associate Best Payee Guess With This Payee"));
    // The run created this profile itself, and the associations come first; in the guess test,
    // which starts from the sample profile, the payee and account lists precede them.
    EXPECT_EQ(ProfileEntries(ws.DefaultProfile()),
              (std::vector<std::string>{"AutoAssocation0=STAPLES|OFFICE SUPPLIES", "AutoAssocation1=SHELL OIL|AUTO:FUEL",
                                        "AutoAssocation2=TEXACO|AUTO:FUEL",
                                        "AutoAssocation3=\"SMITH, JOHN\"|PROFESSIONAL FEES",
                                        "AutoAssocation4=\"KIM'S DELI, DOWNTOWN\"|MEALS AND ENTERTAINMENT",
                                        "AutoAssocation5=VERIZON WIRELESS|TELEPHONE",
                                        "AutoAssocation6=UPS|POSTAGE AND DELIVERY", "AutoAssocation7=DELTA AIR LINES|TRAVEL",
                                        "AutoAssocation8=CORNER HARDWARE|AUTO:REPAIRS",
                                        "AutoAssocation9=FIRST HARBOR BANK|BANK SERVICE CHARGES", "AutoAssocation10=",
                                        "AutoPayee0=SHELL OIL #3341|SHELL OIL", "AutoPayee1=",
                                        "AutoAccount0=GAS|AUTO:FUEL", "AutoAccount1="}));
}

TEST_F(SamplesTest, AskEndOfInputCancelsAndKeepsTheOldOutput) {
    testsupport::WriteFile(out, "last month's file\r\n");
    std::vector<std::string> args = Args("ask", true);
    // Without this option and without a terminal the overwrite question is answered with no, and
    // the run would end before it reached a prompt.
    args.push_back("--overwrite");
    Outcome o = ws.Run(args, "\ni\n");   // two prompts answered, then the input ends
    EXPECT_EQ(o.exitCode, 1);
    // The first prompt was accepted, yet the old bytes are still there: converted transactions do
    // not reach the output file of a run that is cancelled.
    EXPECT_EQ(testsupport::ReadFile(out), "last month's file\r\n");
    EXPECT_TRUE(Contains(o.err, "(end of input: cancelled)")) << o.err;
    EXPECT_TRUE(Contains(o.err, kCancelledText)) << o.err;
    EXPECT_EQ(o.out, "");
    ExpectNoLeftovers();
}

}  // namespace
