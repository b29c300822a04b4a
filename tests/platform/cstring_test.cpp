// Byte strings: cutting, searching, upper case and the comparison form.
#include <gtest/gtest.h>

#include "platform/cstring.h"

namespace {

// Negative starts and counts act as 0, and values past the end are cut to the length. The text has
// 9 characters, so Mid(5) gives the last four and Mid(9) is already empty.
TEST(CString, CuttingClampsOutOfRangeArguments) {
    const CString s = "Auto:Fuel";
    EXPECT_EQ(s.Left(4), "Auto");
    EXPECT_EQ(s.Left(0), "");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Mid(5), "Fuel");
    EXPECT_EQ(s.Mid(-3), s);
    EXPECT_EQ(s.Mid(9), "");
    EXPECT_EQ(s.Mid(99), "");
    EXPECT_EQ(s.Mid(2, 3), "to:");
    EXPECT_EQ(s.Mid(5, 99), "Fuel");
    EXPECT_EQ(s.Mid(5, -1), "");
    EXPECT_EQ(s.Mid(99, 2), "");
}

TEST(CString, FindAndReverseFind) {
    const CString s = "C:\\Program Files\\QuickBooks\\QBW32.EXE";
    EXPECT_EQ(s.Find('\\'), 2);
    // The search begins at index 3, just after the backslash at 2, and so finds the next one at
    // 16. A doubled backslash in the source is one character.
    EXPECT_EQ(s.Find('\\', 3), 16);
    EXPECT_EQ(s.Find("Quick"), 17);
    EXPECT_EQ(s.Find("quick"), -1) << "Find is exact";
    // A start past the end finds nothing; a negative start searches from 0.
    EXPECT_EQ(s.Find('\\', 99), -1);
    EXPECT_EQ(s.Find('C', -5), 0);
    EXPECT_EQ(s.ReverseFind('\\'), 27);
    EXPECT_EQ(s.ReverseFind('|'), -1);
    EXPECT_EQ(CString("A|B|C").Find('|'), 1);
}

TEST(CString, UpperCaseTouchesOnlyAToZ) {
    // The bytes C3 A9 are a UTF-8 accented e, and a lone E9 is the same letter in Latin-1. Both
    // must pass unchanged, because the class works on bytes without knowing their encoding.
    CString s = "caf\xC3\xA9 r\xE9sum\xE9 \xFF z";
    EXPECT_EQ(s.MakeUpper(), "CAF\xC3\xA9 R\xE9SUM\xE9 \xFF Z");
    EXPECT_EQ(UpperAZ("a{z}`"), "A{Z}`") << "neighbours of a-z stay";
}

TEST(CString, TrimmingAndComparisonForm) {
    const std::string blanks = " \t\r\n\v\f";
    for (char c : blanks) EXPECT_TRUE(IsBlankChar(c)) << int(c);
    // The explicit length 4 keeps the zero byte in the string; without it the text would end after
    // the "a".
    for (char c : std::string("a\0\xA0_", 4)) EXPECT_FALSE(IsBlankChar(c)) << int(c);

    // Only the ends are trimmed; the blanks between the two words stay as they are.
    EXPECT_EQ(ComparisonForm(blanks + "rent \t expense" + blanks), "RENT \t EXPENSE");
    EXPECT_EQ(ComparisonForm(blanks), "");
    EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0") << "a no-break space is not a blank";
    CString s = "  Shell Oil  ";
    // Each call trims a temporary copy, so s still has both its ends for Trim below.
    EXPECT_EQ(CString(s).TrimLeft(), "Shell Oil  ");
    EXPECT_EQ(CString(s).TrimRight(), "  Shell Oil");
    EXPECT_EQ(s.Trim(), "Shell Oil");
}

TEST(CString, CaseInsensitiveOverAToZOnly) {
    EXPECT_TRUE(EqualsNoCaseAZ("Shell Oil", "SHELL oil"));
    EXPECT_FALSE(EqualsNoCaseAZ("Shell", "Shell "));
    EXPECT_FALSE(EqualsNoCaseAZ("\xE9t\xE9", "\xC9T\xC9")) << "accented letters differ by case";
    // The two codes differ by 0x20, just as "A" and "a" do, so folding that bit without a letter
    // check would make them equal.
    EXPECT_FALSE(EqualsNoCaseAZ("[", "{")) << "0x5B and 0x7B are not letters";
    EXPECT_TRUE(CString("Gas").EqualsNoCase("gAS")) << "true means equal";
    EXPECT_FALSE(CString("Gas").EqualsNoCase("Gasoline"));
}

TEST(CStringArray, AddRemoveAndIterate) {
    CStringArray a;
    a.Add("one");
    a.Add("two");
    a.Add("three");
    // Removing index 1 moves "three" down from index 2 to 1.
    a.RemoveAt(1);
    ASSERT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[0], "one");
    EXPECT_EQ(a.GetAt(1), "three");
    std::string joined;
    for (const CString& s : a) joined += s;
    EXPECT_EQ(joined, "onethree");
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
}

}  // namespace
