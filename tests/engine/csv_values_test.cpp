// Dates and amounts as card issuers write them in their CSV exports.
#include <gtest/gtest.h>

#include "engine/csv_values.h"

namespace {

// Checks, table by table, how the text of a card export becomes dates and amounts. A date is first
// split by SplitCsvDate; the split value is then asked which orders it fits and written in one
// chosen order, so the same text can give two different days. Amounts are read by ParseCsvAmount
// with a decimal mark the caller supplies, and SignedAmount later puts a sign before the result.
// Each loop traces its row's text, so a failure names the row.
constexpr unsigned kMdy = static_cast<unsigned>(CDateOrder::MDY);
// The casts let the orders be joined with | into a set; two sets can be told apart only while each
// order has a bit of its own.
constexpr unsigned kDmy = static_cast<unsigned>(CDateOrder::DMY);
constexpr unsigned kYmd = static_cast<unsigned>(CDateOrder::YMD);

struct DateCase {
    const char* text;
    // A year needs two or four digits and a day or month may have one: "1/5/24" cannot start with
    // a year, and "13/3/3" cannot end with one, which leaves only 3 March 2013.
    unsigned fits;        // the orders the value leaves possible
    CDateOrder order;     // the order it is written in
    const char* written;  // M/D/YYYY
};

TEST(CsvDates, EachFormTellsTheOrdersItFitsAndIsWrittenMonthDayFourDigitYear) {
    const DateCase cases[] = {
        {"02/08/2015", kMdy | kDmy, CDateOrder::MDY, "2/8/2015"},
        {"02/08/2015", kMdy | kDmy, CDateOrder::DMY, "8/2/2015"},
        {"12/15/2018", kMdy, CDateOrder::MDY, "12/15/2018"},
        {"24/01/2020", kDmy, CDateOrder::DMY, "1/24/2020"},
        {"2020-01-10", kYmd, CDateOrder::YMD, "1/10/2020"},
        {"2015-12-31", kYmd, CDateOrder::YMD, "12/31/2015"},
        {"30.06.2013", kDmy, CDateOrder::DMY, "6/30/2013"},
        // A two-digit first number may be a day or a year.
        {"20.02.18", kDmy | kYmd, CDateOrder::DMY, "2/20/2018"},
        {"20.02.18", kDmy | kYmd, CDateOrder::YMD, "2/18/2020"},
        {"13/3/3", kYmd, CDateOrder::YMD, "3/3/2013"},
        {" 01/05/24 ", kMdy | kDmy | kYmd, CDateOrder::MDY, "1/5/2024"},
        {"1/5/24", kMdy | kDmy, CDateOrder::DMY, "5/1/2024"},
        {"29/02/2020", kDmy, CDateOrder::DMY, "2/29/2020"},
        // Month names fix the order: every order gives the same day.
        {"28-Mar-2020", kMdy | kDmy | kYmd, CDateOrder::MDY, "3/28/2020"},
        {"28-Mar-2020", kMdy | kDmy | kYmd, CDateOrder::DMY, "3/28/2020"},
        {"10 Feb 18", kMdy | kDmy | kYmd, CDateOrder::YMD, "2/10/2018"},
        {"Sept 3, 2021", kMdy | kDmy | kYmd, CDateOrder::MDY, "9/3/2021"},
        {"1 december 2019", kMdy | kDmy | kYmd, CDateOrder::MDY, "12/1/2019"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCsvDate date;
        // ASSERT ends the test at the first row that fails, because the checks below need a filled
        // date.
        ASSERT_TRUE(SplitCsvDate(c.text, date));
        EXPECT_EQ(DateOrdersFitting(date), c.fits);
        CString written;
        ASSERT_TRUE(FormatCsvDate(date, c.order, written));
        EXPECT_EQ(written, c.written);
    }
}

TEST(CsvDates, TextThatIsNoDayIsRefusedAndAnOrderItDoesNotFitWritesNothing) {
    // The day is checked against the calendar: 29/02/2019 is refused here, while 29/02/2020 passes
    // above because 2020 is a leap year. A year below 1000, a year of three or five digits and a
    // time after the date are refused too.
    for (const char* text : {"", "Pending", "31/31/2020", "2020-13-01", "30/02/2021", "29/02/2019", "1/2", "1/2/3/4",
                             "28-Foo-2020", "28-Mar-Apr", "01/02/0999", "0999-01-02", "12345/1/1", "1/1/123", "2020-01-10T10:00", "Mar-2020-28"}) {
        SCOPED_TRACE(text);
        CCsvDate date;
        EXPECT_FALSE(SplitCsvDate(text, date));
    }
    CCsvDate date;
    ASSERT_TRUE(SplitCsvDate("12/15/2018", date));
    // The marker text shows that a refusal leaves the output alone. 12/15/2018 cannot be day
    // first, since there is no month 15.
    CString written = "kept";
    EXPECT_FALSE(FormatCsvDate(date, CDateOrder::DMY, written));
    EXPECT_FALSE(FormatCsvDate(date, CDateOrder::Undecided, written));
    EXPECT_EQ(written, "kept");
}

struct AmountCase {
    const char* text;
    CDecimalMark mark;
    // Has no sign, currency or thousands marks, and a point for the decimal mark. A digit always
    // stands before the point (".50" gives "0.50"), and decimals stay as many as were written.
    const char* plain;
    // Set by a minus or by parentheses, not by the marker: "$40.00 DR" gives false together with
    // Debit.
    bool negative;
    CAmountMarker marker;
};

TEST(CsvAmounts, SignsCurrencyThousandsDecimalCommaAndMarkersGiveThePlainValue) {
    using M = CAmountMarker;
    const auto P = CDecimalMark::Point, C = CDecimalMark::Comma;
    // The currency bytes are literals of their own because a \x escape takes in every hex digit
    // that follows; written in one piece, the 9s of the amount would become part of it.
    const AmountCase cases[] = {
        {"36.33", P, "36.33", false, M::None},
        {"-29", P, "29", true, M::None},
        {"+30,99", C, "30.99", false, M::None},
        {"-16,52", C, "16.52", true, M::None},
        {"1000.00", P, "1000.00", false, M::None},
        {"\xC2\xA3" "99.99", P, "99.99", false, M::None},         // £ in UTF-8
        {"\xA3" "99.99", P, "99.99", false, M::None},             // £ in Windows-1252
        {"\xE2\x82\xAC" "12,00", C, "12.00", false, M::None},     // € in UTF-8
        {"12,00 \x80", C, "12.00", false, M::None},               // € after it, Windows-1252
        {"$1,234.56", P, "1234.56", false, M::None},
        {"-$1,234.56", P, "1234.56", true, M::None},
        {"$-5.00", P, "5.00", true, M::None},
        {"+ \xC2\xA3" "1,234.56", P, "1234.56", false, M::None},
        {"1.234.567,89", C, "1234567.89", false, M::None},
        {"1'234.50", P, "1234.50", false, M::None},
        {"(45.10)", P, "45.10", true, M::None},
        {"12.00 CR", P, "12.00", false, M::Credit},
        {"12.00cr", P, "12.00", false, M::Credit},
        {"$40.00 DR", P, "40.00", false, M::Debit},
        {".50", P, "0.50", false, M::None},
        {"  7  ", P, "7", false, M::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCsvAmount amount;
        ASSERT_TRUE(ParseCsvAmount(c.text, c.mark, amount));
        EXPECT_EQ(amount.Plain, c.plain);
        EXPECT_EQ(amount.Negative, c.negative);
        EXPECT_EQ(amount.Marker, c.marker);
    }
}

TEST(CsvAmounts, TextThatIsNoAmountIsRefused) {
    // The mark decides what is an error: with Point, the comma in "16,52" can only separate
    // thousands, and two digits after it are too few. "5." lacks the digits its point announces.
    const struct {
        const char* text;
        CDecimalMark mark;
    } cases[] = {
        {"", CDecimalMark::Point},         {"abc", CDecimalMark::Point},       {"12.00 EUR", CDecimalMark::Point},
        {"1,23.00", CDecimalMark::Point},  {"1,2345.00", CDecimalMark::Point}, {"1.5.0", CDecimalMark::Point},
        {"16,52", CDecimalMark::Point},    {"--5", CDecimalMark::Point},       {"(5.00", CDecimalMark::Point},
        {"5.", CDecimalMark::Point},       {"$", CDecimalMark::Point},         {"12.00 CR DR", CDecimalMark::Point},
        {"1.234,5.6", CDecimalMark::Comma}, {"1,234.56", CDecimalMark::Comma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCsvAmount amount;
        EXPECT_FALSE(ParseCsvAmount(c.text, c.mark, amount));
    }
}

TEST(CsvAmounts, TheDecimalMarkShowsWhereTheDigitsAfterItAreNotThree) {
    const struct {
        const char* text;
        // 1 speaks for the comma, -1 for the point and 0 for neither. "1,234" may be a thousand or
        // a fraction, so it is 0; in "1,234,567" the repeated comma must separate thousands, which
        // leaves the point as decimal mark.
        int evidence;
    } cases[] = {
        {"-16,52", 1}, {"36.33", -1}, {"1,234.56", -1}, {"1.234,56", 1}, {"1,234", 0}, {"1.234", 0},
        {"1,234,567", -1}, {"1.234.567", 1}, {"29", 0}, {"\xC2\xA3" "0.99", -1}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalMarkEvidence(c.text), c.evidence);
    }
}

// The byte A0 is a no-break space in Windows-1252 but also the second byte of some UTF-8 letters,
// so it may be cut only where it does not complete such a letter.
TEST(CsvValues, BlanksAtTheEndsAreTrimmedButNotTheLastByteOfAUtf8Letter) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  x \t\r\n", "x"},
        {"\xC2\xA0" "12.00" "\xC2\xA0", "12.00"},   // UTF-8 no-break space
        {"\xA0" "12 \xA0", "12"},                    // Windows-1252 no-break space
        {"voil\xC3\xA0", "voil\xC3\xA0"},              // UTF-8 a with grave accent
        {"\xC3\xA0 ", "\xC3\xA0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrimCsvBlanks(c.text), c.trimmed);
    }
}

TEST(CsvAmounts, TheCardSignIsWrittenBeforeThePlainValueAndNeverOnZero) {
    CCsvAmount amount;
    ASSERT_TRUE(ParseCsvAmount("1,000.00", CDecimalMark::Point, amount));
    EXPECT_EQ(SignedAmount(amount, true), "-1000.00");
    EXPECT_EQ(SignedAmount(amount, false), "1000.00");
    ASSERT_TRUE(ParseCsvAmount("-0,00", CDecimalMark::Comma, amount));
    // The minus is both in the text and asked for by the argument, yet zero is written without it.
    EXPECT_EQ(SignedAmount(amount, true), "0.00");
}

}  // namespace
