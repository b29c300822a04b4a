// The batch converter's parts in this process: the command line, how file
// text is shown on a terminal, the message service, the account check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "app/batch/batch_app.h"
#include "app/batch/batch_messages.h"
#include "app/batch/batch_options.h"
#include "app/batch/terminal.h"
#include "batch_support.h"
#include "lists/quickbooks_lists.h"
#include "platform/stringtable.h"
#include "ui/resources.h"

namespace {

using batchtest::Contains;

// Calls the converter's parts directly in the test process, without starting the program. The
// parser tests pass argument lists, for which FullArgs supplies the four required options, and
// read back the outcome, the options and the error text. The message tests create a
// CBatchMessageService and then call AfxMessageBox as program code would; the call does not name
// the service, so the object has to be alive at that moment. The account tests write a small
// export file, load it into CQuickBooksLists and look up a card by name.
std::vector<std::string> FullArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--export", "e.iif", "--input", "in.qif", "--output", "out.iif",
                                     "--account", "Visa Card"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(BatchArguments, ReadsEveryOptionInBothSpellings) {
    BatchOptions o;
    std::string error;
    // --input, --output and --unresolved are joined to their values by "=", while --export,
    // --account and --profile take theirs from the next argument. ASSERT stops the test on a
    // failed parse, since the fields would then mean little.
    ASSERT_EQ(ParseBatchArguments({"--input=in.qif", "--export", "e.iif", "--output=o.iif", "--account",
                                   "visa card", "--unresolved=guess", "--overwrite", "--profile", "p.INI"},
                                  o, error),
              ParseOutcome::Run)
        << error;
    EXPECT_EQ(o.exportFile, "e.iif");
    EXPECT_EQ(o.inputFile, "in.qif");
    EXPECT_EQ(o.outputFile, "o.iif");
    EXPECT_EQ(o.account, "visa card");
    EXPECT_TRUE(o.policyGiven);
    EXPECT_EQ(o.policy, UnresolvedPolicy::Guess);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.profileGiven);
    EXPECT_EQ(o.profile, "p.INI");
}

TEST(BatchArguments, LeavesDefaultsWhenOptionalOnesAreAbsent) {
    BatchOptions o;
    std::string error;
    ASSERT_EQ(ParseBatchArguments(FullArgs(), o, error), ParseOutcome::Run);
    EXPECT_FALSE(o.policyGiven);
    EXPECT_FALSE(o.overwrite);
    EXPECT_FALSE(o.profileGiven);
}

TEST(BatchArguments, EachPolicyName) {
    const std::pair<const char*, UnresolvedPolicy> cases[] = {
        {"ask", UnresolvedPolicy::Ask}, {"guess", UnresolvedPolicy::Guess},
        {"ignore", UnresolvedPolicy::Ignore}, {"cancel", UnresolvedPolicy::Cancel}};
    for (const auto& [name, policy] : cases) {
        // New options each round, so a policy left over from the round before cannot make the
        // check pass.
        BatchOptions o;
        std::string error;
        ASSERT_EQ(ParseBatchArguments(FullArgs({"--unresolved", name}), o, error), ParseOutcome::Run) << name;
        EXPECT_EQ(o.policy, policy) << name;
        // PolicyName has to be the exact reverse of the parser: the word that was read in comes
        // out again.
        EXPECT_STREQ(PolicyName(policy), name);
    }
}

// A path is data: an empty one is passed on for the conversion's own check,
// and a value that looks like an option is still a value.
TEST(BatchArguments, ValuesAreTakenAsGiven) {
    BatchOptions o;
    std::string error;
    // "--input" takes the argument after it whatever it looks like, so the first "--output" is its
    // value and the second is the option. Nothing therefore counts as given twice.
    ASSERT_EQ(ParseBatchArguments({"--export", "", "--input", "--output", "--output", "-x; rm -rf ~", "--account",
                                   " Visa Card "},
                                  o, error),
              ParseOutcome::Run)
        << error;
    EXPECT_EQ(o.exportFile, "");
    EXPECT_EQ(o.inputFile, "--output");
    EXPECT_EQ(o.outputFile, "-x; rm -rf ~");
    // The parser keeps the blanks; FindCreditCardAccount is what matches names without regard to
    // them.
    EXPECT_EQ(o.account, " Visa Card ");
}

TEST(BatchArguments, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each text is only a fragment that the error must contain. Missing options are named
    // together, in the order export, input, output. An empty --profile is an error, unlike the
    // empty --export accepted in the test above.
    const Case cases[] = {
        {{"--export", "e", "--input", "i", "--output", "o"}, "--account"},
        {{"--account", "Visa"}, "--export, --input, --output"},
        {FullArgs({"--colour"}), "unknown option --colour"},
        {FullArgs({"extra.qif"}), "extra.qif"},
        {FullArgs({"--input", "again.qif"}), "--input given twice"},
        {FullArgs({"--unresolved", "maybe"}), "maybe"},
        {FullArgs({"--unresolved"}), "--unresolved needs a value"},
        {FullArgs({"--overwrite=yes"}), "--overwrite takes no value"},
        {FullArgs({"--profile", ""}), "--profile"},
        {{}, "missing"},
    };
    for (const Case& c : cases) {
        BatchOptions o;
        std::string error;
        EXPECT_EQ(ParseBatchArguments(c.args, o, error), ParseOutcome::UsageError) << c.says;
        EXPECT_TRUE(Contains(error, c.says)) << "error was: " << error;
    }
}

TEST(BatchArguments, HelpAndVersionNeedNothingElse) {
    BatchOptions o;
    std::string error;
    EXPECT_EQ(ParseBatchArguments({"--help"}, o, error), ParseOutcome::Help);
    // Help wins over the required options that are missing, even when it comes after another
    // option.
    EXPECT_EQ(ParseBatchArguments({"--input", "x", "-h"}, o, error), ParseOutcome::Help);
    EXPECT_EQ(ParseBatchArguments({"--version"}, o, error), ParseOutcome::Version);
    // An unknown option still outranks a help request that came before it.
    EXPECT_EQ(ParseBatchArguments({"--help", "--bogus"}, o, error), ParseOutcome::UsageError);
}

TEST(TerminalText, ShowsFileBytesSafely) {
    struct Case {
        std::string bytes, shown;
    };
    // Valid UTF-8 passes through, and other high bytes are read as Windows-1252: a lone E9 before
    // a blank is no UTF-8 sequence, so it becomes C3 A9. A tab turns into a blank and other
    // control characters into "?". The literal with \x9B is split because the digits 31 would
    // otherwise join the hex escape. The last case passes its length, 3 + 1 + 4 = 8, because a
    // plain C string would end at the NUL.
    const Case cases[] = {
        {"Shell Oil #3341", "Shell Oil #3341"},
        {"Caf\xC3\xA9 Roma", "Caf\xC3\xA9 Roma"},            // UTF-8 stays
        {"Caf\xE9 Roma", "Caf\xC3\xA9 Roma"},                // Windows-1252 é
        {"\x80 fee", "\xE2\x82\xAC fee"},                   // Windows-1252 euro sign
        {"a\tb", "a b"},
        {"evil\x1B]0;owned\x07name", "evil?]0;owned?name"},  // no terminal escapes
        {"x\xC2\x9B" "31my", "x?31my"},                     // C1 control in UTF-8
        {"del\x7F", "del?"},
        {std::string("nul\0byte", 8), "nul?byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.bytes;
}

TEST(TerminalText, TypedTextFindsItemsWhateverTheirEncoding) {
    // The stored name has the single byte E9 and the typed text the pair C3 A9; they match because
    // both are compared in their displayed form, ignoring case.
    EXPECT_TRUE(DisplayContains("Caf\xE9 Roma", "caf\xC3\xA9"));
    // The name has no two blanks in a row, so this is found only if the leading blanks of the
    // search text do not count.
    EXPECT_TRUE(DisplayContains("Kim's Deli, Downtown", "  DELI, "));
    // An empty search text matches every item.
    EXPECT_TRUE(DisplayContains("Anything", ""));
    EXPECT_FALSE(DisplayContains("Shell Oil", "texaco"));
}

class MessageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests ask for messages by their IDS number, so the texts must be installed before
        // the first message box.
        InstallProgramStrings();
        // Temporary files take the place of standard output and standard error; they vanish when
        // TearDown closes them. Each service is a local of a test body, so it is gone before its
        // files are closed.
        out = std::tmpfile();
        err = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(out);
        std::fclose(err);
    }
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

TEST_F(MessageServiceTest, ReportsToOutputErrorsToErrorsWithoutTheHelpLine) {
    CBatchMessageService service(nullptr, false, nullptr, out, err);
    // The two numbers fill the message in this order: 3 for the input file, 2 for the output file.
    EXPECT_EQ(AfxMessageBoxFormat(IDS_SUCCESS, STYLE_REPORT, HELP_TOPIC_MESSAGES, {3LL, 2LL}), IDOK);
    EXPECT_EQ(AfxMessageBox(IDS_SPECIFY_INPUT, STYLE_ERROR, HELP_TOPIC_MESSAGES), IDOK);
    EXPECT_EQ(batchtest::ReadStream(out),
              "Conversion Successful!\n\n3 Transactions in Input File.\n2 Transactions in Output File.\n");
    EXPECT_EQ(batchtest::ReadStream(err), "Please specify an input file.\n");
}

TEST_F(MessageServiceTest, PlainTextTakesOnlyTheClosingHelpLine) {
    // The blank line in front of the help line goes with it.
    EXPECT_EQ(CBatchMessageService::PlainText("A\n\n(Press F1 for Help.)"), "A");
    EXPECT_EQ(CBatchMessageService::PlainText("(Press F1 for Help.) is said below\nB"),
              "(Press F1 for Help.) is said below\nB");
    EXPECT_EQ(CBatchMessageService::PlainText("An error occurred."), "An error occurred.");
}

TEST_F(MessageServiceTest, OverwriteQuestionAnsweredByTheOptionOrNo) {
    {
        // The second argument stands for --overwrite, and the null first one means there is no
        // terminal to ask on. The blocks end one service before the next is created.
        CBatchMessageService service(nullptr, true, nullptr, out, err);
        EXPECT_EQ(AfxMessageBox(IDS_OVERWRITE, STYLE_WARN_QUESTION, HELP_TOPIC_MESSAGES), IDYES);
        // --overwrite answers only the overwrite question.
        EXPECT_EQ(AfxMessageBox(IDS_CONFIRM_REMOVE_PAYEES, STYLE_QUESTION, HELP_TOPIC_MESSAGES), IDNO);
    }
    {
        CBatchMessageService service(nullptr, false, nullptr, out, err);
        EXPECT_EQ(AfxMessageBox(IDS_OVERWRITE, STYLE_WARN_QUESTION, HELP_TOPIC_MESSAGES), IDNO);
    }
    // Neither the questions nor their automatic answers may show up in standard output.
    EXPECT_EQ(batchtest::ReadStream(out), "");
}

TEST_F(MessageServiceTest, OverwriteQuestionAskedOnTheTerminal) {
    struct Case {
        std::string typed;
        int answer;
    };
    // Blanks, the CR and the case of the answer do not matter, but the whole word does: "yes
    // please" counts as no. So do a blank line and "", where the input ends before anything is
    // typed.
    const Case cases[] = {{"y\n", IDYES}, {" YES \r\n", IDYES}, {"n\n", IDNO}, {"\n", IDNO}, {"", IDNO},
                          {"yes please\n", IDNO}};
    for (const Case& c : cases) {
        const int typed = batchtest::TypedInput(c.typed);
        ASSERT_GE(typed, 0);
        std::FILE* screen = std::tmpfile();
        {
            // Declared before the service, which is given its address, so it is destroyed after
            // it. The block ends both before the screen file is read and closed.
            CTerminal terminal(typed, screen);
            CBatchMessageService service(&terminal, false, nullptr, out, err);
            EXPECT_EQ(AfxMessageBox(IDS_OVERWRITE, STYLE_WARN_QUESTION, HELP_TOPIC_MESSAGES), c.answer) << c.typed;
        }
        EXPECT_TRUE(Contains(batchtest::ReadStream(screen), "The IIF file you specified already exists.  Overwrite? [y/N]"));
        std::fclose(screen);
        ::close(typed);
    }
}

class AccountCheckTest : public ::testing::Test {
protected:
    void Load(const std::string& text) {
        testsupport::WriteFile(dir.file("lists.iif"), text);
        lists.SetFileName(dir.file("lists.iif"));
        // ASSERT_TRUE requires a function that returns void, and on failure it leaves only Load,
        // not the test that called it.
        ASSERT_TRUE(lists.Load());
    }
    testsupport::TempDir dir;
    CQuickBooksLists lists;
};

TEST_F(AccountCheckTest, FindsTheStoredNameOfACreditCardAccount) {
    // Two cards differ only in case and a trailing blank, so the name looked up below fits both.
    Load("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tOffice Supplies\tEXP\nACCNT\tVISA card \tCCARD\nACCNT\tVisa Card\tCCARD\n"
         "!VEND\tNAME\nVEND\tStaples\n");
    CString stored;
    std::string problem;
    ASSERT_TRUE(FindCreditCardAccount(lists, "  visa CARD", stored, problem)) << problem;
    EXPECT_EQ(stored, "VISA card ");   // the first in file order, spelled as stored
}

TEST_F(AccountCheckTest, RefusesOtherTypesAndListsTheCards) {
    Load("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tOffice Supplies\tEXP\nACCNT\tVisa Card\tCCARD\n"
         "ACCNT\tMasterCard Business\tCCARD\n!VEND\tNAME\nVEND\tStaples\n");
    // A value set beforehand shows that a failed lookup leaves the caller's string alone.
    CString stored = "untouched";
    std::string problem;
    EXPECT_FALSE(FindCreditCardAccount(lists, "office supplies", stored, problem));
    EXPECT_EQ(stored, "untouched");
    // The name does exist, so the message gives its type, and it also lists the cards that could
    // have been chosen.
    EXPECT_TRUE(Contains(problem, "(it is an account of type EXP)")) << problem;
    EXPECT_TRUE(Contains(problem, "\n  Visa Card\n  MasterCard Business")) << problem;
    // No account has this name, so no type can be given. The string is reused, which also shows
    // that the earlier problem text is replaced and not added to.
    EXPECT_FALSE(FindCreditCardAccount(lists, "Amex", stored, problem));
    EXPECT_FALSE(Contains(problem, "type EXP")) << problem;
}

TEST_F(AccountCheckTest, SaysWhenTheExportHoldsNoCard) {
    // The type is compared with its case: "ccard" is not CCARD, though the account's name matches
    // exactly. The message mentions both spellings.
    Load("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tVisa Card\tccard\n!VEND\tNAME\nVEND\tStaples\n");
    CString stored;
    std::string problem;
    EXPECT_FALSE(FindCreditCardAccount(lists, "Visa Card", stored, problem));
    EXPECT_TRUE(Contains(problem, "holds no account of type CCARD")) << problem;
    EXPECT_TRUE(Contains(problem, "type ccard")) << problem;
}

TEST(SameFile, FollowsLinksAndNeedsBothToExist) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("a.qif"), "x");
    ASSERT_EQ(::symlink(dir.file("a.qif").c_str(), dir.file("b.qif").c_str()), 0);
    // A hard link is a second name for the same file, while b.qif is a symbolic link that has to
    // be followed.
    ASSERT_EQ(::link(dir.file("a.qif").c_str(), dir.file("c.qif").c_str()), 0);
    testsupport::WriteFile(dir.file("d.qif"), "x");
    EXPECT_TRUE(IsSameFile(dir.file("a.qif"), dir.file("b.qif")));
    EXPECT_TRUE(IsSameFile(dir.file("c.qif"), dir.file("b.qif")));
    // Both files contain "x", so equal contents are not enough.
    EXPECT_FALSE(IsSameFile(dir.file("a.qif"), dir.file("d.qif")));
    EXPECT_FALSE(IsSameFile(dir.file("a.qif"), dir.file("missing.qif")));
}

}  // namespace
