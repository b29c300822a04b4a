// Amounts and dates in the form QuickBooks reads, and the SPL lines a record
// gets from its split groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/iif_values.h"
#include "engine/qif_transaction.h"

namespace {

// Checks the cleaning of single amounts and dates first, then IifRecordValues, which applies it to
// a whole record. A record's split groups become one SPL line each, signs turned, if every group
// has a readable amount and the sum equals the total exactly. Otherwise the record falls back to a
// single line that balances the total, and Problem says why. A value that cannot be cleaned is
// passed on as it was read and reported, never dropped.
struct ValueCase {
    const char* read;
    bool ok;
    // For a refused value this is the text as read, blanks included: " 12,50" keeps its leading
    // blank.
    const char* written;
};

// The array is taken by reference so that N is deduced from the table, and the cleaner is a
// function pointer so that amounts and dates go through the same checks.
template <size_t N>
void ExpectCleaned(bool (*clean)(const CString&, CString&), const ValueCase (&cases)[N]) {
    for (const auto& c : cases) {
        // Filled beforehand to show that the cleaner sets its output even when it returns false; a
        // refusal of "" must leave "" here, not this text.
        CString cleaned = "left over";
        EXPECT_EQ(clean(c.read, cleaned), c.ok) << c.read;
        EXPECT_EQ(cleaned, c.written) << c.read;
    }
}

// Commas are dropped only if all of them stand at thousands: "1234,567.00" is refused because four
// digits come before its first comma. A plus sign is kept, and blanks go even from between the
// sign, the dollar sign and the digits. The digit limit counts both sides of the point: 20 + 10
// digits pass, 20 + 11 do not.
TEST(IifValues, AmountsLoseBlanksDollarSignsAndThousandsCommas) {
    const ValueCase cases[] = {
        {"-45.20", true, "-45.20"},
        {"T", false, "T"},
        {"-$7.34", true, "-7.34"},
        {"$7.34", true, "7.34"},
        {"$-7.34", true, "-7.34"},
        {"$2,000.00", true, "2000.00"},
        {"-1,140.17", true, "-1140.17"},
        {"1,234.56", true, "1234.56"},
        {"12,345,678.9", true, "12345678.9"},
        {"1,000", true, "1000"},
        {"   -12.50", true, "-12.50"},
        {"- 12.50", true, "-12.50"},
        {"-\t$ 1, 000 .00", true, "-1000.00"},
        {"+5.00", true, "+5.00"},
        {"45", true, "45"},
        {".50", true, ".50"},
        {"0.00", true, "0.00"},
        // commas that do not stand every three digits stay, and make no number
        {"12,50", false, "12,50"},
        {" 12,50", false, " 12,50"},
        {"1,2345.00", false, "1,2345.00"},
        {"1234,567.00", false, "1234,567.00"},
        {",123.00", false, ",123.00"},
        {"1,234.5,6", false, "1,234.5,6"},
        {"1,234,", false, "1,234,"},
        // a "$" elsewhere, a second sign or point, letters
        {"7.34$", false, "7.34$"},
        {"$$7.34", false, "$$7.34"},
        {"--7.34", false, "--7.34"},
        {"1.2.3", false, "1.2.3"},
        {"-", false, "-"},
        {"$", false, "$"},
        {"12 EUR", false, "12 EUR"},
        {"1e3", false, "1e3"},
        // thirty digits at the most
        {"-12345678901234567890.1234567890", true, "-12345678901234567890.1234567890"},
        {"-12345678901234567890.12345678901", false, "-12345678901234567890.12345678901"},
        {"", false, ""},
    };
    ExpectCleaned(CleanIifAmount, cases);
}

// Only a year after an apostrophe is rewritten: in "1/15' 4" the blank goes and 4 becomes 2004,
// and '99 becomes 2099, while the 98 of "1/15/98" stays as it is. The parts are not checked as
// month or day, so 23/10/2013 passes.
TEST(IifValues, ApostropheYearsGetTheirCenturyAndOtherDatesOnlyLoseBlanks) {
    const ValueCase cases[] = {
        {"1/15/98", true, "1/15/98"},
        {"1/15' 4", true, "1/15/2004"},
        {"1/ 1'00", true, "1/1/2000"},
        {"1/ 1'01", true, "1/1/2001"},
        {"12/31'99", true, "12/31/2099"},
        {"2/10'2020", true, "2/10/2020"},
        {" 8/ 1/97", true, "8/1/97"},
        {"1\t/2/98", true, "1/2/98"},
        {"01/03/2025", true, "01/03/2025"},
        // day-first and year-first dates stay in their order
        {"15/8/13", true, "15/8/13"},
        {"13/08/12", true, "13/08/12"},
        {"23/10/2013", true, "23/10/2013"},
        // not number/number/number
        {"2020-01-15", false, "2020-01-15"},
        {"1/15'123", false, "1/15'123"},
        {"1/15'20201", false, "1/15'20201"},
        {"1/15", false, "1/15"},
        {"1/15/", false, "1/15/"},
        {"/1/15", false, "/1/15"},
        {"1'15'04", false, "1'15'04"},
        {"1/15/98/1", false, "1/15/98/1"},
        {"Jan 15 98", false, "Jan 15 98"},
        {"1.15.98", false, "1.15.98"},
        {"", false, ""},
    };
    ExpectCleaned(CleanIifDate, cases);
}

// The sign is turned in the text, not by arithmetic, so "0.00" becomes "-0.00" and even "12,50",
// which is no clean number, gets its minus. A plus sign is replaced, not kept behind the minus.
TEST(IifValues, TurningTheSignLooksPastLeadingBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"-12.50", "12.50"}, {"40.00", "-40.00"}, {"+5.00", "-5.00"},
        {"   -140.00", "140.00"}, {"0.00", "-0.00"}, {"12,50", "-12,50"},
    };
    for (const auto& [amount, turned] : cases) EXPECT_EQ(TurnSign(amount), turned) << amount;
}

// ---- the values of a whole record ---------------------------------------------------

struct Group {
    // nullptr leaves the line out, while "" adds an empty one; the expected SPL lines are the same
    // for both.
    const char* category;   // nullptr: no "S" line
    const char* memo;       // nullptr: no "E" line
    const char* amount;     // nullptr: no "$" line
};

CQifTransaction RecordOf(const char* date, const char* total, const std::vector<Group>& groups) {
    CQifTransaction record("Visa");
    record.Date = date;
    record.Amount = total;
    for (const Group& g : groups) {
        // The calls keep the order S, E, $ of a QIF split. A category starts the next group, so a
        // memo or amount added before it would land in the group before.
        if (g.category) record.AddSplitCategory(g.category);
        if (g.memo) record.AddSplitMemo(g.memo);
        if (g.amount) record.AddSplitAmount(g.amount);
    }
    return record;
}

// Joins each line into one string so that a whole list is compared at once, its length and order
// included.
std::vector<std::string> Texts(const CIifRecordValues& values) {
    std::vector<std::string> out;
    for (const CIifSplitLine& s : values.Splits) out.push_back(s.Category + "|" + s.Memo + "|" + s.Amount);
    return out;
}

// Every split is turned by itself, so a refund within a charge keeps the opposite sign: 19.95 and
// -1.00 make up 18.95 and are written as -19.95 and 1.00. A lone group without an amount takes the
// total instead of being a fault.
TEST(IifRecordValues, EachBalancedGroupGetsItsOwnLineWithItsSignTurned) {
    struct Case {
        const char* total;
        std::vector<Group> groups;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"-28.98", {}, {"||28.98"}},
        {"-28.98", {{"Dining", "lunch", "-28.98"}}, {"Dining|lunch|28.98"}},
        {"-28.98",
         {{"Dining", "lunch", "-19.99"}, {"Tips", nullptr, "-8.99"}},
         {"Dining|lunch|19.99", "Tips||8.99"}},
        {"1,690.00",
         {{"Salary", "", "$2,000.00"}, {"Taxes:Federal", "", "-250.00"}, {"Taxes:Soc Sec", nullptr, "-50.00"},
          {"Taxes:Medicare", "", "-10.00"}, {"Fees", "bank", " -0.00"}},
         {"Salary||-2000.00", "Taxes:Federal||250.00", "Taxes:Soc Sec||50.00", "Taxes:Medicare||10.00",
          "Fees|bank|0.00"}},
        // an "E" or "$" line before any "S" line opens a first group without category
        {"-10.00", {{nullptr, "first", "-4.00"}, {"Rest", nullptr, "-6.00"}}, {"|first|4.00", "Rest||6.00"}},
        // a zero split and a refund within a charge
        {"18.95", {{"Sale", nullptr, "19.95"}, {"Fee", nullptr, "-1.00"}, {"Zero", nullptr, "$0.00"}},
         {"Sale||-19.95", "Fee||1.00", "Zero||-0.00"}},
        // exact to the cent, whatever the number of decimals written
        {"-10", {{"A", nullptr, "-3.3"}, {"B", nullptr, "-6.70"}}, {"A||3.3", "B||6.70"}},
        // one group without "$" line: the total, with its category and memo
        {"-5.00", {{"Only", "memo", nullptr}}, {"Only|memo|5.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        const CIifRecordValues values = IifRecordValues(RecordOf("1/15/98", c.total, c.groups));
        EXPECT_EQ(Texts(values), c.lines);
        // An empty Problem is the sign that the record was written in full.
        EXPECT_EQ(values.Problem, "");
    }
}

// The sum is compared only when the total and all split amounts are readable, so "-30,00" brings
// no second message about the sum. Each kind of fault is told once: of "-10,00" and "-20,00" only
// the first is named, and two groups without amounts give one message. The last category and the
// last memo may come from different groups, as in "Extra|lunch|28.98".
TEST(IifRecordValues, GroupsThatCannotBeWrittenWholeGiveOneBalancedLineAndAProblem) {
    struct Case {
        const char* total;
        std::vector<Group> groups;
        std::string line;   // the single SPL line: last S, last E, total turned
        // The sum is shown with as many decimals as the longest value compared: -10 against
        // -10.001 reads "-10.000".
        const char* problem;
    };
    const Case cases[] = {
        {"-28.98",
         {{"Dining", "lunch", "-19.99"}, {"Tips", nullptr, "-8.99"}, {"Extra", nullptr, "-1.00"}},
         "Extra|lunch|28.98",
         "the split amounts add up to -29.98, not -28.98"},
        {"-28.98", {{"Tips", "tip", "-8.99"}}, "Tips|tip|28.98", "the split amounts add up to -8.99, not -28.98"},
        // today's fault: a "$" amount with the total's sign is not turned twice
        {"-12.50", {{"Fuel", nullptr, "12.50"}}, "Fuel||12.50", "the split amounts add up to 12.50, not -12.50"},
        {"-1,140.17",
         {{"[Liability]", "principal", "-952.67"}, {"Mortgage Int", "interest", "-187.49"}},
         "Mortgage Int|interest|1140.17",
         "the split amounts add up to -1140.16, not -1140.17"},
        {"-10.001", {{"A", nullptr, "-10"}}, "A||10.001", "the split amounts add up to -10.000, not -10.001"},
        {"-30.00", {{"A", "a", "-10.00"}, {"B", "b", nullptr}}, "B|b|30.00", "a split has no amount"},
        {"-30.00",
         {{"A", nullptr, nullptr}, {"B", nullptr, "-30.00"}, {"C", nullptr, nullptr}},
         "C||30.00",
         "a split has no amount"},
        {"-30.00", {{"A", nullptr, "-10,00"}, {"B", nullptr, "-20,00"}}, "B||30.00",
         "the amount \"-10,00\" is not a number"},
        {"-30,00", {{"A", nullptr, "-10.00"}, {"B", nullptr, "-20.00"}}, "B||30,00",
         "the amount \"-30,00\" is not a number"},
        {"", {{"A", nullptr, "-10.00"}, {"B", nullptr, "-20.00"}}, "B||", "no amount"},
        {"-30.00",
         {{"A", nullptr, "x"}, {"B", nullptr, nullptr}, {"C", nullptr, "-30.00"}},
         "C||30.00",
         "the amount \"x\" is not a number; a split has no amount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CIifRecordValues values = IifRecordValues(RecordOf("1/15/98", c.total, c.groups));
        // Exactly one line is expected, so no group may be written beside the fallback line.
        EXPECT_EQ(Texts(values), std::vector<std::string>{c.line});
        EXPECT_EQ(values.Problem, c.problem);
    }
}

// Messages are joined by "; ", the date before the amount. An unreadable total still has its sign
// turned for the SPL line ("abc" gives "-abc"), but an empty one stays empty and does not become a
// lone "-".
TEST(IifRecordValues, TheDateAndTheTotalAreCleanedOrReportedTogether) {
    struct Case {
        const char* date;
        const char* total;
        const char* writtenDate;
        const char* writtenTotal;
        const char* splitAmount;
        const char* problem;
    };
    const Case cases[] = {
        {"1/15' 4", "-$1,234.56", "1/15/2004", "-1234.56", "1234.56", ""},
        {"2020-01-15", "-5.00", "2020-01-15", "-5.00", "5.00", "the date \"2020-01-15\" is not month/day/year"},
        {"1/2/03", "", "1/2/03", "", "", "no amount"},
        {"", "", "", "", "", "no date; no amount"},
        {"1/2/03", " 12,50", "1/2/03", " 12,50", "-12,50", "the amount \" 12,50\" is not a number"},
        {"1.2.03", "abc", "1.2.03", "abc", "-abc",
         "the date \"1.2.03\" is not month/day/year; the amount \"abc\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CIifRecordValues values = IifRecordValues(RecordOf(c.date, c.total, {}));
        EXPECT_EQ(values.Date, c.writtenDate);
        EXPECT_EQ(values.Amount, c.writtenTotal);
        // Even a record without split groups has one line; the ASSERT guards the access to the
        // first element below.
        ASSERT_EQ(values.Splits.size(), 1u);
        EXPECT_EQ(values.Splits[0].Amount, c.splitAmount);
        EXPECT_EQ(values.Problem, c.problem);
    }
}

TEST(IifRecordValues, SplitSumsAreExactForLongAmounts) {
    // More digits than any machine number holds: a rounding sum would call these equal.
    const CIifRecordValues equal = IifRecordValues(RecordOf(
        "1/1/01", "-100000000000000000000.01", {{"A", nullptr, "-99999999999999999999.99"}, {"B", nullptr, "-0.02"}}));
    // 99999999999999999999.99 + 0.02 carries through every digit up to 100000000000000000000.01,
    // which a double, with its 15 to 17 significant digits, could not tell from the sum one cent
    // lower.
    EXPECT_EQ(equal.Problem, "");
    EXPECT_EQ(Texts(equal), (std::vector<std::string>{"A||99999999999999999999.99", "B||0.02"}));
    const CIifRecordValues off = IifRecordValues(RecordOf(
        "1/1/01", "-100000000000000000000.01", {{"A", nullptr, "-99999999999999999999.99"}, {"B", nullptr, "-0.01"}}));
    EXPECT_EQ(off.Problem, "the split amounts add up to -100000000000000000000.00, not -100000000000000000000.01");
    // Positive and negative parts that cancel.
    const CIifRecordValues cancel =
        IifRecordValues(RecordOf("1/1/01", "0.00", {{"A", nullptr, "1000.00"}, {"B", nullptr, "-1,000.00"}}));
    // The comma has to be gone from "-1,000.00" before adding, or the two parts would not cancel
    // to 0.00.
    EXPECT_EQ(cancel.Problem, "");
    EXPECT_EQ(Texts(cancel), (std::vector<std::string>{"A||-1000.00", "B||1000.00"}));
}

}  // namespace

// A message names a value, however long the value is.
TEST(IifValues, ReportsNameLongValuesByTheirStart) {
    const CString huge(100000, '7');
    EXPECT_EQ(ShortForReport("1/15/98"), "1/15/98");
    // The dots come on top of the 40 characters kept, so the result has 43; a value within the
    // limit gets no dots.
    EXPECT_EQ(ShortForReport(huge), std::string(40, '7') + "...");
    EXPECT_EQ(QuotedForReport("12,50"), "\"12,50\"");
}
