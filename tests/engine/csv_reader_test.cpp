// Reading a CSV export: quoting, separators, the header, rows that are left
// out or do not parse, and what stays open for the caller to answer.
#include <gtest/gtest.h>

#include "engine/csv_reader.h"

namespace {

// Feeds small CSV texts to ReadCsv and checks the records, the bad rows and the questions left
// open. Tests go through Read, which fills in the options, and look at Outcome first, since
// records are there only when the file could be read. ExpectRecords and ExpectBadRows then compare
// the lists whole and in file order. Where a file leaves its date order or sign rule undecided,
// the same text is read again with the answer in the options or in a remembered layout.
struct Expected {
    std::string date;
    std::string amount;
    std::string payee;
};

void ExpectRecords(const CCsvResult& result, const std::vector<Expected>& expected) {
    // Keeps the loop from indexing past the shorter list. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(result.Records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.Records[i].Date, expected[i].date);
        EXPECT_EQ(result.Records[i].Amount, expected[i].amount);
        EXPECT_EQ(result.Records[i].Payee, expected[i].payee);
        // The account is not in the CSV text; it comes from the options that Read sets.
        EXPECT_EQ(result.Records[i].Account, "Visa Card");
        EXPECT_TRUE(result.Records[i].GetSplits().empty());
    }
}

struct Bad {
    // The line of the file on which the row starts, counted from 1 and including text above the
    // header, blank lines and line ends inside quotes.
    int line;
    CCsvFault fault;
    // The cell that would not parse, as it stands in the file; empty when the fault concerns the
    // whole row, as with ColumnCount and UnclosedQuote.
    std::string text;
};

void ExpectBadRows(const CCsvResult& result, const std::vector<Bad>& expected) {
    ASSERT_EQ(result.BadRows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.BadRows[i].Line, expected[i].line);
        EXPECT_EQ(result.BadRows[i].Fault, expected[i].fault);
        EXPECT_EQ(result.BadRows[i].Text, expected[i].text);
    }
}

// By default charges are negative, so amounts keep the file's sign and tests about other things
// need no sign answer. The date order stays undecided by default, so the dates in the text must
// settle it themselves.
CCsvResult Read(const std::string& bytes, CChargeSign charges = CChargeSign::Negative,
                const CCsvLayout* layout = nullptr, CDateOrder order = CDateOrder::Undecided) {
    CCsvOptions options;
    options.Account = "Visa Card";
    options.Charges = charges;
    // Only the pointer is handed on, so the caller's layout has to live until ReadCsv returns.
    options.Layout = layout;
    options.DateOrder = order;
    return ReadCsv(bytes, options);
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
}

TEST(CsvReader, TheSeparatorIsFoundAmongCommaSemicolonAndTab) {
    const struct {
        char separator;
        const char* decimal;   // the mark a file with this separator would use
    } cases[] = {{',', "."}, {';', ","}, {'\t', "."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator);
        const std::string s(1, c.separator);
        // In the semicolon case the amounts hold commas, as in "-12,50", so a comma inside the
        // data must not be taken for the separator.
        const std::string text = "Date" + s + "Description" + s + "Amount\n" + "01/15/2024" + s + "Shop" + s + "-12" +
                                 c.decimal + "50\n" + "01/16/2024" + s + "Bakery" + s + "-3" + c.decimal + "00\n";
        EXPECT_EQ(DetectCsvSeparator(text), c.separator);
        const CCsvResult result = Read(text);
        ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
        EXPECT_EQ(result.Layout.Separator, c.separator);
        // Whatever the file uses, records hold dates as month/day/year without leading zeros and
        // amounts with a point: "-12,50" becomes "-12.50".
        ExpectRecords(result, {{"1/15/2024", "-12.50", "Shop"}, {"1/16/2024", "-3.00", "Bakery"}});
    }
}

TEST(CsvReader, QuotedFieldsHoldSeparatorsQuotesAndLineEndsAndLinesCountFromTheFile) {
    // The byte order mark is a literal of its own because D and a are hex digits: joined to
    // "Date", the escape \xBF would run on into the name. The reader must drop the mark, or the
    // first column would not be found as Date.
    const std::string text = "\xEF\xBB\xBF" "Date,Description,Amount,Memo\r\n"
                             "01/15/2024,\"Smith, Jones & Co\",-12.50,\"two\r\nlines\"\r\n"
                             "01/16/2024,\"Cafe \"\"Le Bon\"\"\",-3.00,\r\n"
                             "\r\n"
                             "01/17/2024,Bad,abc,\r\n";
    const CCsvResult result = Read(text);
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    ExpectRecords(result, {{"1/15/2024", "-12.50", "Smith, Jones & Co"}, {"1/16/2024", "-3.00", "Cafe \"Le Bon\""}});
    EXPECT_EQ(result.Records[0].Memo, "two\r\nlines");
    ExpectBadRows(result, {{6, CCsvFault::BadAmount, "abc"}});
}

TEST(CsvReader, RowsStartOnTheirOwnLineWhateverTheLineEnds) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // Printed with escapes, since a raw line end would not be visible in the trace.
        SCOPED_TRACE(testing::PrintToString(end));
        const std::string text = Joined({"Card ending 1234", "", "Date,Description,Amount", "01/15/2024,Shop,-1.00",
                                         "xx/15/2024,Shop,-2.00", "\"01/17/2024\",\"a", "b\",-3.00", "01/18/2024,Shop"},
                                        end);
        const CCsvResult result = Read(text);
        ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
        ExpectRecords(result, {{"1/15/2024", "-1.00", "Shop"}, {"1/17/2024", "-3.00", std::string("a") + end + "b"}});
        ExpectBadRows(result, {{5, CCsvFault::BadDate, "xx/15/2024"}, {8, CCsvFault::ColumnCount, ""}});
    }
}

TEST(CsvReader, TheHeaderIsFoundBelowTextAndItsLineIsKeptInTheLayout) {
    const std::string text = "Account: Visa ending 4321\n"
                             "Statement period,01/01/2024,01/31/2024\n"
                             "Trans. Date,Post Date,Merchant,Amount,Category\n"
                             "01/25/2024,01/26/2024,Corner Hardware,1234.56,Repairs\n";
    const CCsvResult result = Read(text, CChargeSign::Positive);
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    // With charges positive, an unmarked 1234.56 is a purchase and is stored as -1234.56.
    ExpectRecords(result, {{"1/25/2024", "-1234.56", "Corner Hardware"}});
    EXPECT_EQ(result.Records[0].Category, "Repairs");
    const std::vector<CString> header = {"Trans. Date", "Post Date", "Merchant", "Amount", "Category"};
    EXPECT_EQ(result.Layout.Header, header);
    // Trans. Date is taken over Post Date, so the record carries January 25 and not January 26.
    EXPECT_EQ(result.Layout.Date, 1);
    EXPECT_EQ(result.Layout.Charges, CChargeSign::Positive);

    // The same layout, remembered, finds its header again and needs no answer.
    CCsvLayout remembered;
    ASSERT_TRUE(CCsvLayout::Parse(result.Layout.Serialize(), remembered));
    // The option says Unknown, so the sign rule can only come from the Charges kept in the
    // remembered layout.
    const CCsvResult again = Read(text, CChargeSign::Unknown, &remembered);
    ASSERT_EQ(again.Outcome, CCsvOutcome::Read);
    ExpectRecords(again, {{"1/25/2024", "-1234.56", "Corner Hardware"}});
}

TEST(CsvReader, WithoutKnownNamesTheColumnsMustBeGiven) {
    const std::string noHeader = "4711;Shop A;02.07.2013;30.06.2013;-5,99;EUR\n"
                                 "4711;Shop B;21.06.2013;19.06.2013;+30,99;EUR\n";
    const CCsvResult unmapped = Read(noHeader);
    EXPECT_EQ(unmapped.Outcome, CCsvOutcome::NoColumns);
    EXPECT_TRUE(unmapped.Records.empty());
    // The separator is reported even when no columns are found.
    EXPECT_EQ(unmapped.Layout.Separator, ';');

    CCsvLayout given;
    given.Date = 4, given.Payee = 2, given.Amount = 5;
    const CCsvResult mapped = Read(noHeader, CChargeSign::Negative, &given);
    ASSERT_EQ(mapped.Outcome, CCsvOutcome::Read);
    // Column 4 gives the date, so Shop A gets 30.06.2013 and not the 02.07.2013 beside it. The
    // plus sign of "+30,99" is dropped.
    ExpectRecords(mapped, {{"6/30/2013", "-5.99", "Shop A"}, {"6/19/2013", "30.99", "Shop B"}});
    EXPECT_TRUE(mapped.Layout.Header.empty());
    // 30 and 19 cannot be months, so the dates settle the order without an answer.
    EXPECT_EQ(mapped.Layout.DateOrder, CDateOrder::DMY);

    // A header of unknown names above the data is passed over and kept.
    const CCsvResult named = Read("konto;text;valuta;datum;betrag;waehrung\n" + noHeader, CChargeSign::Negative, &given);
    ASSERT_EQ(named.Outcome, CCsvOutcome::Read);
    EXPECT_EQ(named.Records.size(), 2u);
    // "datum" in the date column is no date, yet the row counts as a header and not as a BadDate.
    EXPECT_TRUE(named.BadRows.empty());
    EXPECT_EQ(named.Layout.Header.size(), 6u);
    EXPECT_EQ(named.Layout.Header[3], "datum");
}

TEST(CsvReader, EmptyFieldsPastTheHeaderAreNoErrorAndTextThereIs) {
    const std::string text = "Date,Description,Amount\n"
                             "01/15/2024,Shop,-1.00,\n"
                             "01/16/2024,Shop,-2.00,,,\n"
                             "01/17/2024,Shop,-3.00,surprise\n"
                             "01/18/2024,-4.00\n";
    const CCsvResult result = Read(text);
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    // The header has three columns; further cells are ignored as long as they are empty, whether
    // there is one or three.
    ExpectRecords(result, {{"1/15/2024", "-1.00", "Shop"}, {"1/16/2024", "-2.00", "Shop"}});
    // The last row has two cells for three columns. It is refused whole, not read with "-4.00" as
    // its payee.
    ExpectBadRows(result, {{4, CCsvFault::ColumnCount, ""}, {5, CCsvFault::ColumnCount, ""}});
}

TEST(CsvReader, PendingRowsAreLeftOutAndCounted) {
    const std::string text = "Date,Description,Amount\n"
                             "Pending,Gas,-40.00\n"
                             "01/16/2024,Shop,-2.00\n"
                             " PENDING ,Shop,-9.00\n";
    const CCsvResult result = Read(text);
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    ExpectRecords(result, {{"1/16/2024", "-2.00", "Shop"}});
    // The word is looked for in the date cell, whatever its case and the blanks around it, and
    // such a row is counted here instead of being reported as a BadDate.
    EXPECT_EQ(result.PendingCount, 2);
    EXPECT_TRUE(result.BadRows.empty());
}

TEST(CsvReader, AQuoteLeftOpenIsAnErrorOnTheLineItOpens) {
    const CCsvResult result = Read("Date,Description,Amount\n01/16/2024,Shop,-2.00\n01/17/2024,\"Shop,-3.00\nmore\n");
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    ExpectRecords(result, {{"1/16/2024", "-2.00", "Shop"}});
    // The open quote swallows everything to the end of the file, so the line "more" belongs to
    // this row and gives no second fault.
    ExpectBadRows(result, {{3, CCsvFault::UnclosedQuote, ""}});
}

TEST(CsvReader, DatesThatFitTwoOrdersWaitForTheCallersAnswer) {
    const std::string text = "Date,Description,Amount\n02/08/2015,Shop,-1.00\n03/04/2015,Shop,-2.00\n";
    const CCsvResult open = Read(text);
    EXPECT_EQ(open.Outcome, CCsvOutcome::Undecided);
    // The orders are bits of a mask, so several can be reported at once. 02/08 and 03/04 fit month
    // first and day first alike.
    EXPECT_EQ(open.DateOrders, static_cast<unsigned>(CDateOrder::MDY) | static_cast<unsigned>(CDateOrder::DMY));
    EXPECT_TRUE(open.Records.empty());
    EXPECT_EQ(open.Samples.size(), 2u);

    const CCsvResult dmy = Read(text, CChargeSign::Negative, nullptr, CDateOrder::DMY);
    ASSERT_EQ(dmy.Outcome, CCsvOutcome::Read);
    // Read day first, 02/08/2015 is August 2 and is stored as 8/2/2015.
    ExpectRecords(dmy, {{"8/2/2015", "-1.00", "Shop"}, {"4/3/2015", "-2.00", "Shop"}});

    // One value decides for the whole file, and the answer given then plays no part.
    const std::string decided = text + "12/15/2015,Shop,-3.00\n";
    // 12/15 can only be month first, so the DMY passed here is overruled.
    const CCsvResult mdy = Read(decided, CChargeSign::Negative, nullptr, CDateOrder::DMY);
    ASSERT_EQ(mdy.Outcome, CCsvOutcome::Read);
    ExpectRecords(mdy, {{"2/8/2015", "-1.00", "Shop"}, {"3/4/2015", "-2.00", "Shop"}, {"12/15/2015", "-3.00", "Shop"}});
    EXPECT_EQ(mdy.Layout.DateOrder, CDateOrder::MDY);

    // Values that fit no one order: the order most fit, the others bad rows.
    const CCsvResult mixed = Read(decided + "15/12/2015,Shop,-4.00\n01/20/2015,Shop,-5.00\n");
    ASSERT_EQ(mixed.Outcome, CCsvOutcome::Read);
    // Month first fits four of the five dates, day first only three, since 12/15 and 01/20 rule it
    // out and 15/12 rules out the other. The four are read and 15/12 is left as the bad row.
    EXPECT_EQ(mixed.Records.size(), 4u);
    ExpectBadRows(mixed, {{5, CCsvFault::BadDate, "15/12/2015"}});
}

TEST(CsvReader, TheSignRuleComesFromDebitAndCreditColumnsElseFromTheCaller) {
    // The trailing comma gives the header a fourth column without a name, where a CR or DR marker
    // may stand beside the amount. The fee row has its marker inside the amount cell instead.
    const std::string single = "Date,Description,Amount,\n"
                               "01/15/2024,Shop,12.00,\n"
                               "01/16/2024,Refund,-3.00,\n"
                               "01/17/2024,Payment,500.00,CR\n"
                               "01/18/2024,Fee,5.00 DR,\n";
    const CCsvResult open = Read(single, CChargeSign::Unknown);
    EXPECT_EQ(open.Outcome, CCsvOutcome::Undecided);
    EXPECT_TRUE(open.ChargesOpen);
    // The dates are settled by values such as 01/15, so 0 means there is nothing to ask about them
    // and only the sign rule is open.
    EXPECT_EQ(open.DateOrders, 0u);
    ASSERT_EQ(open.Samples.size(), 3u);
    // Samples hold the cells as the file has them, with no sign applied, and are indexed from 0,
    // unlike the positions in a layout.
    EXPECT_EQ(open.Samples[0][2], "12.00");

    // Charges positive flips unmarked amounts: 12.00 becomes -12.00 and -3.00 becomes 3.00. A
    // marker beats the rule: CR gives 500.00 and DR gives -5.00.
    ExpectRecords(Read(single, CChargeSign::Positive), {{"1/15/2024", "-12.00", "Shop"},
                                                        {"1/16/2024", "3.00", "Refund"},
                                                        {"1/17/2024", "500.00", "Payment"},
                                                        {"1/18/2024", "-5.00", "Fee"}});
    // Charges negative keeps unmarked amounts as they are, while the two marked rows come out the
    // same as before.
    ExpectRecords(Read(single, CChargeSign::Negative), {{"1/15/2024", "12.00", "Shop"},
                                                        {"1/16/2024", "-3.00", "Refund"},
                                                        {"1/17/2024", "500.00", "Payment"},
                                                        {"1/18/2024", "-5.00", "Fee"}});
    // A marker in the cell and one beside it that disagree.
    ExpectBadRows(Read(single + "01/19/2024,Odd,5.00 DR,CR\n", CChargeSign::Positive),
                  {{6, CCsvFault::BadAmount, "5.00 DR"}});
    // Markers on every row need no rule.
    const CCsvResult marked = Read("Date,Description,Amount\n01/15/2024,Shop,12.00 DR\n01/17/2024,Payment,50.00 CR\n",
                                   CChargeSign::Unknown);
    ASSERT_EQ(marked.Outcome, CCsvOutcome::Read);
    // DR and CR alone fix both signs, so the file is read although the rule is Unknown.
    ExpectRecords(marked, {{"1/15/2024", "-12.00", "Shop"}, {"1/17/2024", "50.00", "Payment"}});

    const std::string columns = "Date,Description,Debit,Credit\n"
                                "01/15/2024,Shop,12.00,\n"
                                "01/16/2024,Payment,,500.00\n"
                                "01/17/2024,Kbc style,-16.52,0.00\n"
                                "01/18/2024,Both,1.00,2.00\n"
                                "01/19/2024,Neither,,\n";
    // The rule passed in must make no difference once both columns are there. A debit comes out
    // negative whether written 12.00 or -16.52, and a 0.00 in the other column counts as no
    // amount.
    for (CChargeSign rule : {CChargeSign::Unknown, CChargeSign::Positive, CChargeSign::Negative}) {
        const CCsvResult result = Read(columns, rule);
        ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
        ExpectRecords(result, {{"1/15/2024", "-12.00", "Shop"},
                               {"1/16/2024", "500.00", "Payment"},
                               {"1/17/2024", "-16.52", "Kbc style"}});
        // The text joins the debit and credit cells with a blank, so two empty cells give a single
        // blank and not an empty string.
        ExpectBadRows(result, {{5, CCsvFault::BadAmount, "1.00 2.00"}, {6, CCsvFault::BadAmount, " "}});
    }
}

TEST(CsvReader, ValuesKeepTheFilesOwnBytes) {
    const std::string text = "Date\tDescription\tAmount\tMemo\n"
                             "01/15/2024\t  Caf\xE9 \xA0 du Parc  \t-1.00\t\xC3\xA9t\xC3\xA9 \n";
    const CCsvResult result = Read(text);
    ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
    // Outer blanks and the single bytes \xE9 and \xA0 come through untouched, and so does the
    // two-byte form of the same letter in the memo below: nothing is trimmed or converted.
    ExpectRecords(result, {{"1/15/2024", "-1.00", "  Caf\xE9 \xA0 du Parc  "}});
    EXPECT_EQ(result.Records[0].Memo, "\xC3\xA9t\xC3\xA9 ");
}

TEST(CsvReader, TheDecimalMarkIsDecidedOverTheWholeColumn) {
    // "1,234" alone could be either; "5,50" shows the comma is the decimal mark.
    const std::string comma = "Date;Description;Amount\n01/15/2024;Shop;-1.234,00\n01/16/2024;Shop;-5,50\n";
    // "-5,50" makes the comma the decimal mark, so the point in "-1.234,00" only groups thousands
    // and is dropped.
    ExpectRecords(Read(comma), {{"1/15/2024", "-1234.00", "Shop"}, {"1/16/2024", "-5.50", "Shop"}});
    const std::string point = "Date,Description,Amount\n01/15/2024,Shop,\"-1,234\"\n01/16/2024,Shop,-5.50\n";
    // Here "-5.50" makes the point the decimal mark, so "-1,234" is a whole number; it becomes
    // "-1234" with no decimals added.
    ExpectRecords(Read(point), {{"1/15/2024", "-1234", "Shop"}, {"1/16/2024", "-5.50", "Shop"}});
}

TEST(CsvReader, AnEmptyOrBlankFileHasNoColumns) {
    // The last text does split into cells, but all are empty, so there is no name or value to find
    // a column by.
    for (const char* text : {"", "\n\n", "\xEF\xBB\xBF", ",,,\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const CCsvResult result = Read(text);
        EXPECT_EQ(result.Outcome, CCsvOutcome::NoColumns);
        EXPECT_TRUE(result.Records.empty());
    }
}

}  // namespace
