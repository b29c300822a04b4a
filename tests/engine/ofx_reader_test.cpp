// The OFX reader on small hand-made statements: the records it hands on,
// the values as the file's bytes, and what it says of a file that gives none.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "engine/conversion_harness.h"
#include "engine/ofx_reader.h"

namespace {

// The header is key:value lines closed by a blank line, after which the body starts, so the
// trailing "\n\n" must stay. It declares character set 1252, which some of the charset cases
// contradict on purpose. As a plain pointer it cannot be joined to another pointer with +, which
// is why callers wrap it in std::string first.
const char* const kSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

// This opens <OFX> and leaves it open, so whatever is put after it has to end with </OFX>. Status
// code 0 lets the reader go on to the statements; the sign-on error case writes its own block with
// another code.
const char* const kSignOnOk =
    "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240202<LANGUAGE>ENG"
    "</SONRS></SIGNONMSGSRSV1>\n";

// The response of one card statement around `transactions`.
std::string CardResponse(const std::string& accountId, const std::string& transactions) {
    // The account and the transactions are spliced in unescaped, so a case can pass broken markup.
    // Empty `transactions` leaves a BANKTRANLIST that holds only its two dates, which the reader
    // reports as a statement with 0 transactions.
    return "<CCSTMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
           "<CCSTMTRS><CURDEF>USD<CCACCTFROM><ACCTID>" +
           accountId + "</CCACCTFROM>\n<BANKTRANLIST><DTSTART>20240101<DTEND>20240201\n" + transactions +
           "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS>\n";
}

// An SGML file of one card statement, account 4111222233334444.
std::string CardFile(const std::string& transactions, const std::string& header = kSgmlHeader) {
    // `header` is a std::string, so the chain of + starts from a string. The charset cases replace
    // it to declare another encoding around the same body.
    return header + kSignOnOk + "<CREDITCARDMSGSRSV1>" + CardResponse("4111222233334444", transactions) +
           "</CREDITCARDMSGSRSV1></OFX>\n";
}

// The four values go in as given, so a test can pass a date or amount that is not well formed. The
// newline after the FITID ends its value when `fields` is empty; `fields` may hold unclosed SGML
// elements.
std::string Trn(const std::string& date, const std::string& amount, const std::string& fitid,
                const std::string& fields) {
    return "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" + date + "<TRNAMT>" + amount + "<FITID>" + fitid + "\n" + fields +
           "\n</STMTTRN>\n";
}

// Tests that use this expect its fixed values back: date 1/5/2024 and amount -1.00.
std::string Transaction(const std::string& fields) { return Trn("20240105", "-1.00", "F1", fields); }

// The reader comes from the caller, so its statements, error and detail can be examined after the
// call, and one reader can be used for several reads. Calls with the same `dir` use the same path.
bool ReadText(testsupport::TempDir& dir, const std::string& bytes, COfxReader& reader) {
    const std::string path = dir.file("statement.ofx");
    testsupport::WriteFile(path, bytes);
    return reader.Read(path);
}

TEST(OfxReader, SgmlAndXmlStatementsGiveTheRecordsOfTheSameQif) {
    // The QIF records are the expected values, so both OFX forms are held to what the QIF side
    // gives for the same data. The count of five is asserted because the FITID list below has
    // exactly five entries and is indexed by the same loop bound.
    const auto qif = harness::QifRecords(testsupport::HandFixture("engine/ofx/statement.qif"));
    ASSERT_EQ(qif.size(), 5u);
    for (const char* name : {"engine/ofx/statement-sgml.ofx", "engine/ofx/statement-xml.ofx"}) {
        SCOPED_TRACE(name);
        COfxReader reader;
        ASSERT_TRUE(reader.Read(testsupport::HandFixture(name))) << reader.ErrorDetail();
        ASSERT_EQ(reader.Statements().size(), 1u);
        const OfxStatement& statement = reader.Statements()[0];
        EXPECT_EQ(statement.Kind, OfxStatementKind::CreditCard);
        EXPECT_EQ(statement.AccountId, "4111222233334444");
        ASSERT_EQ(statement.Transactions.size(), qif.size());
        for (size_t i = 0; i < qif.size(); ++i) {
            SCOPED_TRACE(i);
            harness::ExpectSameRecord(statement.Transactions[i].Record, qif[i]);
        }
        // FITIDs are kept beside the record, not in it, so the comparison with QIF cannot cover
        // them and they are checked here by position.
        const char* const fitids[] = {"F-0105-1", "F-0112-1", "F-0120-1", "F-0128-1", "F-0201-1"};
        for (size_t i = 0; i < qif.size(); ++i) EXPECT_EQ(statement.Transactions[i].Fitid, fitids[i]);
        // The Windows-1252 byte of "Café" as the file has it, not libofx's UTF-8.
        EXPECT_EQ(statement.Transactions[0].Record.Payee, "Caf\xE9 Rouge");
    }
}

// `fields` is spliced into the transaction after its FITID; payee, memo and number are the
// expected results, and `what` labels a failure.
struct FieldCase {
    const char* what;
    std::string fields;
    const char* payee;
    const char* memo;
    const char* number;
};

// An element that is present but empty counts as absent: <NAME><MEMO>UBER TRIP gives the payee
// "UBER TRIP", and the memo keeps the same text. With both CHECKNUM 1042 and REFNUM R-9 the number
// is 1042. Blanks are trimmed at the ends only. The five named entities and numeric references are
// decoded (&#38; gives &, &#x41; gives A), while &eacute; stays as written.
TEST(OfxReader, PayeeFromNameElsePayeeAggregateElseMemoAndNumberFromChecknumElseRefnum) {
    const FieldCase cases[] = {
        {"name and memo", "<NAME>SHELL OIL<MEMO>fuel", "SHELL OIL", "fuel", ""},
        {"the payee aggregate", "<PAYEE><NAME>T-MOBILE<ADDR1>1 Main St<CITY>Bellevue<STATE>WA<POSTALCODE>98006"
                                "<PHONE>800</PAYEE><MEMO>bill",
         "T-MOBILE", "bill", ""},
        {"the memo alone", "<MEMO>-memo-message-", "-memo-message-", "-memo-message-", ""},
        {"nothing", "", "", "", ""},
        {"an empty name", "<NAME><MEMO>UBER TRIP", "UBER TRIP", "UBER TRIP", ""},
        {"check and reference", "<CHECKNUM>1042<REFNUM>R-9<NAME>X", "X", "", "1042"},
        {"reference alone", "<REFNUM>R-9<NAME>X", "X", "", "R-9"},
        {"blanks around, inner runs kept", "<NAME>  JEFFREY'S 0252      NEW YORK   \n<MEMO> a  b ", "JEFFREY'S 0252      NEW YORK",
         "a  b", ""},
        {"a bare ampersand in SGML", "<NAME>K&L Wines", "K&L Wines", "", ""},
        {"entities", "<NAME>A &amp; B &lt;1&gt; &#38; &#x41;&quot;&apos;<MEMO>&eacute;", "A & B <1> & A\"'", "&eacute;", ""},
        {"an unknown element of the bank's own", "<INTU.XID><NAME>Shop<MEMO>m", "Shop", "m", ""},
        // As libofx takes it.
        {"a repeated element: the last", "<NAME>First<NAME>Second<MEMO>a<MEMO>b", "Second", "b", ""},
    };
    // A new folder and reader for each case keep one case's result from showing up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        COfxReader reader;
        ASSERT_TRUE(ReadText(dir, CardFile(Transaction(c.fields)), reader)) << reader.ErrorDetail();
        ASSERT_EQ(reader.Statements().size(), 1u);
        // The count is asserted before index 0 is used; a missing transaction then ends the test
        // instead of reading out of bounds.
        ASSERT_EQ(reader.Statements()[0].Transactions.size(), 1u);
        // This refers into the reader's own statements, so it is used only while that reader lives
        // and before it reads again.
        const CQifTransaction& record = reader.Statements()[0].Transactions[0].Record;
        EXPECT_EQ(record.Payee, c.payee);
        EXPECT_EQ(record.Memo, c.memo);
        EXPECT_EQ(record.Number, c.number);
        // None of these inputs carries a category, so the field has to stay empty rather than take
        // text from another element.
        EXPECT_EQ(record.Category, "");
        EXPECT_EQ(record.Date, "1/5/2024");
        EXPECT_EQ(record.Amount, "-1.00");
    }
}

struct DateCase {
    const char* dtposted;
    const char* date;
};

// The digits are read as year, month, day and written without leading zeros:
// 20241231235959.999[+14:LINT] gives 20241231, then 12/31/2024, with no shift for time or zone.
// 2024-01-05 has dashes among its first eight characters and 20241305 has month 13, so both come
// back unchanged.
TEST(OfxReader, DateIsTheFirstEightDigitsWhateverTheZones) {
    const DateCase cases[] = {
        {"20240105", "1/5/2024"},
        {"20241231235959.999[+14:LINT]", "12/31/2024"},
        {"20240101000000[-12:BIT]", "1/1/2024"},
        {"20240323000000[-3:GMT]", "3/23/2024"},
        {"20051130", "11/30/2005"},
        // Not a date: handed on as written, for the run to show.
        {"2024-01-05", "2024-01-05"},
        {"20241305", "20241305"},
    };
    // All dates go into one file under the same FITID "x". The size check further down therefore
    // also shows that transactions sharing a FITID are neither merged nor dropped.
    std::string transactions;
    for (const auto& c : cases)
        transactions += Trn(c.dtposted, "-1", "x", "");
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // `old` serves only to tell whether TZ was set at all.
    const char* const old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // The two zones lie on opposite sides of UTC, so a conversion to local time would show.
    // 20240101000000[-12:BIT] is noon UTC, already January 2 in Kiritimati; 20240323000000[-3:GMT]
    // is 03:00 UTC, still March 22 in Los Angeles.
    for (const char* zone : {"Pacific/Kiritimati", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        testsupport::TempDir dir;
        COfxReader reader;
        ASSERT_TRUE(ReadText(dir, CardFile(transactions), reader)) << reader.ErrorDetail();
        const auto& read = reader.Statements().at(0).Transactions;
        ASSERT_EQ(read.size(), std::size(cases));
        for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].Record.Date, cases[i].date) << cases[i].dtposted;
    }
    // An unset TZ and an empty one mean different things, so a variable that was absent is removed
    // rather than set to "". The tzset after it makes the C library take up the restored zone.
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

// The amount stays text: "-29" gains no decimals, "+12.5" keeps its sign and "1,234.56" its comma.
// A trip through a number would change these.
TEST(OfxReader, AmountsAsWritten) {
    std::string transactions;
    const char* const amounts[] = {"-29", "350.00", "+12.5", "-0.01", "1,234.56"};
    for (const char* amount : amounts)
        transactions += Trn("20240105", amount, "x", "");
    testsupport::TempDir dir;
    COfxReader reader;
    ASSERT_TRUE(ReadText(dir, CardFile(transactions), reader)) << reader.ErrorDetail();
    const auto& read = reader.Statements().at(0).Transactions;
    ASSERT_EQ(read.size(), std::size(amounts));
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].Record.Amount, amounts[i]);
}

// `name` is both the input and the expected output, since the bytes must come through untouched.
struct CharsetCase {
    const char* what;
    std::string header;
    std::string name;
};

TEST(OfxReader, TextKeepsTheFileBytesWhateverTheDeclaredCharset) {
    // This differs from kSgmlHeader only in its ENCODING and CHARSET lines, so a different result
    // can be put down to the declaration.
    const std::string utf8Header =
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\nCHARSET:NONE\n"
        "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
    // Bytes 0x81 and 0x9D have no character in Windows-1252, so a conversion would have to replace
    // or drop them. When adding a case, do not let a hex digit follow a \x escape directly: the
    // compiler would take it as part of the escape.
    const CharsetCase cases[] = {
        {"Windows-1252 as declared", kSgmlHeader, "Caf\xE9 \x80 5"},
        {"UTF-8 in a file declared 1252", kSgmlHeader, "SQ *ECCO UN POCO \xC2\xA6 NATURA"},
        {"a byte Windows-1252 does not define", kSgmlHeader, "A\x81Z \x9D"},
        {"UTF-8 as declared", utf8Header, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"Latin-1 in a file declared UTF-8", utf8Header, "Caf\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        COfxReader reader;
        // The same text goes into NAME and MEMO, so both paths are checked for every case.
        ASSERT_TRUE(ReadText(dir, CardFile(Transaction("<NAME>" + c.name + "<MEMO>" + c.name), c.header), reader))
            << reader.ErrorDetail();
        const CQifTransaction& record = reader.Statements().at(0).Transactions.at(0).Record;
        EXPECT_EQ(record.Payee, c.name);
        EXPECT_EQ(record.Memo, c.name);
    }
}

// Comparing whole strings catches a cut at any length, in the payee (200 characters) as well as in
// the FITID (300).
TEST(OfxReader, ValuesLongerThanLibofxKeepsAreWhole) {
    const std::string name(200, 'N');
    const std::string fitid(300, 'F');
    testsupport::TempDir dir;
    COfxReader reader;
    ASSERT_TRUE(ReadText(dir, CardFile(Trn("20240105", "-1", fitid, "<NAME>" + name)), reader))
        << reader.ErrorDetail();
    const OfxTransaction& t = reader.Statements().at(0).Transactions.at(0);
    EXPECT_EQ(t.Record.Payee, name);
    EXPECT_EQ(t.Fitid, fitid);
}

TEST(OfxReader, CardAndBankStatementsInFileOrderEachMarked) {
    // The bank block has a BANKID as well as an ACCTID; the expected account is the ACCTID, 98765.
    const std::string bank =
        "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD"
        "<BANKACCTFROM><BANKID>000000123<ACCTID>98765<ACCTTYPE>CHECKING</BANKACCTFROM>"
        "<BANKTRANLIST><DTSTART>20240101<DTEND>20240201"
        "<STMTTRN><TRNTYPE>POS<DTPOSTED>20240103<TRNAMT>-80<FITID>B1<NAME>Scuba</STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n";
    // Two responses sit in one card message set and must become two statements, not one. With the
    // bank block before them that makes three.
    const std::string cards =
        CardResponse("111122223333", Trn("20240104", "-5.00", "C1", "<NAME>Cafe") +
                                         Trn("20240105", "5.00", "C1b", "<NAME>Refund")) +
        CardResponse("444455556666", Trn("20240106", "-7.00", "D1", "<NAME>Books"));
    testsupport::TempDir dir;
    COfxReader reader;
    ASSERT_TRUE(ReadText(dir, std::string(kSgmlHeader) + kSignOnOk + bank + "<CREDITCARDMSGSRSV1>" + cards +
                                  "</CREDITCARDMSGSRSV1></OFX>\n",
                         reader))
        << reader.ErrorDetail();
    const auto& statements = reader.Statements();
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0].Kind, OfxStatementKind::Bank);
    EXPECT_EQ(statements[0].AccountId, "98765");
    ASSERT_EQ(statements[0].Transactions.size(), 1u);
    EXPECT_EQ(statements[0].Transactions[0].Record.Payee, "Scuba");
    EXPECT_EQ(statements[1].Kind, OfxStatementKind::CreditCard);
    EXPECT_EQ(statements[1].AccountId, "111122223333");
    ASSERT_EQ(statements[1].Transactions.size(), 2u);
    // The second transaction is checked here because it would be the one missing or misplaced if
    // the boundary between the two card statements slipped.
    EXPECT_EQ(statements[1].Transactions[1].Record.Amount, "5.00");
    EXPECT_EQ(statements[1].Transactions[1].Fitid, "C1b");
    EXPECT_EQ(statements[2].Kind, OfxStatementKind::CreditCard);
    EXPECT_EQ(statements[2].AccountId, "444455556666");
    ASSERT_EQ(statements[2].Transactions.size(), 1u);
    EXPECT_EQ(statements[2].Transactions[0].Record.Payee, "Books");
}

// Two tests share this type: the first looks for `detail` within the reader's message, the second
// requires the whole message to equal it.
struct ErrorCase {
    const char* what;
    std::string bytes;
    OfxError error;
    const char* detail;   // a part of what the reader says it found
};

// The error depends on how far the file gets. Without <OFX> it is NotOfx; a failed sign-on is
// SignOnError; no bank or card statement is NoStatement; a statement with an empty or absent list
// is NoTransactions. Where a status carries a code and message, the detail joins them, as in
// "2000: General error".
TEST(OfxReader, AFileWithoutRecordsGivesAnErrorNamingWhatWasFound) {
    const ErrorCase cases[] = {
        {"a sign-on error",
         std::string(kSgmlHeader) +
             "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>15500<SEVERITY>ERROR<MESSAGE>Invalid password</STATUS>"
             "<DTSERVER>20240202<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1></OFX>\n",
         OfxError::SignOnError, "15500: Invalid password"},
        {"an empty transaction list", CardFile(""), OfxError::NoTransactions, "1 statement with 0 transactions"},
        {"no transaction list",
         std::string(kSgmlHeader) + kSignOnOk +
             "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS><CURDEF>USD"
             "<CCACCTFROM><ACCTID>4111</CCACCTFROM></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n",
         OfxError::NoTransactions, "1 statement with 0 transactions"},
        {"a sign-on and nothing else", std::string(kSgmlHeader) + kSignOnOk + "</OFX>\n", OfxError::NoStatement,
         "no bank or credit-card statement"},
        {"a statement request refused",
         std::string(kSgmlHeader) + kSignOnOk +
             "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1<STATUS><CODE>2000<SEVERITY>ERROR<MESSAGE>General error"
             "</STATUS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n",
         OfxError::NoStatement, "2000: General error"},
        // Its STMTTRN is a cash move of the brokerage account, no card's.
        {"an investment statement only",
         std::string(kSgmlHeader) + kSignOnOk +
             "<INVSTMTMSGSRSV1><INVSTMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><INVSTMTRS>"
             "<DTASOF>20240201<CURDEF>USD<INVACCTFROM><BROKERID>broker.example<ACCTID>55501</INVACCTFROM>"
             "<INVTRANLIST><DTSTART>20240101<DTEND>20240201<INVBANKTRAN>" +
             Trn("20240110", "100.00", "I1", "<NAME>Deposit") +
             "<SUBACCTFUND>CASH</INVBANKTRAN></INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1></OFX>\n",
         OfxError::NoStatement, "no bank or credit-card statement"},
        {"not OFX at all", "Date,Amount\n1/5/2024,-4.00\n", OfxError::NotOfx, "no <OFX> element"},
        {"an empty file", "", OfxError::NotOfx, "no <OFX> element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        COfxReader reader;
        // EXPECT rather than ASSERT lets the checks below run even when a file is wrongly
        // accepted, so the failure shows what the reader made of it.
        EXPECT_FALSE(ReadText(dir, c.bytes, reader));
        EXPECT_TRUE(reader.HasError());
        EXPECT_EQ(reader.Error(), c.error);
        EXPECT_NE(reader.ErrorDetail().find(c.detail), std::string::npos) << reader.ErrorDetail();
        EXPECT_TRUE(reader.Statements().empty());
    }
}

// Where libofx takes a file otherwise than its text reads, no record is
// handed on rather than one from another STMTTRN.
TEST(OfxReader, TransactionsLibofxSeesOtherwiseAreRefused) {
    // The first case differs in count: libofx also counts F2, which stands after </CCSTMTRS>. In
    // the second the counts agree, and only comparing amounts (-1.00 against -3.00) shows that the
    // transactions are not the same. Positions in the message count from 1.
    const ErrorCase cases[] = {
        {"a transaction after its statement",
         std::string(kSgmlHeader) + kSignOnOk +
             "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS>"
             "<CURDEF>USD<CCACCTFROM><ACCTID>4111</CCACCTFROM><BANKTRANLIST>" +
             Transaction("<NAME>Shop") + "</BANKTRANLIST></CCSTMTRS>" + Trn("20240106", "-2.00", "F2", "<NAME>After") +
             "</CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n",
         OfxError::Unmatched, "libofx read 1 statement with 2 transactions, the text holds 1 statement with 1 transaction"},
        {"a transaction inside another",
         CardFile("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.00<FITID>F1<STMTTRN><TRNAMT>-3.00<FITID>F2"
                  "</STMTTRN>\n"),
         OfxError::Unmatched, "transaction 1 of statement 1 has another amount in libofx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        COfxReader reader;
        EXPECT_FALSE(ReadText(dir, c.bytes, reader));
        EXPECT_EQ(reader.Error(), c.error);
        EXPECT_EQ(reader.ErrorDetail(), c.detail);
        EXPECT_TRUE(reader.Statements().empty());
    }
}

// The details are the system's own error texts. The folder is a separate case because on Linux a
// directory can be opened for reading and fails only when it is read.
TEST(OfxReader, AFileThatCannotBeReadGivesItsReason) {
    testsupport::TempDir dir;
    COfxReader reader;
    EXPECT_FALSE(reader.Read(dir.file("missing.qfx")));
    EXPECT_EQ(reader.Error(), OfxError::CannotRead);
    EXPECT_EQ(reader.ErrorDetail(), "No such file or directory");
    EXPECT_FALSE(reader.Read(dir.path()));
    EXPECT_EQ(reader.Error(), OfxError::CannotRead);
    EXPECT_EQ(reader.ErrorDetail(), "Is a directory");
}

// The same reader is used twice on purpose. The first read leaves an error and a detail behind,
// and the second must clear both and hold only its own statement.
TEST(OfxReader, AReadAfterAFailureStartsAfresh) {
    testsupport::TempDir dir;
    COfxReader reader;
    EXPECT_FALSE(ReadText(dir, CardFile(""), reader));
    ASSERT_TRUE(ReadText(dir, CardFile(Transaction("<NAME>Shop")), reader));
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.ErrorDetail(), "");
    EXPECT_EQ(reader.Statements().size(), 1u);
}

// Whatever libofx makes of a file, nothing of it reaches the terminal.
TEST(OfxReader, LibofxPrintsNothing) {
    testsupport::TempDir dir;
    const std::string captured = dir.file("stderr.txt");
    // The redirection works on descriptor 2 itself, so it catches output from C stdio and C++
    // streams alike. Both asserts come before the dup2, so a failed setup returns with stderr
    // still in place.
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    {
        // The results are ignored because only the output matters here. No ASSERT belongs in this
        // block: its early return would leave stderr pointing at the file. The scope also destroys
        // the reader before stderr is put back, so anything printed on destruction is caught.
        COfxReader reader;
        ReadText(dir, std::string(kSgmlHeader) + "<OFX><BROKEN><<>>&&</NOPE>\n", reader);
        ReadText(dir, "<OFX>" + std::string(100, '<'), reader);
        ReadText(dir, CardFile(Transaction("<UNKNOWN.TAG>x<NAME>Shop")), reader);
    }
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(testsupport::ReadFile(captured), "");
}

TEST(OfxReader, TheDtdFilesAreFoundOnThisMachine) {
    const CString folder = FindOfxDtdFolder();
    // This has to be an ASSERT, since calling back() on an empty string is undefined.
    ASSERT_FALSE(folder.IsEmpty());
    // The folder must end in a slash because the file name is appended to it directly, as in the
    // next check.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(::access((folder + "ofx160.dtd").c_str(), R_OK), 0);
}

}  // namespace
