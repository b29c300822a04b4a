/*
 * Checks four text helpers against fixed byte strings: strict UTF-8 recognition, conversion from
 * Windows-1252, the choice between the two for display, and the removal of menu mnemonics. The
 * recogniser has its own table of cases and is then used to check what the converter makes of the
 * 256 byte values. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/textcodec.h"

namespace {

struct Utf8Case {
    const char* name;
    // A std::string, because one case holds a NUL: built with an explicit length of 3 it keeps the
    // byte after it.
    std::string bytes;
    bool valid;
};

TEST(TextCodec, RecognisesUtf8Strictly) {
    const Utf8Case cases[] = {
        {"ascii", "Office Depot", true},
        {"empty", "", true},
        {"nul byte inside", std::string("a\0b", 3), true},
        {"two-byte e acute", "Caf\xC3\xA9", true},
        {"three-byte euro", "\xE2\x82\xAC 5", true},
        {"four-byte emoji", "\xF0\x9F\x92\xB3", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"1252 e acute", "Caf\xE9", false},
        {"1252 registered sign", "QuickBooks\xAE", false},
        {"lone continuation", "\x80", false},
        {"truncated two-byte at end", "ab\xC3", false},
        {"truncated three-byte", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"bad second continuation", "\xE2\x82\x41", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(TextCodec, Windows1252MapsEveryHighByte) {
    // The bytes that differ from Latin-1, and the unassigned ones.
    EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC");        // euro
    EXPECT_EQ(Windows1252ToUtf8("\x92"), "\xE2\x80\x99");        // right single quote
    EXPECT_EQ(Windows1252ToUtf8("\x96\x97"), "\xE2\x80\x93\xE2\x80\x94");
    EXPECT_EQ(Windows1252ToUtf8("\x9F"), "\xC5\xB8");            // Y diaeresis
    // Bytes without a 1252 character become the code point of the same number: 0x81 gives U+0081,
    // which is C2 81.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(Windows1252ToUtf8("\xA0\xAE\xE9\xFF"), "\xC2\xA0\xC2\xAE\xC3\xA9\xC3\xBF");
    // Every byte gives valid UTF-8, so a mixed name always shows.
    std::string all;
    // The counter is an int because a char could not reach 256.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const CString shown = Windows1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(shown));
    // ASCII bytes stay one byte each, so both prefixes cover the same characters.
    EXPECT_EQ(shown.substr(0, 128), all.substr(0, 128));
}

TEST(TextCodec, DisplayKeepsUtf8AndDecodesTheRestAs1252) {
    EXPECT_EQ(DisplayTextUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(DisplayTextUtf8("Caf\xE9"), "Caf\xC3\xA9");
    // One invalid byte makes the whole text 1252, also its valid-looking part.
    EXPECT_EQ(DisplayTextUtf8("\xC3\xA9 \xE9"), "\xC3\x83\xC2\xA9 \xC3\xA9");
}

TEST(TextCodec, StripsMnemonics) {
    EXPECT_EQ(StripMnemonics("&Remove"), "Remove");
    EXPECT_EQ(StripMnemonics("E&xit"), "Exit");
    EXPECT_EQ(StripMnemonics("&Refresh Account && Payee Lists"), "Refresh Account & Payee Lists");
    // Read from the left, "&&" gives "&" and the remaining "&B" gives "B".
    EXPECT_EQ(StripMnemonics("A&&&B"), "A&B");
    EXPECT_EQ(StripMnemonics("trailing&"), "trailing");
    EXPECT_EQ(StripMnemonics("plain"), "plain");
}

}  // namespace
