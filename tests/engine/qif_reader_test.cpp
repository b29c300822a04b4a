// The QIF line rules: where each value goes, section headers, invalid lines.
#include "engine/conversion_harness.h"

using harness::Harness;
using harness::Record;

namespace {

// A run that only reads: lines go straight to ProcessLine.
class Reader : public ::testing::Test {
protected:
    // Each test starts with the account set and a run begun. Tests that loop over cases call
    // BeginRun again themselves and do not set the account again.
    void SetUp() override {
        run.SetCreditCardAccount("Visa Card");
        run.BeginRun();
    }
    // Every line is handed over, even after one that stopped the run, because GetStopReading is
    // not consulted here. That no line is read after an invalid one is tested through a whole run,
    // in LinesAfterAnInvalidLineAreNotRead.
    void Feed(const std::vector<std::string>& lines) {
        for (const auto& l : lines) run.ProcessLine(l);
    }
    const CQifTransaction& record() const { return run.GetRecord(); }
    void ExpectStillReading() const {
        EXPECT_FALSE(run.GetStopReading());
        EXPECT_TRUE(run.GetResult());
        EXPECT_FALSE(run.GetReportPending());
        EXPECT_EQ(run.GetReason(), "");
    }
    void ExpectStoppedOnInvalidInput() const {
        EXPECT_TRUE(run.GetStopReading());
        EXPECT_FALSE(run.GetResult());
        EXPECT_TRUE(run.GetReportPending());
        EXPECT_EQ(run.GetReason(), "the input file contains invalid information.  No output will be generated.");
    }
    CQifConverter run;
};

struct FieldCase {
    const char* line;
    // A pointer to member, so that one table can name a different field of the record for each
    // line.
    CString CQifTransaction::*field;
    const char* value;
};

// Blanks, tabs and a carriage return go from the end of a value, while leading ones stay. The byte
// A0 is no blank here, so in the last case it stays and so does the space before it.
TEST_F(Reader, EachKindFillsItsFieldWithTheRestOfTheLineTrimmedAtItsEndOnly) {
    const FieldCase cases[] = {
        {"D1/15/98", &CQifTransaction::Date, "1/15/98"},
        {"T-45.20", &CQifTransaction::Amount, "-45.20"},
        {"PCorner Hardware", &CQifTransaction::Payee, "Corner Hardware"},
        {"P  two leading blanks", &CQifTransaction::Payee, "  two leading blanks"},
        {"MShelf brackets \t \r", &CQifTransaction::Memo, "Shelf brackets"},
        {"M\tinner\ttabs stay\t", &CQifTransaction::Memo, "\tinner\ttabs stay"},
        {"N1042", &CQifTransaction::Number, "1042"},
        {"C*", &CQifTransaction::Cleared, "*"},
        {"LRepairs", &CQifTransaction::Category, "Repairs"},
        {"SSplit Cat", &CQifTransaction::SplitCategory, "Split Cat"},
        {"ESplit memo", &CQifTransaction::SplitMemo, "Split memo"},
        {"$12.00", &CQifTransaction::SplitAmount, "12.00"},
        {"T     30.00", &CQifTransaction::Amount, "     30.00"},
        {"P", &CQifTransaction::Payee, ""},
        {"PCaf\xC3\xA9 \xA0", &CQifTransaction::Payee, "Caf\xC3\xA9 \xA0"},
    };
    for (const auto& c : cases) {
        run.BeginRun();
        run.ProcessLine(c.line);
        EXPECT_EQ(record().*c.field, c.value) << c.line;
        ExpectStillReading();
    }
}

// The payee and memo lines alternate, so a value is replaced even when a line of another kind came
// between, and neither field disturbs the other.
TEST_F(Reader, ALaterLineOfTheSameKindReplacesTheEarlierValue) {
    Feed({"PFirst", "MOne", "PSecond", "MTwo"});
    EXPECT_EQ(record().Payee, "Second");
    EXPECT_EQ(record().Memo, "Two");
}

// Address lines add up instead of replacing one another, and here the earliest win: of seven, "1"
// to "5" fill indexes 0 to 4, and "6" and "7" are dropped without stopping the run.
TEST_F(Reader, AddressLinesKeepTheFirstFive) {
    Feed({"A1", "A2", "A3", "A4", "A5", "A6", "A7"});
    EXPECT_EQ(record().GetAddressCount(), 5);
    EXPECT_EQ(record().GetAddressLine(0), "1");
    EXPECT_EQ(record().GetAddressLine(4), "5");
}

// A line of blanks alone is passed over, form feed and vertical tab included. A blank followed by
// text is another matter: outside a skipped section it stops the run, as " PIndented payee" does
// further down.
TEST_F(Reader, BlankLinesHaveNoEffect) {
    Feed({"PPayee", "", " ", "\t", "\r", "\f\v \t", "MMemo"});
    ExpectStillReading();
    EXPECT_EQ(record().Payee, "Payee");
    EXPECT_EQ(record().Memo, "Memo");
}

TEST_F(Reader, HeadersSwitchSectionsByTheirStart) {
    struct Step {
        const char* header;
        bool skipAfter;
    };
    // Applied in this order, each from the state the one before left.
    const Step steps[] = {
        {"!Option:AutoSwitch", false},    // not a section: state stays
        {"!Type:Bank", true},
        {"!Type:CCard", false},
        {"!Type:Cat", true},
        {"!Type:CCard and more", false},  // the first ten characters decide
        {"!type:Bank", false},            // lower case is no section header
        {"!Type:CCar", true},             // shorter than ten: compared whole
        {"!Clear:AutoSwitch", true},
        {"!Type:CCard   ", false},
        {"!Account", true},               // account lists are passed over
        {"!Option:AutoSwitch", true},
        {"!Type:CCard", false},
        {"!Accounts and more", true},
        {"! Type:CCard", true},           // a blank after "!" is part of the value
        {"!", true},
    };
    // No BeginRun between the steps, so adding or moving one changes what the later ones prove.
    // "!Option:AutoSwitch" stands in the table twice for this reason: it leaves false as false
    // and, after "!Account", true as true. The ten characters compared are counted after the "!",
    // as "Type:CCard" is ten long.
    for (const auto& s : steps) {
        run.ProcessLine(s.header);
        EXPECT_EQ(run.GetSkipSection(), s.skipAfter) << s.header;
    }
    // No header stops the run, not even an unknown one or a bare "!".
    ExpectStillReading();
}

TEST_F(Reader, UnrecognisedLinesStopTheRunOutsideSkippedSections) {
    const char* const lines[] = {
        " PIndented payee", "\tPTab before the kind", "pLower case", "UUnknown letter", "FFlag",
        "1", "#comment", "BBalance", "XExtra", "\xC3\xA9", "\xA0PNo-break space",
    };
    for (const char* line : lines) {
        // The line before has already stopped the run and set its reason. Without a new start, the
        // checks would pass on what that line left behind.
        run.BeginRun();
        run.ProcessLine(line);
        ExpectStoppedOnInvalidInput();
    }
}

TEST_F(Reader, UnrecognisedLinesInsideSkippedSectionsHaveNoEffect) {
    const char* const lines[] = {" PIndented", "pLower", "UUnknown", "B105.20", "#comment", "\xC3\xA9"};
    for (const char* line : lines) {
        run.BeginRun();
        // The payee is stored although the section is skipped, which gives the check below a value
        // that the odd line could have disturbed.
        Feed({"!Type:Bank", "PKept"});
        run.ProcessLine(line);
        ExpectStillReading();
        EXPECT_EQ(record().Payee, "Kept") << line;
    }
}

TEST_F(Reader, AnAccountBlockIsPassedOverUntilTheNextTypeHeader) {
    Feed({"!Option:AutoSwitch", "!Account", "NChecking", "TBank", "B105.20", "^", "!Clear:AutoSwitch"});
    ExpectStillReading();
    EXPECT_TRUE(run.GetSkipSection());
    // The "^" that closes the account block counts as a record read, though nothing is written for
    // it. "B105.20" would have stopped the run outside a skipped section.
    EXPECT_EQ(run.GetReadCount(), 1);
    EXPECT_EQ(run.GetWrittenCount(), 0);
    run.ProcessLine("!Type:CCard");
    EXPECT_FALSE(run.GetSkipSection());
}

TEST_F(Reader, AnEndOfRecordInASkippedSectionCountsAndClearsTheRecord) {
    Feed({"!Type:Bank", "D1/2/03", "T-5", "PBank payee", "MBank memo", "N7", "C*", "LFees", "ABank address",
          "SSplit", "ESplit memo", "$5", "^ trailing text"});
    // The first character alone makes "^ trailing text" an end of record.
    EXPECT_EQ(run.GetReadCount(), 1);
    EXPECT_EQ(run.GetWrittenCount(), 0);
    const CQifTransaction& r = record();
    // Lines of a skipped section fill the record like any others, so the end of record has to
    // empty each of these fields. Only the account outlives it.
    for (const CString* f : {&r.Date, &r.Amount, &r.Payee, &r.Memo, &r.Number, &r.Cleared, &r.Category,
                             &r.SplitCategory, &r.SplitMemo, &r.SplitAmount})
        EXPECT_EQ(*f, "");
    EXPECT_EQ(r.GetAddressLine(0), "");
    EXPECT_EQ(r.Account, "Visa Card");
}

// ---- through a whole run, where records reach the writer ----------------------------

TEST(ReaderRun, TheSplitAmountIsTheAmountWithItsSignTurned) {
    struct Case {
        std::vector<std::string> lines;
        const char* trnsAmount;
        const char* splAmount;
    };
    const Case cases[] = {
        {{"T-12.50"}, "-12.50", "12.50"},
        {{"T40.00"}, "40.00", "-40.00"},
        {{}, "", ""},
        // a "$" line that disagrees with the total is not written
        {{"T-12.50", "$-3.00"}, "-12.50", "12.50"},
        {{"$7.25", "T-12.50"}, "-12.50", "12.50"},
        {{"T1,000.00"}, "1000.00", "-1000.00"},
        // right-aligned amounts of bank downloads: the sign after the padding
        {{"T   -140.00"}, "-140.00", "140.00"},
        {{"T     30.00"}, "30.00", "-30.00"},
    };
    for (const auto& c : cases) {
        Harness h;
        auto lines = c.lines;
        // The same date, payee and category follow the lines of each case, so the cases differ in
        // their amounts alone.
        lines.insert(lines.end(), {"D1/15/98", "PCorner Hardware", "LRepairs"});
        ASSERT_TRUE(h.Convert(Record(lines)));
        auto body = h.Body();
        ASSERT_EQ(body.size(), 3u);
        // Field 6 holds the amount in both kinds of line: body[0] is the TRNS line and body[1] its
        // SPL line. For "T1,000.00" the comma is gone from both, giving 1000.00 and -1000.00.
        EXPECT_EQ(harness::Fields(body[0]).at(6), c.trnsAmount);
        EXPECT_EQ(harness::Fields(body[1]).at(6), c.splAmount) << c.trnsAmount;
    }
}

TEST(ReaderRun, TwoSplitGroupsAreWrittenAsTwoSplLinesWithTheirOwnValues) {
    Harness h;
    // Each "S" line opens a group. With two groups the "$" amounts are written, each with its sign
    // turned: -10.00 and -20.00 become 10.00 and 20.00, which balance the -30.00 of the total.
    ASSERT_TRUE(h.Convert(Record({"PCorner Hardware", "LRepairs", "T-30.00", "SFirst cat", "EOnly first memo",
                                  "$-10.00", "SSecond cat", "$-20.00"})));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 4u);
    const auto first = harness::Fields(body[1]);
    const auto second = harness::Fields(body[2]);
    ASSERT_EQ(first.size(), 13u);
    ASSERT_EQ(second.size(), 13u);
    EXPECT_EQ(first[5], "First cat");
    EXPECT_EQ(first[6], "10.00");
    EXPECT_EQ(first[8], "Only first memo");
    EXPECT_EQ(second[5], "Second cat");
    EXPECT_EQ(second[6], "20.00");
    EXPECT_EQ(second[8], "") << "a memo belongs to its own group";
    EXPECT_EQ(body[3], "ENDTRNS");
}

TEST(ReaderRun, ValuesOfASkippedSectionDoNotLeakIntoTheNextCreditCardRecord) {
    Harness h;
    // The bank record sets a date, amount, memo, number, cleared mark and address that the card
    // record lacks, so anything carried over would show in the TRNS line, which is compared whole
    // below.
    ASSERT_TRUE(h.Convert("!Type:Bank\nD3/3/03\nT-9\nPBank payee\nMBank memo\nN77\nC*\nABank street\n^\n"
                          "!Type:CCard\nPCorner Hardware\nLRepairs\n^\n"));
    EXPECT_EQ(h.run->GetReadCount(), 2);
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0], "TRNS\tCREDIT CARD\t\tVisa Card\tCorner Hardware\tRepairs\t\t\t\t\tN\t\t\t\t");
}

TEST(ReaderRun, HeadersDoNotEndARecordAndARecordWithoutEndIsNotWritten) {
    Harness h;
    // The payee comes before the header and the category after it, yet both belong to the one
    // record that "^" ends. The last two lines have no "^" and so are neither counted nor written.
    ASSERT_TRUE(h.Convert("PCorner Hardware\n!Type:CCard\nLRepairs\nT-1.00\n^\nPCorner Hardware\nLRepairs\n"));
    EXPECT_EQ(h.run->GetReadCount(), 1);
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(harness::Fields(body[0]).at(4), "Corner Hardware");
}

TEST(ReaderRun, LinesAfterAnInvalidLineAreNotRead) {
    Harness h;
    EXPECT_FALSE(h.Convert(harness::GoodRecord(1) + " PIndented\n" + harness::GoodRecord(2)));
    // The first record was written before the bad line was met, and it still counts although
    // Convert returns false. The total of 2 covers the whole input, while the read count stops at
    // 1.
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    EXPECT_EQ(h.run->GetReadCount(), 1);
    EXPECT_EQ(h.run->GetTotalCount(), 2);
}

}  // namespace
