// Records with split groups through a whole run: every group on its own SPL
// line, balanced transactions, and the records QuickBooks would take amiss
// reported once each.
#include <string>
#include <vector>

#include "engine/conversion_harness.h"

using harness::Fields;
using harness::Harness;
using harness::Record;

namespace {

// "Number|date|total|what" of each problem the run reported.
struct Reports {
    // The callback keeps the address of this object, so the object must stay where it is, neither
    // copied elsewhere nor destroyed, for as long as the run can report a problem.
    explicit Reports(CQifConverter& run) {
        run.SetProblemCallback([this](const CQifConverter::RecordProblem& p) {
            seen.push_back(std::to_string(p.recordNumber) + "|" + p.date + "|" + p.total + "|" + p.what);
        });
    }
    std::vector<std::string> seen;
};

TEST(SplitRecords, AQuickenCardFileIsWrittenGroupByGroupAndBalanced) {
    Harness h;
    Reports reports(*h.run);
    ASSERT_TRUE(h.ConvertFile(testsupport::HandFixture("engine/card-splits.qif")));
    // No dialog was opened, so the lines below came about without any answer from a user.
    EXPECT_TRUE(h.runner.opened.empty());
    const std::string card = "\tVisa Card\t";
    const std::vector<std::string> expected = {
        // two groups that add up: one line each, signs turned
        "TRNS\tCREDIT CARD\t1/15/2004" + card + "Corner Hardware\tRepairs\t-28.98\t\t\t\tN\t\t\t\t",
        "SPL\tCREDIT CARD\t1/15/2004\tRepairs\tCorner Hardware\tRepairs\t19.99\t\tshelf brackets\t\t\t\t",
        "SPL\tCREDIT CARD\t1/15/2004\tRepairs\tCorner Hardware\tAuto:Fuel\t8.99\t\tgas can\t\t\t\t",
        "ENDTRNS",
        // one group that does not: the whole amount on one line
        "TRNS\tCREDIT CARD\t1/16/2004" + card + "Corner Hardware\tRepairs\t-28.98\t\t\t\tN\t\t\t\t",
        "SPL\tCREDIT CARD\t1/16/2004\tRepairs\tCorner Hardware\tRepairs\t28.98\t\tshelf brackets\t\t\t\t",
        "ENDTRNS",
        // five groups; "$" and thousands commas gone, a four-digit apostrophe year kept
        "TRNS\tCREDIT CARD\t1/17/2004" + card + "Shell Oil\tAuto:Fuel\t-1140.17\t\t\t\tN\t\t\t\t",
        "SPL\tCREDIT CARD\t1/17/2004\tAuto:Fuel\tShell Oil\tAuto:Fuel\t1000.00\t\tfuel\t\t\t\t",
        "SPL\tCREDIT CARD\t1/17/2004\tAuto:Fuel\tShell Oil\tRepairs\t100.00\t\ttyres\t\t\t\t",
        "SPL\tCREDIT CARD\t1/17/2004\tAuto:Fuel\tShell Oil\tRent\t30.17\t\t\t\t\t\t",
        "SPL\tCREDIT CARD\t1/17/2004\tAuto:Fuel\tShell Oil\tOffice Supplies\t9.00\t\tpens\t\t\t\t",
        "SPL\tCREDIT CARD\t1/17/2004\tAuto:Fuel\tShell Oil\t[Visa Card]\t1.00\t\trefund\t\t\t\t",
        "ENDTRNS",
        // a group without amount: the whole amount, last category and memo
        "TRNS\tCREDIT CARD\t1/1/2000" + card + "Shell Oil\tAuto:Fuel\t-12.50\t\t\t\tN\t\t\t\t",
        "SPL\tCREDIT CARD\t1/1/2000\tAuto:Fuel\tShell Oil\tRepairs\t12.50\t\tno amount\t\t\t\t",
        "ENDTRNS",
    };
    EXPECT_EQ(h.Body(), expected);
    // The reports quote date and total as the file has them, with the inner spaces and the
    // apostrophe, while the output holds the converted forms: "1/16' 4" here is 1/16/2004 there.
    EXPECT_EQ(reports.seen, (std::vector<std::string>{"2|1/16' 4|-28.98|the split amounts add up to -8.99, not -28.98",
                                                      "4|1/ 1'00|   -12.50|a split has no amount"}));
    EXPECT_EQ(h.run->GetProblemCount(), 2);
    // The first problem stays that of record 2; the later one of record 4 does not replace it.
    EXPECT_EQ(h.run->GetFirstProblem().recordNumber, 2);
    EXPECT_EQ(h.run->GetFirstProblem().what, "the split amounts add up to -8.99, not -28.98");
    EXPECT_EQ(h.run->GetCreditCardRecordCount(), 4);
    EXPECT_EQ(h.run->GetSectionTypes(), std::vector<CString>{"Type:CCard"});
    // A problem is reported, not shown: the run's own messages are unchanged.
    EXPECT_TRUE(h.boxes.Boxes().empty());
    // The two records with a problem count as written too: a report does not hold a record back.
    EXPECT_EQ(h.run->GetWrittenCount(), 4);
}

// Record 1 has two faults, joined by "; " into one report. Record 2 has no T line, so its total is
// empty, and its split of -3.00 adds no second fault about the sum.
TEST(SplitRecords, OneProblemPerRecordWithItsFaultsJoined) {
    Harness h;
    Reports reports(*h.run);
    ASSERT_TRUE(h.Convert(Record({"D2020-01-15", "T12,50", "PCorner Hardware", "LRepairs"}) +
                          Record({"D1/2/03", "PCorner Hardware", "LRepairs", "SRepairs", "$-3.00"}) +
                          harness::GoodRecord(3)));
    EXPECT_EQ(reports.seen,
              (std::vector<std::string>{
                  "1|2020-01-15|12,50|the date \"2020-01-15\" is not month/day/year; the amount \"12,50\" is not a number",
                  "2|1/2/03||no amount"}));
    auto body = h.Body();
    // Three records of three lines each, TRNS, SPL and ENDTRNS, so body[0] and body[3] are TRNS
    // lines and body[1] and body[4] their SPL lines. The assertion stops the test before a shorter
    // body is indexed.
    ASSERT_EQ(body.size(), 9u);
    // Values QuickBooks cannot read are written as read; an empty amount stays empty on both lines.
    EXPECT_EQ(Fields(body[0]).at(2), "2020-01-15");
    EXPECT_EQ(Fields(body[0]).at(6), "12,50");
    // The sign is turned even on text that is no number: "12,50" becomes "-12,50".
    EXPECT_EQ(Fields(body[1]).at(6), "-12,50");
    EXPECT_EQ(Fields(body[3]).at(6), "");
    // The split's own -3.00 is not used in place of the missing total.
    EXPECT_EQ(Fields(body[4]).at(6), "");
    EXPECT_EQ(Fields(body[4]).at(5), "Repairs");
    EXPECT_EQ(h.run->GetProblemCount(), 2);
    EXPECT_EQ(h.run->GetFirstProblem().date, "2020-01-15");
    EXPECT_EQ(h.run->GetFirstProblem().total, "12,50");
}

TEST(SplitRecords, OnlyWrittenRecordsAreReported) {
    // The second and fourth records are prompted: the first of them ignored,
    // the second cancelled. Each would be a problem if written.
    Harness h;
    Reports reports(*h.run);
    // The answers are used in order: Ignore for record 3 and Cancel for record 5, the two with an
    // unknown payee.
    h.runner.Queue(harness::Ignore());
    h.runner.Queue(harness::Cancel());
    EXPECT_FALSE(h.Convert("!Type:Bank\n" + Record({"D1/1/03", "T-1.00", "PBank", "SFees", "$-2.00"}) +
                           "!Type:CCard\n" + Record({"D1/2/03", "T-9.00", "PCorner Hardware", "LRepairs", "SRepairs"}) +
                           Record({"D1/3/03", "PUnknown", "LRepairs", "T-9.00", "SRepairs", "$-1.00"}) +
                           Record({"D1/4/03", "PCorner Hardware", "LRepairs", "T-4.00", "$-1.00"}) +
                           Record({"D1/5/03", "PUnknown", "LRepairs", "T-9.00", "SRepairs", "$-1.00"})));
    h.ExpectScriptsRan();
    // Record numbers count the bank record, so the third card record is number 4. Its "$" line has
    // no S line before it, yet its -1.00 is still checked against the total. Record 2, whose only
    // group has no amount, is not reported.
    EXPECT_EQ(reports.seen, std::vector<std::string>{"4|1/4/03|-4.00|the split amounts add up to -1.00, not -4.00"});
    // The sums of records 1, 3 and 5 are wrong as well, but none of these was written.
    EXPECT_EQ(h.run->GetProblemCount(), 1);
    // Records handed to the writer, whatever became of them; the bank record was not.
    EXPECT_EQ(h.run->GetCreditCardRecordCount(), 4);
    // Records 2 and 4; record 3 was ignored and record 5 cancelled.
    EXPECT_EQ(h.run->GetWrittenCount(), 2);
}

// Headers that are not of the "!Type:" form are left out, and so is the one spelled "!type:". The
// trailing space of "Bank " is dropped, which makes the later "!Type:Bank" a repeat.
TEST(SplitRecords, SectionTypesAreListedOnceInTheOrderFirstSeen) {
    Harness h;
    ASSERT_TRUE(h.Convert("!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\n!Clear:AutoSwitch\n!Type:Bank \n"
                          "D1/1/03\nT-1.00\n^\n!Type:Cat\nNFees\n^\n!type:Memorized\n!Type:Bank\n!Type:CCard\n" +
                          harness::GoodRecord(1) + "!Type:Cat\n!Type:Oth L\n"));
    EXPECT_EQ(h.run->GetSectionTypes(), (std::vector<CString>{"Type:Bank", "Type:Cat", "Type:CCard", "Type:Oth L"}));
    EXPECT_EQ(h.run->GetCreditCardRecordCount(), 1);
    // Each "^" counts as a record read, whatever its section: the account entry, the bank record,
    // the category and the card record.
    EXPECT_EQ(h.run->GetReadCount(), 4);
}

TEST(SplitRecords, SectionTypesAreKeptToAFewHowEverManyTheFileNames) {
    Harness h;
    std::string qif;
    for (int i = 0; i < 1000; ++i) qif += "!Type:Odd" + std::to_string(i) + "\n";
    ASSERT_TRUE(h.Convert(qif + "!Type:CCard\n" + harness::GoodRecord(1)));
    const auto& types = h.run->GetSectionTypes();
    // Must be an ASSERT: front() and back() below are undefined on an empty list.
    ASSERT_EQ(types.size(), 64u);
    EXPECT_EQ(types.front(), "Type:Odd0");
    // The first 64 names are kept, Odd0 to Odd63, and later ones are dropped. The card section
    // comes as number 1001, so it is not listed.
    EXPECT_EQ(types.back(), "Type:Odd63");
    EXPECT_EQ(h.run->GetCreditCardRecordCount(), 1) << "the card section is read all the same";
}

// The same run object converts twice. The first pass has to leave a problem and section types
// behind, or the empty values after the second would prove nothing.
TEST(SplitRecords, EachRunStartsItsReportsAfresh) {
    Harness h;
    ASSERT_TRUE(h.Convert("!Type:Bank\n^\n!Type:CCard\n" + Record({"PCorner Hardware", "LRepairs", "T-1.00"})));
    ASSERT_EQ(h.run->GetProblemCount(), 1);
    EXPECT_EQ(h.run->GetFirstProblem().what, "no date");
    ASSERT_TRUE(h.Convert(harness::GoodRecord(1) + harness::GoodRecord(2)));
    EXPECT_EQ(h.run->GetProblemCount(), 0);
    // Zero stands for no problem, since records are numbered from 1.
    EXPECT_EQ(h.run->GetFirstProblem().recordNumber, 0);
    EXPECT_EQ(h.run->GetFirstProblem().what, "");
    EXPECT_EQ(h.run->GetCreditCardRecordCount(), 2);
    // The second text has no "!Type:" line, so a name listed here would be left over from the
    // first pass.
    EXPECT_TRUE(h.run->GetSectionTypes().empty());
}

// ---- the record's groups as the reader fills them ------------------------------------

std::vector<std::string> Groups(const CQifTransaction& record) {
    std::vector<std::string> out;
    // An empty part leaves its bars in place: a group with only a category reads "Second||".
    for (const CQifSplit& s : record.GetSplits()) out.push_back(s.Category + "|" + s.Memo + "|" + s.Amount);
    return out;
}

// Values that come before the first S line open a group with no category. Within a group the last
// value wins, so -11.00 replaces -10.00, and the M line belongs to the record and does not touch
// the split memo.
TEST(SplitRecords, EachSLineStartsAGroupAndTheLastValuesAreKeptBeside) {
    CQifConverter run;
    run.SetCreditCardAccount("Visa Card");
    // Lines are fed by hand here, so the account is set and the run begun first, without a file.
    run.BeginRun();
    for (const char* line : {"T-30.00", "EBefore any S", "$-1.00", "SFirst", "EOne", "$-10.00", "$-11.00", "SSecond",
                             "SThird", "$-19.00", "MA memo between", "ELast memo"})
        run.ProcessLine(line);
    // The groups are looked at before the "^" line below, which empties them.
    const CQifTransaction& record = run.GetRecord();
    EXPECT_EQ(Groups(record), (std::vector<std::string>{"|Before any S|-1.00", "First|One|-11.00", "Second||",
                                                        "Third|Last memo|-19.00"}));
    EXPECT_EQ(record.SplitCategory, "Third");
    EXPECT_EQ(record.SplitMemo, "Last memo");
    EXPECT_EQ(record.SplitAmount, "-19.00");
    // The end of the record clears its groups, in a skipped section too.
    run.ProcessLine("!Type:Bank");
    run.ProcessLine("^");
    EXPECT_TRUE(run.GetRecord().GetSplits().empty());
    EXPECT_EQ(run.GetRecord().SplitAmount, "") << "no amount is made up for the record";
}

// Clearing a vector keeps its capacity, here at least 10000 groups, so Reset has to give the
// memory back as well as empty the list.
TEST(SplitRecords, ResetDropsTheGroupsOfAVeryLongRecord) {
    CQifTransaction record("Visa");
    for (int i = 0; i < 10000; ++i) record.AddSplitCategory("Cat");
    ASSERT_EQ(record.GetSplits().size(), 10000u);
    record.Reset();
    EXPECT_TRUE(record.GetSplits().empty());
    EXPECT_LE(record.GetSplits().capacity(), 64u) << "the room of one long record is not kept for the run";
    record.AddSplitAmount("-1.00");
    // An amount after the reset opens a new group, with no category or memo carried over from the
    // old ones.
    EXPECT_EQ(Groups(record), std::vector<std::string>{"||-1.00"});
}

}  // namespace
