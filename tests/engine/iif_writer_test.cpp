// The IIF text of a run: header lines and the three lines of each record.
#include "engine/conversion_harness.h"

using harness::Fields;
using harness::Harness;
using harness::Record;

namespace {

const std::string kHeader =
    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tTO PRINT\tADDR1\tADDR2\tADDR3\r\n"
    "!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tQNTY\tPRICE\tINVITEM\tPAYMETH\r\n"
    "!ENDTRNS\r\n";

// With no split lines, the total itself is turned: T-45.20 gives -45.20 on TRNS and 45.20 on SPL.
// The memo goes to TRNS only, and the class and memo of SPL stay empty.
TEST(IifWriter, TheWorkedExampleGivesExactlyTheseBytes) {
    Harness h;
    ASSERT_TRUE(h.Convert("!Type:CCard\nD1/15/98\nT-45.20\nPCorner Hardware\nLRepairs\nMShelf brackets\nC*\n^\n"));
    EXPECT_EQ(h.Output(), kHeader +
                              "TRNS\tCREDIT CARD\t1/15/98\tVisa Card\tCorner Hardware\tRepairs\t-45.20\t\t"
                              "Shelf brackets\t*\tN\t\t\t\t\r\n"
                              "SPL\tCREDIT CARD\t1/15/98\tRepairs\tCorner Hardware\t\t45.20\t\t\t*\t\t\t\r\n"
                              "ENDTRNS\r\n");
    EXPECT_TRUE(h.runner.opened.empty()) << "both names resolved: no prompt";
    EXPECT_TRUE(h.boxes.Boxes().empty());
    ASSERT_EQ(h.autoAssociation->GetCount(), 1);
    // Pairs are stored in capitals, whatever the spelling in the lists or the record.
    EXPECT_EQ(h.autoAssociation->GetKey(0), "CORNER HARDWARE");
    EXPECT_EQ(h.autoAssociation->GetValue(0), "REPAIRS");
}

// Nearly every value differs from the others, so one that lands in the wrong field shows. With a
// split group, SPL takes its class, memo and amount from the group, while date, name and cleared
// mark repeat those of TRNS; the document number stays on TRNS.
TEST(IifWriter, EveryFieldOfTheTwoLinesComesFromItsPlace) {
    Harness h;
    ASSERT_TRUE(h.Convert(Record({"D12/31/99", "T-1.50", "N1042", "PCorner Hardware", "Lrepairs", "MMemo text",
                                  "CX", "A1 Main St", "ASuite 2", "ATown", "SSplit cat", "ESplit memo",
                                  "$-1.50"})));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3u);
    const std::vector<std::string> trns = {"TRNS",    "CREDIT CARD", "12/31/99",  "Visa Card", "Corner Hardware",
                                           "repairs", "-1.50",       "1042",      "Memo text", "X",
                                           "N",       "1 Main St",   "Suite 2",   "Town",      ""};
    const std::vector<std::string> spl = {"SPL",       "CREDIT CARD", "12/31/99", "Repairs", "Corner Hardware",
                                          "Split cat", "1.50",        "",         "Split memo", "X",
                                          "",          "",            ""};
    EXPECT_EQ(Fields(body[0]), trns);
    EXPECT_EQ(Fields(body[1]), spl) << "the account is written as the list stores it";
    EXPECT_EQ(body[2], "ENDTRNS");
}

TEST(IifWriter, AddressFieldsHoldTheFirstThreeLinesOnly) {
    struct Case {
        std::vector<std::string> address;
        std::vector<std::string> written;
    };
    // An empty "A" line still takes up its place: "A" followed by "ASecond" leaves the first
    // address field empty and does not move "Second" up.
    const Case cases[] = {
        {{}, {"", "", ""}},
        {{"AOne"}, {"One", "", ""}},
        {{"AOne", "ATwo", "AThree", "AFour", "AFive"}, {"One", "Two", "Three"}},
        {{"A", "ASecond"}, {"", "Second", ""}},
    };
    for (const auto& c : cases) {
        Harness h;
        auto lines = c.address;
        lines.insert(lines.end(), {"PCorner Hardware", "LRepairs"});
        ASSERT_TRUE(h.Convert(Record(lines)));
        auto body = h.Body();
        ASSERT_EQ(body.size(), 3u);
        auto trns = Fields(body[0]);
        ASSERT_EQ(trns.size(), 15u);
        // The address stands in fields 11 to 13, counted from 0; field 14 is always empty.
        EXPECT_EQ(std::vector<std::string>(trns.begin() + 11, trns.begin() + 14), c.written);
        EXPECT_EQ(trns[14], "");
    }
}

// A tab left in a value would shift all fields after it, and a stray CR could be taken for a line
// end. The account set on the run needs the same treatment as values from the file.
TEST(IifWriter, TabsAndCarriageReturnsInsideValuesBecomeSpaces) {
    Harness h;
    h.run->SetCreditCardAccount("Visa\tCard");
    ASSERT_TRUE(h.Convert(Record({"D1/\t2/98", "T-1.00", "N\t7", "PCorner Hardware", "LRepairs", "MTab\there",
                                  "MCR\rhere\tand tab", "C\t*", "AStreet\t1", "SSplit\tcat", "ESplit\rmemo",
                                  "$-1\t.00"})));
    auto body = h.Body();   // also checks that no line holds a stray CR
    ASSERT_EQ(body.size(), 3u);
    auto trns = Fields(body[0]);
    auto spl = Fields(body[1]);
    ASSERT_EQ(trns.size(), 15u);
    ASSERT_EQ(spl.size(), 13u);
    EXPECT_EQ(trns[2], "1/2/98") << "blanks leave dates and amounts";
    EXPECT_EQ(trns[3], "Visa Card");
    EXPECT_EQ(trns[7], " 7");
    // The record has two M lines, and the second one is the memo that is written.
    EXPECT_EQ(trns[8], "CR here and tab");
    EXPECT_EQ(trns[9], " *");
    EXPECT_EQ(trns[11], "Street 1");
    EXPECT_EQ(spl[5], "Split cat");
    EXPECT_EQ(spl[6], "1.00");
    EXPECT_EQ(spl[8], "Split memo");
}

// Wherever a tab or CR stands in a value, it alone becomes a space; records
// one after another, long and short, are each written whole.
TEST(IifWriter, ATabOrCarriageReturnAnywhereInAValueBecomesASpace) {
    Harness h;
    std::string qif;
    std::vector<std::string> memos;
    // The lengths lie on both sides of 8 and 16, where a scan that works in blocks would pass from
    // whole blocks to the rest. With each position and both characters they make 2 * 98 = 196
    // records in one run.
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 40u}) {
        for (size_t at = 0; at < length; ++at) {
            for (char c : {'\t', '\r'}) {
                std::string memo(length, 'm');
                memo[at] = c;
                // The closing "x" keeps a CR in the last place from standing at the end of the
                // line, where it would read as part of the line end.
                qif += Record({"PCorner Hardware", "LRepairs", "T-1.00", "M" + memo + "x"});
                memo[at] = ' ';
                memos.push_back(memo + "x");
            }
        }
    }
    ASSERT_TRUE(h.Convert(qif));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3 * memos.size());
    for (size_t i = 0; i < memos.size(); ++i) {
        const auto trns = Fields(body[3 * i]);
        // A tab that survived would split the memo and give more than 15 fields.
        ASSERT_EQ(trns.size(), 15u) << i;
        EXPECT_EQ(trns[8], memos[i]) << i;
    }
}

TEST(IifWriter, ClassRepeatsTheCategoryWhateverAccountIsWritten) {
    Harness h;
    // Maps the category to another account beforehand, so the run needs no prompt: the class keeps
    // "Home Repairs" while SPL is booked to "Repairs".
    h.autoAccount->Add("Home Repairs", "Repairs", false);
    ASSERT_TRUE(h.Convert(Record({"PCorner Hardware", "LHome Repairs", "T-3.00"})));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(Fields(body[0]).at(5), "Home Repairs");
    EXPECT_EQ(Fields(body[1]).at(3), "Repairs");
    EXPECT_TRUE(h.runner.opened.empty());
}

TEST(IifWriter, AQuotedVendorIsWrittenWithItsQuotesInBothNameFields) {
    Harness h;
    ASSERT_TRUE(h.Convert(Record({"PSmith, John", "LRent", "T-800.00"})));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 3u);
    // The payee in the record has no quotes; the name written is the one with quotes, in TRNS and
    // SPL alike.
    EXPECT_EQ(Fields(body[0]).at(4), "\"Smith, John\"");
    EXPECT_EQ(Fields(body[1]).at(4), "\"Smith, John\"");
}

TEST(IifWriter, EachWrittenRecordReplacesTheVendorsEarlierAccountPair) {
    Harness h;
    h.autoAssociation->Add("Shell Oil", "Checking", true);
    h.autoAssociation->Add("Other", "Rent", true);
    ASSERT_TRUE(h.Convert(Record({"PShell Oil", "LAuto:Fuel", "T-20.00"}) +
                          Record({"PCorner Hardware", "LRepairs", "T-2.00"})));
    // Three pairs, not four: the old pair of Shell Oil is removed and the new one added at the
    // end, which is why OTHER has moved to the front.
    ASSERT_EQ(h.autoAssociation->GetCount(), 3);
    EXPECT_EQ(h.autoAssociation->GetKey(0), "OTHER");
    EXPECT_EQ(h.autoAssociation->GetKey(1), "SHELL OIL");
    EXPECT_EQ(h.autoAssociation->GetValue(1), "AUTO:FUEL");
    EXPECT_EQ(h.autoAssociation->GetKey(2), "CORNER HARDWARE");
}

// Key and value are the same text here, and the pair must still be stored.
TEST(IifWriter, AVendorNamedLikeItsAccountIsPairedAllTheSame) {
    Harness h("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tOffice Supplies\tEXP\n!VEND\tNAME\nVEND\tOffice Supplies\n");
    ASSERT_TRUE(h.Convert(Record({"POffice Supplies", "LOffice Supplies", "T-4.00"})));
    ASSERT_EQ(h.autoAssociation->GetCount(), 1);
    EXPECT_EQ(h.autoAssociation->GetKey(0), "OFFICE SUPPLIES");
    EXPECT_EQ(h.autoAssociation->GetValue(0), "OFFICE SUPPLIES");
}

TEST(IifWriter, RecordsFollowOneAnotherInFileOrder) {
    Harness h;
    ASSERT_TRUE(h.Convert(harness::GoodRecord(1) + harness::GoodRecord(2) + harness::GoodRecord(3)));
    auto body = h.Body();
    ASSERT_EQ(body.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        // The amounts -1.00, -2.00 and -3.00 tell the records apart, so a swapped or repeated one
        // shows.
        EXPECT_EQ(Fields(body[3 * i]).at(6), "-" + std::to_string(i + 1) + ".00");
        EXPECT_EQ(Fields(body[3 * i + 1]).at(0), "SPL");
        EXPECT_EQ(body[3 * i + 2], "ENDTRNS");
    }
    EXPECT_EQ(h.run->GetWrittenCount(), 3);
}

}  // namespace
