// Numbered inserts and the string table.
#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/stringtable.h"

namespace {

// The arguments are held in a vector, which owns them; an initializer_list member could outlive
// the array behind it. The expected text is a std::string so that it can contain a zero byte.
struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    std::string expected;
};

// The length of an initializer list is fixed in the source, so each argument count needs its own
// case. A row with more than three arguments fails the test and formats to an empty string.
CString Format(const char* format, const std::vector<FormatArg>& args) {
    // FormatMessageText takes an initializer list; spread the vector into one.
    switch (args.size()) {
        case 0: return FormatMessageText(format, {});
        case 1: return FormatMessageText(format, {args[0]});
        case 2: return FormatMessageText(format, {args[0], args[1]});
        case 3: return FormatMessageText(format, {args[0], args[1], args[2]});
        default: ADD_FAILURE() << "add a case"; return CString();
    }
}

TEST(FormatMessageText, Inserts) {
    // An insert without a matching argument, with an unknown type or without its closing mark
    // stays in the text as written. A bare %1 counts as a string, and %% becomes a single percent
    // sign. Numbers and strings stand in for each other, and width, zero padding and precision
    // work as in printf: 42 with 05d gives 00042. Inserted text is not scanned again, and a zero
    // byte in it survives.
    const FormatCase cases[] = {
        {"%1!d! in, %2!d! out", {12LL, 11LL}, "12 in, 11 out"},
        {"because %1!s!", {CString("the user cancelled.")}, "because the user cancelled."},
        {"%1!s!%2!d!", {CString("QIFFile"), 3LL}, "QIFFile3"},
        {"%2!s! before %1!s!", {CString("one"), CString("two")}, "two before one"},
        {"%1!d! and again %1!d!", {-7LL}, "-7 and again -7"},
        {"plain %1 is a string", {CString("insert")}, "plain insert is a string"},
        {"100%% sure, %%1!d! stays", {5LL}, "100% sure, %1!d! stays"},
        {"not given: %3!s! %2!d!", {CString("a")}, "not given: %3!s! %2!d!"},
        {"no args: %1!d!", {}, "no args: %1!d!"},
        {"number as string %1!s!", {42LL}, "number as string 42"},
        {"string as number %1!d!", {CString("x7")}, "string as number x7"},
        {"[%1!5d!] [%1!-5d!] [%1!05d!]", {42LL}, "[   42] [42   ] [00042]"},
        {"[%1!-4s!] [%1!4s!] [%1!.1s!]", {CString("ab")}, "[ab  ] [  ab] [a]"},
        {"%1!X! %1!x! %1!u!", {255LL}, "FF ff 255"},
        {"%1!ld! %1!I64d!", {9LL}, "9 9"},
        {"unknown %1!q! and open %1!s", {CString("v")}, "unknown %1!q! and open %1!s"},
        {"lone % sign, %0 and % at the end %", {CString("v")}, "lone % sign, %0 and % at the end %"},
        {"inserted text is not read again: %1!s! %2!s!", {CString("%2!s!"), CString("b")},
         "inserted text is not read again: %2!s! b"},
        {"%1!s!", {CString(std::string("a\0b", 3))}, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(FormatMessageText, TwoDigitInsertNumbers) {
    // Up to two digits belong to the insert number. "%10!d!" takes the tenth argument; "%1!d!0"
    // takes the first and is followed by a plain 0; "%100" is insert 10 followed by a 0, giving
    // 100. The named list keeps its array alive until the call.
    std::initializer_list<FormatArg> ten = {1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL, 8LL, 9LL, 10LL};
    EXPECT_EQ(FormatMessageText("%10!d!|%1!d!0|%100", ten), "10|10|100");
}

TEST(StringTable, LoadsAndFormatsFromTheInstalledTable) {
    const StringTable table = {
        {57681, "Conversion Successful!\n\n%1!d! Transactions in Input File.\n%2!d! Transactions in Output File."},
        {57692, "1.20"},
    };
    // The table is a local variable passed by address, so it has to be uninstalled with nullptr
    // before the test returns.
    InstallStringTable(&table);
    EXPECT_EQ(LoadStringResource(57692), "1.20");
    EXPECT_EQ(LoadStringResource(1), "") << "a number not in the table";
    EXPECT_EQ(FormatStringResource(57681, {3LL, 2LL}),
              "Conversion Successful!\n\n3 Transactions in Input File.\n2 Transactions in Output File.");
    InstallStringTable(nullptr);
    // With no table installed a lookup gives an empty string, the same answer as for an unknown
    // number.
    EXPECT_EQ(LoadStringResource(57692), "");
}

}  // namespace
