// The record that carries one QIF transaction from the reader to the writer.
#include <gtest/gtest.h>

#include "engine/qif_transaction.h"

namespace {

// Gives every field except the account a value that is not empty. The Reset test rests on this: a
// field left out here would be found empty there without proving anything, so a new field belongs
// here and in the lists below.
void Fill(CQifTransaction& t) {
    t.SplitAmount = "-12.50";
    t.SplitMemo = "split memo";
    t.SplitCategory = "Auto:Fuel";
    t.Category = "Auto";
    t.Memo = "memo";
    t.Payee = "Shell";
    t.Number = "1001";
    t.Cleared = "X";
    t.Amount = "-12.50";
    t.Date = "1/ 2'06";
    t.AddAddressLine("1 Main St");
    t.AddAddressLine("Houston");
}

}  // namespace

TEST(QifTransaction, ConstructionGivesAnEmptyRecordForTheAccount) {
    CQifTransaction t("Visa");
    EXPECT_EQ(t.Account, "Visa");
    EXPECT_EQ(t.GetAddressCount(), 0);
    for (const CString* field : {&t.SplitAmount, &t.SplitMemo, &t.SplitCategory, &t.Category, &t.Memo, &t.Payee,
                                 &t.Number, &t.Cleared, &t.Amount, &t.Date}) {
        EXPECT_TRUE(field->IsEmpty());
    }
    // Reading an index that holds no line gives an empty text.
    EXPECT_EQ(t.GetAddressLine(0), "");
}

TEST(QifTransaction, ResetEmptiesEveryFieldButTheAccount) {
    CQifTransaction t("Visa");
    Fill(t);
    t.Reset();
    EXPECT_EQ(t.Account, "Visa");
    for (const CString* field : {&t.SplitAmount, &t.SplitMemo, &t.SplitCategory, &t.Category, &t.Memo, &t.Payee,
                                 &t.Number, &t.Cleared, &t.Amount, &t.Date}) {
        EXPECT_TRUE(field->IsEmpty()) << *field;
    }
    EXPECT_EQ(t.GetAddressCount(), 0);
    // The old text may still be stored, but it no longer exists for readers.
    EXPECT_EQ(t.GetAddressLine(0), "");
    EXPECT_EQ(t.GetAddressLine(1), "");

    // The next record's lines start again at index 0.
    t.AddAddressLine("PO Box 7");
    EXPECT_EQ(t.GetAddressCount(), 1);
    EXPECT_EQ(t.GetAddressLine(0), "PO Box 7");
    // "Houston" stood at index 1 before the reset. With one new line added, the count is 1 and
    // index 1 must still read as empty.
    EXPECT_EQ(t.GetAddressLine(1), "");
}

TEST(QifTransaction, KeepsTheFirstFiveAddressLines) {
    CQifTransaction t("Visa");
    for (int i = 1; i <= 7; ++i) t.AddAddressLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(t.GetAddressCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.GetAddressLine(i), "line " + std::to_string(i + 1));
    for (int index : {5, 6, 100, -1, -100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(t.GetAddressLine(index), "");
    }
}

TEST(QifTransaction, AddressLinesAreKeptByteForByte) {
    CQifTransaction t("Visa");
    // The record neither trims nor converts: the blanks around "padded" stay, and so do a lone FC
    // byte and a three-byte UTF-8 sequence in the same text. Trimming the end of a value happens
    // earlier, when a line is read.
    const CString lines[] = {"", "  padded\t", "Z\xfcrich \xe2\x82\xac"};
    for (const CString& line : lines) t.AddAddressLine(line);
    ASSERT_EQ(t.GetAddressCount(), 3);   // an empty line is a line too
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.GetAddressLine(i), lines[i]);
}
