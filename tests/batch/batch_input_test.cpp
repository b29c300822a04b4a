// OFX/QFX and CSV inputs through the built program: the same IIF as a QIF
// file with the same transactions, the options that settle what such a file
// leaves open, the refusals that name them, and the layout remembered for
// the issuer's next file.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch_support.h"

namespace {

using namespace batchtest;

// Names of the hand-made statements' transactions; the café's name is
// Windows-1252, as the files write it.
const char* const kExport =
    "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\n"
    "ACCNT\tVisa Card\t1\tCCARD\n"
    "ACCNT\tRepairs\t2\tEXP\n"
    "ACCNT\tMeals\t3\tEXP\n"
    "ACCNT\tlunch & coffee\t4\tEXP\n"
    "ACCNT\tSPOTIFY P\t5\tEXP\n"
    "!VEND\tNAME\n"
    "VEND\tCorner Hardware\n"
    "VEND\tPayment - Thank You\n"
    "VEND\tCaf\xE9 Rouge\n"
    "VEND\tK&L Wines\n"
    "VEND\tSPOTIFY P0123\n"
    "VEND\tT-MOBILE\n";

std::string Hand(const std::string& name) { return testsupport::HandFixture("engine/" + name); }

// Counts transactions by their TRNS lines. The newline before the word and the tab after it keep a
// "!TRNS" header line out of the count, because there a "!" stands between the newline and the
// word. A TRNS at the very first byte would not be counted either, and empty text gives 0.
size_t TransactionsIn(const std::string& iif) {
    size_t count = 0;
    // The next search starts one character past the last match, so the loop moves on and ends when
    // find returns npos.
    for (size_t at = iif.find("\nTRNS\t"); at != std::string::npos; at = iif.find("\nTRNS\t", at + 1)) ++count;
    return count;
}

// Gives each test a workspace of its own, with the account, category and vendor lists already
// written there. What one run leaves behind is seen by later runs of the same test, and the tests
// on remembered layouts and duplicates depend on that.
class BatchInput : public ::testing::Test {
protected:
    void SetUp() override { testsupport::WriteFile(lists, kExport); }

    // Runs one conversion with the options that all these tests share and appends the extra ones
    // at the end. The account "Visa Card" must be one of the names in kExport, and "--unresolved
    // guess" is passed each time so that an unmatched name is not what a test trips over. The exit
    // code is left for the caller to check.
    Outcome Convert(const std::string& input, const std::string& output, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--export", lists,       "--input",      input,   "--output",
                                         output,     "--account", "Visa Card", "--unresolved", "guess"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ws.Run(args);
    }

    Workspace ws;
    // Initialised from ws, so it has to stay declared after it: members are built in the order of
    // their declaration.
    std::string lists = ws.File("lists.iif");
};

// Converts the twin and then the input in the same workspace and compares the two results byte by
// byte. Both SGML and XML forms of the OFX statement share one twin, so they must also agree with
// each other.
TEST_F(BatchInput, OfxAndCsvStatementsGiveTheBytesOfTheirQifTwin) {
    struct Case {
        std::string input, twin;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {Hand("ofx/statement-sgml.ofx"), Hand("ofx/statement.qif"), {}},
        {Hand("ofx/statement-xml.ofx"), Hand("ofx/statement.qif"), {}},
        // Named by its content, whatever its name says.
        {Hand("card-statement.csv"), Hand("card-statement.qif"), {"--charges", "positive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string fromTwin = ws.File("twin.iif"), fromInput = ws.File("input.iif");
        // Both outputs are removed first, so that a result left by the case before cannot be
        // compared by mistake.
        std::filesystem::remove(fromTwin);
        std::filesystem::remove(fromInput);
        // From the second case on, the workspace has already converted something: the XML case
        // runs the same twin as the SGML case before it. With "warn", transactions seen before do
        // not keep the run from ending with 0.
        ASSERT_EQ(Convert(c.twin, fromTwin, {"--duplicates", "warn"}).exitCode, 0);
        // Drops what the twin's run stored. The input holds the same transactions and is converted
        // without a --duplicates option, so it has to start as if nothing had been converted yet.
        std::filesystem::remove_all(ws.File("data"));
        const Outcome o = Convert(c.input, fromInput, c.extra);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const std::string expected = testsupport::ReadFile(fromTwin);
        // Two results without transactions would also be equal; asking for at least two makes the
        // comparison below mean something.
        EXPECT_GE(TransactionsIn(expected), 2u) << expected;
        EXPECT_EQ(testsupport::ReadFile(fromInput), expected);
    }
}

TEST_F(BatchInput, ACsvLayoutThatNeededAnAnswerIsRememberedForTheNextFile) {
    const std::string csv = Hand("card-statement.csv");
    // The sign of a charge is open: refused, naming the option.
    Outcome refused = Convert(csv, ws.File("a.iif"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "--charges positive or --charges negative")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(ws.File("a.iif")));

    // The answer is given once here. The refused run above wrote no output, so b.iif is the first
    // result and serves as the reference for the runs below.
    ASSERT_EQ(Convert(csv, ws.File("b.iif"), {"--charges", "positive", "--duplicates", "warn"}).exitCode, 0);
    const std::string profile = testsupport::ReadFile(ws.DefaultProfile());
    EXPECT_TRUE(Contains(profile, "[CsvLayouts]")) << profile;
    EXPECT_TRUE(Contains(profile, "charges=positive")) << profile;

    // The next file of the issuer needs no answer, and the pending row is counted.
    Outcome again = Convert(csv, ws.File("c.iif"), {"--duplicates", "warn"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(testsupport::ReadFile(ws.File("c.iif")), testsupport::ReadFile(ws.File("b.iif")));
    EXPECT_TRUE(Contains(again.out, "Not converted from the input file: 1 transaction not yet posted (Pending).")) << again.out;

    // An answer given again overrides the remembered one, and is kept.
    ASSERT_EQ(Convert(csv, ws.File("d.iif"), {"--charges", "negative", "--duplicates", "warn"}).exitCode, 0);
    // The rows are the same, so a different result shows that the new sign was used and the
    // remembered "positive" was not.
    EXPECT_NE(testsupport::ReadFile(ws.File("d.iif")), testsupport::ReadFile(ws.File("b.iif")));
    EXPECT_TRUE(Contains(testsupport::ReadFile(ws.DefaultProfile()), "charges=negative"));
}

TEST_F(BatchInput, ColumnsGivenByNumberReadAFileWithoutKnownNames) {
    const std::string csv = ws.File("plain.csv");
    // There is no header row, fields are split by semicolons, and the comma belongs to the amount:
    // "-12,50" is one field.
    testsupport::WriteFile(csv, "15/01/2024;Corner Hardware;-12,50;Repairs\n"
                                "16/01/2024;Corner Hardware;3,10;Repairs\n");
    Outcome refused = Convert(csv, ws.File("a.iif"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "--csv-map")) << refused.err;

    // Columns count from 1, so amount=3 picks "-12,50". With charges negative, the signs of the
    // file carry over: -12,50 becomes -12.50 and 3,10 becomes 3.10.
    Outcome o = Convert(csv, ws.File("b.iif"), {"--csv-map", "date=1,payee=2,amount=3,category=4", "--charges", "negative"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string iif = testsupport::ReadFile(ws.File("b.iif"));
    // Day first (15 is no month), a decimal comma, the charge negative in the file.
    EXPECT_TRUE(Contains(iif, "TRNS\tCREDIT CARD\t1/15/2024\tVisa Card\tCorner Hardware\tRepairs\t-12.50")) << iif;
    EXPECT_TRUE(Contains(iif, "TRNS\tCREDIT CARD\t1/16/2024\tVisa Card\tCorner Hardware\tRepairs\t3.10")) << iif;
}

TEST_F(BatchInput, RowsThatDoNotParseStopTheRunUnlessSkipped) {
    const std::string csv = ws.File("bad.csv");
    // One good row and two bad ones. The debit and credit columns tell charges from payments, so
    // no --charges is passed, while a date such as 01/05 can be read two ways and the order is
    // given in both runs.
    testsupport::WriteFile(csv, "Date,Description,Debit,Credit,Category\n"
                                "01/05/2024,Corner Hardware,12.50,,Repairs\n"
                                "01/06/2024,Corner Hardware,twelve,,Repairs\n"
                                "13/45/2024,Corner Hardware,1.00,,Repairs\n");
    Outcome stopped = Convert(csv, ws.File("a.iif"), {"--date-order", "mdy"});
    EXPECT_EQ(stopped.exitCode, 2);
    EXPECT_TRUE(Contains(stopped.err, "line 3: the amount \"twelve\" cannot be read")) << stopped.err;
    EXPECT_TRUE(Contains(stopped.err, "line 4: the date \"13/45/2024\" cannot be read")) << stopped.err;
    EXPECT_TRUE(Contains(stopped.err, "--skip-bad-rows")) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(ws.File("a.iif")));

    Outcome skipped = Convert(csv, ws.File("b.iif"), {"--date-order", "mdy", "--skip-bad-rows"});
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    // Of the three rows, two are skipped and one is converted.
    EXPECT_EQ(TransactionsIn(testsupport::ReadFile(ws.File("b.iif"))), 1u);
    EXPECT_TRUE(Contains(skipped.out, "2 rows that could not be read")) << skipped.out;
}

// Two card statements and a bank statement in one download.
std::string TwoCardsOfx() {
    // Builds a card statement with a single transaction. Its FITID is the account number followed
    // by "-1", so the two cards never share an id. The payee goes in as SGML text, which is why
    // the caller writes "K&amp;L" for the name "K&L".
    auto statement = [](const std::string& account, const std::string& payee, const std::string& amount) {
        return "<CCSTMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS><CURDEF>USD"
               "<CCACCTFROM><ACCTID>" + account + "</CCACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131"
               "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240110<TRNAMT>" + amount + "<FITID>" + account +
               "-1<NAME>" + payee + "<MEMO>Meals</STMTTRN></BANKTRANLIST><LEDGERBAL><BALAMT>0<DTASOF>20240131</LEDGERBAL>"
               "</CCSTMTRS></CCSTMTTRNRS>\n";
    };
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
           "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0"
           "<SEVERITY>INFO</STATUS><DTSERVER>20240201<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n"
           "<BANKMSGSRSV1><STMTTRNRS><TRNUID>2<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD"
           "<BANKACCTFROM><BANKID>1<ACCTID>55501<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101"
           "<DTEND>20240131<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240111<TRNAMT>-1.00<FITID>B1<NAME>Bank fee"
           "</STMTTRN></BANKTRANLIST><LEDGERBAL><BALAMT>0<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS>"
           "</BANKMSGSRSV1>\n<CREDITCARDMSGSRSV1>\n" +
           statement("4111000011111234", "T-MOBILE", "-61.98") + statement("5500000000009876", "K&amp;L Wines", "-5.00") +
           "</CREDITCARDMSGSRSV1></OFX>\n";
}

TEST_F(BatchInput, AFileWithSeveralCardStatementsNeedsTheStatementNamed) {
    const std::string ofx = ws.File("cards.ofx");
    testsupport::WriteFile(ofx, TwoCardsOfx());
    Outcome refused = Convert(ofx, ws.File("a.iif"));
    EXPECT_EQ(refused.exitCode, 2);
    // The bank statement comes first in the file but is not counted among the two, and each card
    // is shown by its last four digits, the form --statement takes.
    EXPECT_TRUE(Contains(refused.err, "holds 2 card statements:\n  ...1234 (1 transaction)\n  ...9876 (1 transaction)"))
        << refused.err;
    EXPECT_TRUE(Contains(refused.err, "--statement LAST4")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(ws.File("a.iif")));

    Outcome chosen = Convert(ofx, ws.File("b.iif"), {"--statement", "9876"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    const std::string iif = testsupport::ReadFile(ws.File("b.iif"));
    EXPECT_EQ(TransactionsIn(iif), 1u);
    EXPECT_TRUE(Contains(iif, "K&L Wines")) << iif;
    EXPECT_FALSE(Contains(iif, "T-MOBILE")) << iif;
    EXPECT_TRUE(Contains(chosen.out, "Not converted from the input file: the bank statement of account 55501."))
        << chosen.out;

    // Exit code 1 here, against 2 above: the option is well formed, but the file has no such card.
    Outcome none = Convert(ofx, ws.File("c.iif"), {"--statement", "0000"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(Contains(none.err, "none of its card statements has an account number ending in 0000")) << none.err;
    EXPECT_FALSE(std::filesystem::exists(ws.File("c.iif")));
}

// A bank may spell a transaction otherwise in a later download; its id stays.
TEST_F(BatchInput, ATransactionWhoseIdTheLedgerHoldsIsADuplicateWhateverItsTexts) {
    const std::string first = ws.File("first.ofx"), later = ws.File("later.ofx");
    std::string ofx = TwoCardsOfx();
    testsupport::WriteFile(first, ofx);
    ASSERT_EQ(Convert(first, ws.File("a.iif"), {"--statement", "1234"}).exitCode, 0);
    // Changes the payee alone. "T-MOBILE" is eight characters and occurs once in the file; the
    // FITID stays as it was, so the id is what ties the two downloads together.
    ofx.replace(ofx.find("T-MOBILE"), 8, "T-MOBILE USA");
    testsupport::WriteFile(later, ofx);
    // The report counts it as the guard will.
    Outcome report = ws.Run({"--report=json", "--export", lists, "--input", later, "--account", "Visa Card",
                             "--statement", "1234"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(Contains(report.out, "\"convertedBefore\": 1")) << report.out;
    Outcome o = Convert(later, ws.File("b.iif"), {"--statement", "1234", "--duplicates", "skip"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(Contains(o.err, "1 transaction of the input was converted before")) << o.err;
    // With its one transaction skipped, the run still succeeds and writes a file, which holds no
    // TRNS line.
    EXPECT_EQ(TransactionsIn(testsupport::ReadFile(ws.File("b.iif"))), 0u);
    // The other card's statement has ids of its own.
    Outcome other = Convert(later, ws.File("c.iif"), {"--statement", "9876", "--duplicates", "skip"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(TransactionsIn(testsupport::ReadFile(ws.File("c.iif"))), 1u);
}

TEST_F(BatchInput, AnOfxFileWithoutAStatementIsRefusedAndNothingIsWritten) {
    const std::string ofx = ws.File("signon.ofx");
    // A sign-on answer with an error status and no statement after it. The run ends with 1, not 2,
    // since no choice of options is at issue.
    testsupport::WriteFile(ofx, "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
                                "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX><SIGNONMSGSRSV1>"
                                "<SONRS><STATUS><CODE>15500<SEVERITY>ERROR<MESSAGE>Wrong password</STATUS>"
                                "<DTSERVER>20240201<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1></OFX>\n");
    Outcome o = Convert(ofx, ws.File("a.iif"));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(Contains(o.err, "The input file " + ofx + " cannot be converted: it is an OFX answer without a statement"))
        << o.err;
    EXPECT_FALSE(std::filesystem::exists(ws.File("a.iif")));
}

TEST_F(BatchInput, WrongInputOptionsAreUsageErrors) {
    // Among the column maps, one has a column that is not a number, one has no amount at all, and
    // one gives an amount together with debit and credit. The last case gives a value to a switch
    // that takes none.
    const std::vector<std::string> cases[] = {
        {"--input-format", "xls"}, {"--csv-map", "date=1,amount=x"}, {"--csv-map", "date=1,payee=2"},
        {"--csv-map", "date=1,amount=2,debit=3,credit=4"}, {"--date-order", "ddmm"}, {"--charges", "up"},
        {"--statement", " "},      {"--skip-bad-rows=yes"},
    };
    for (const auto& extra : cases) {
        Outcome o = Convert(Hand("card-statement.csv"), ws.File("a.iif"), extra);
        EXPECT_EQ(o.exitCode, 2) << extra[0];
        // The message must name the option. For "--skip-bad-rows=yes" the part before "=" is
        // looked for; the other options have no "=", so find returns npos and the whole word is
        // used.
        EXPECT_TRUE(Contains(o.err, extra[0].substr(0, extra[0].find('=')))) << o.err;
    }
    // All cases share this output path, so one check after the loop covers them.
    EXPECT_FALSE(std::filesystem::exists(ws.File("a.iif")));
}

// Every posted transaction of the real statements, counted by the report.
TEST(BatchInputRealFiles, EveryPostedTransactionOfTheRealStatementsIsRead) {
    struct Case {
        const char* file;
        std::vector<std::string> extra;
        int transactions;
    };
    // A map with separate debit and credit columns settles the sign by itself, as with debit=8 and
    // credit=7; the map with a single amount=5 comes with --charges.
    const Case cases[] = {
        {"asgrim-ofxparser_credit-card.ofx", {}, 1},
        {"beangulp_amex-2013-12-03.ofx", {}, 27},
        {"fixofx_creditcard.ofx", {}, 135},
        {"libofx_ofx211-bank-and-cc.ofx", {}, 2},
        {"ofxtools_br-nubank-cc.ofx", {}, 6},
        {"ofxparse_chase-cc.qfx", {}, 1},
        {"csv2ofx_capitalone.csv", {}, 2},
        {"csv2ofx_pcmastercard.csv", {"--charges", "positive"}, 2},
        {"bank2ynab_kbc-mastercard.csv", {"--csv-map", "date=4,payee=13,debit=8,credit=7"}, 3},
        {"ofxstatement-austrian_easybank-creditcard.csv", {"--csv-map", "date=3,payee=2,amount=5", "--charges", "negative"}, 3},
        {"ofxstatement-jl-partnership_sample-statement.csv", {"--charges", "positive"}, 8},
    };
    Workspace ws;
    for (const Case& c : cases) {
        // Declares input, the path of the file, which the arguments below use.
        REAL_FIXTURE_OR_SKIP(input, c.file);
        std::vector<std::string> args = {"--report=json", "--export", Sample("sample-lists.iif"), "--input", input,
                                         "--account", "Visa Card"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Outcome o = ws.Run(args);
        ASSERT_EQ(o.exitCode, 0) << c.file << ": " << o.err;
        // The comma after the number closes the match, so an expected 2 is not satisfied by 27.
        EXPECT_TRUE(Contains(o.out, "\"transactions\": " + std::to_string(c.transactions) + ",")) << c.file << o.out;
    }
}

}  // namespace
