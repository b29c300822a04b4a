// A CSV layout: columns found from the header's names, and the one line of
// text it is kept as.
#include <gtest/gtest.h>

#include "engine/csv_layout.h"
#include "platform/profile.h"
#include "test_support.h"

namespace {

// Checks how column roles are worked out from header names and how a layout survives being turned
// into text. A table of headers goes through LayoutFromHeader, while Layouts supplies ordinary and
// awkward layouts that pass through Serialize and Parse, once directly and once by way of a
// profile. ExpectSame compares what comes back with what went in. Text that Parse refuses must
// leave the caller's layout as it was.
std::vector<CString> Cells(std::initializer_list<const char*> cells) { return {cells.begin(), cells.end()}; }

struct HeaderCase {
    std::vector<CString> header;
    // Positions count from 1 and 0 means no such column: in the first case Description, the fourth
    // cell, gives payee 4, and the missing Amount gives 0.
    int date, payee, amount, debit, credit, memo, number, category;
};

TEST(CsvLayout, TheHeaderNamesMapTheColumnsCaseInsensitivePreferredNameFirst) {
    const HeaderCase cases[] = {
        {Cells({"Transaction Date", "Posted Date", "Card No.", "Description", "Category", "Debit", "Credit"}), 1, 4, 0, 6, 7,
         0, 0, 5},
        // The posted date only when no transaction date is named.
        {Cells({"Posted Date", "Transaction Date", "Description", "Amount"}), 2, 3, 4, 0, 0, 0, 0, 0},
        {Cells({"\"Merchant Name\"", "Date", "Amount"}), 2, 0, 3, 0, 0, 0, 0, 0},
        {Cells({"Merchant Name", "Card Used For Transaction", "Date", "Time", "Amount"}), 3, 1, 5, 0, 0, 0, 0, 0},
        {Cells({"Date Processed", "Description", "Amount", ""}), 1, 2, 3, 0, 0, 0, 0, 0},
        {Cells({" TRANS. DATE ", "payee", "MEMO", "Reference", "amount"}), 1, 2, 5, 0, 0, 3, 4, 0},
        {Cells({"Post Date", "Name", "Merchant", "Amount"}), 1, 3, 4, 0, 0, 0, 0, 0},
        // A debit column without a credit column is no sign rule.
        {Cells({"Date", "Description", "Debit"}), 1, 2, 0, 0, 0, 0, 0, 0},
        {Cells({"datum verrichting", "bedrag", "debet"}), 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.front());
        const CCsvLayout layout = LayoutFromHeader(c.header);
        EXPECT_EQ(layout.Date, c.date);
        EXPECT_EQ(layout.Payee, c.payee);
        EXPECT_EQ(layout.Amount, c.amount);
        EXPECT_EQ(layout.Debit, c.debit);
        EXPECT_EQ(layout.Credit, c.credit);
        EXPECT_EQ(layout.Memo, c.memo);
        EXPECT_EQ(layout.Number, c.number);
        EXPECT_EQ(layout.Category, c.category);
        // The header is kept exactly as given, though matching looks past case, outer blanks and
        // quotes: " TRANS. DATE " is found as the date and still stored with its blanks.
        EXPECT_EQ(layout.Header, c.header);
    }
    // Complete means a date plus either an amount or the debit and credit pair; a payee is not
    // required, as this header has none.
    EXPECT_TRUE(LayoutFromHeader(Cells({"Date", "Debit", "Credit"})).IsComplete());
    EXPECT_FALSE(LayoutFromHeader(Cells({"Date", "Description"})).IsComplete());
    EXPECT_FALSE(LayoutFromHeader(Cells({"Description", "Amount"})).IsComplete());
}

// The fields are listed by hand, so one added to CCsvLayout must be added here too, or a round
// trip that loses it could pass.
void ExpectSame(const CCsvLayout& a, const CCsvLayout& b) {
    EXPECT_EQ(a.Separator, b.Separator);
    EXPECT_EQ(a.Header, b.Header);
    EXPECT_EQ(a.Date, b.Date);
    EXPECT_EQ(a.Payee, b.Payee);
    EXPECT_EQ(a.Amount, b.Amount);
    EXPECT_EQ(a.Debit, b.Debit);
    EXPECT_EQ(a.Credit, b.Credit);
    EXPECT_EQ(a.Memo, b.Memo);
    EXPECT_EQ(a.Number, b.Number);
    EXPECT_EQ(a.Category, b.Category);
    EXPECT_EQ(a.DateOrder, b.DateOrder);
    EXPECT_EQ(a.Charges, b.Charges);
}

std::vector<CCsvLayout> Layouts() {
    CCsvLayout capitalOne = LayoutFromHeader(
        Cells({"Transaction Date", "Posted Date", "Card No.", "Description", "Category", "Debit", "Credit"}));
    capitalOne.Separator = ',';
    capitalOne.DateOrder = CDateOrder::YMD;
    CCsvLayout odd;
    odd.Separator = '\t';
    // Blanks at the ends, quotes, the text's own separators, %, bytes from 0x80.
    odd.Header = Cells({" Date ", "\"Amount\"", "a,b;c=d%e|f", "Caf\xC3\xA9 \xA3", "", "\tx\r\n"});
    // Six different positions, so that two keys swapped in writing or reading would show.
    odd.Date = 1, odd.Amount = 2, odd.Payee = 4, odd.Memo = 3, odd.Number = 5, odd.Category = 6;
    odd.Charges = CChargeSign::Positive;
    odd.DateOrder = CDateOrder::DMY;
    CCsvLayout noHeader;
    noHeader.Separator = ';';
    noHeader.Date = 4, noHeader.Payee = 2, noHeader.Amount = 5;
    noHeader.Charges = CChargeSign::Negative;
    CCsvLayout oneEmptyCell;
    // One empty cell is not the same as no header at all: the text form has to tell a list of size
    // 1 from one of size 0.
    oneEmptyCell.Header = Cells({""});
    oneEmptyCell.Date = 12, oneEmptyCell.Debit = 10, oneEmptyCell.Credit = 11;
    return {capitalOne, odd, noHeader, oneEmptyCell, CCsvLayout()};
}

TEST(CsvLayout, ALayoutIsOneLineOfPlainTextThatReadsBackTheSame) {
    for (const CCsvLayout& layout : Layouts()) {
        const CString text = layout.Serialize();
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of(" \t\r\n\"'"), std::string::npos);
        // The range 0x21 to 0x7E shuts out blanks, control characters and bytes from 0x80, but
        // both quote marks lie inside it, so the check above is what excludes those.
        for (unsigned char c : text) EXPECT_TRUE(c > 0x20 && c < 0x7F);
        CCsvLayout back;
        ASSERT_TRUE(CCsvLayout::Parse(text, back));
        ExpectSame(back, layout);
        EXPECT_EQ(back.Serialize(), text);
    }
}

TEST(CsvLayout, ALayoutSurvivesTheProfile) {
    testsupport::TempDir dir;
    SetProfilePath(dir.file("veltrane.INI"));
    const std::vector<CCsvLayout> layouts = Layouts();
    // All layouts are written before the first is read back, so an entry that spoiled another
    // would show.
    for (size_t i = 0; i < layouts.size(); ++i)
        ASSERT_TRUE(WriteProfileString("Pelorin", "CsvLayout" + std::to_string(i), layouts[i].Serialize()));
    for (size_t i = 0; i < layouts.size(); ++i) {
        CCsvLayout back;
        ASSERT_TRUE(CCsvLayout::Parse(GetProfileString("Pelorin", "CsvLayout" + std::to_string(i), ""), back));
        ExpectSame(back, layouts[i]);
    }
    SetProfilePath("");
}

TEST(CsvLayout, TextThatIsNoLayoutIsRefusedAndLeavesTheLayoutAlone) {
    // The refused texts show the rules: the csv1 tag comes first, a key needs a value, a position
    // is a number not below 0, a percent escape must be whole and hexadecimal, and empty items are
    // not allowed, not even after a last semicolon.
    for (const char* text : {"", "csv2;date=1", "date=1;amount=2", "csv1;date=x", "csv1;date=-1", "csv1;date",
                             "csv1;;date=1", "csv1;sep=41", "csv1;sep=2", "csv1;order=myd", "csv1;charges=maybe",
                             "csv1;header=a%2", "csv1;header=a%ZZ", "csv1;header=a b", "csv1;date=1;"}) {
        SCOPED_TRACE(text);
        CCsvLayout layout;
        // A mark to detect partial writes: "csv1;date=1;" holds a good date before its fault, and
        // Date must still be 7 afterwards.
        layout.Date = 7;
        EXPECT_FALSE(CCsvLayout::Parse(text, layout));
        EXPECT_EQ(layout.Date, 7);
    }
    // Keys of a later version are passed over.
    CCsvLayout layout;
    // An unknown key such as time is skipped, whereas a known key with an unknown value, such as
    // order=myd above, refuses the whole text.
    ASSERT_TRUE(CCsvLayout::Parse("csv1;date=3;amount=4;time=2", layout));
    EXPECT_EQ(layout.Date, 3);
    EXPECT_EQ(layout.Amount, 4);
}

}  // namespace
