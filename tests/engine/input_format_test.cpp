// Which reader a file goes to, from its first bytes.
#include <filesystem>
#include <map>

#include "engine/input_format.h"
#include "test_support.h"

namespace {

// Checks that the reader is chosen from what a file contains, not from its name. DetectInputFormat
// judges a string holding the first bytes, and DetectInputFormatOfFile does the same for a file
// and returns false if it cannot read it. The tests go from small heads written by hand, over the
// limit on the bytes looked at, to a directory of real files and to paths that cannot be read.
struct HeadCase {
    const char* what;
    std::string head;
    InputFormat format;
};

TEST(InputFormat, SmallFilesGoToTheirReader) {
    // A first letter alone does not settle it: "Date,Description" starts with D as "D1/5/2024"
    // does, but only the latter goes on as a QIF date. "PShell" counts as QIF because a "^" line
    // closes its record; "Amazon,2020-01-10" has none and is CSV. A head with nothing but blanks
    // goes to QIF.
    const HeadCase cases[] = {
        {"empty", "", InputFormat::Qif},
        {"blank lines only", "\n  \r\n\t\n", InputFormat::Qif},
        {"a byte-order mark alone", "\xEF\xBB\xBF", InputFormat::Qif},
        {"a section header", "!Type:CCard\nD1/5/2024\n^\n", InputFormat::Qif},
        {"blank lines, then a header", "\n\n   \n!Type:CCard\n", InputFormat::Qif},
        {"byte-order mark, CR LF", "\xEF\xBB\xBF!Type:CCard\r\nD1/5/2024\r\n^\r\n", InputFormat::Qif},
        {"an account list first", "!Account\nNVisa\nTCCard\n^\n", InputFormat::Qif},
        {"an option line first", "!Option:AutoSwitch\n!Account\n", InputFormat::Qif},
        {"classic Mac line ends", "\r\r!Type:CCard\rD1/5/2024\r^\r", InputFormat::Qif},
        {"comment lines before the header", "### exported\n# by hand\n!Type:Bank\n", InputFormat::Qif},
        {"a bare record from its date", "D1/5/2024\nT-42.17\nPShell\n^\n", InputFormat::Qif},
        {"a bare record, padded date", "D 8/ 1/97\nT-1.00\n^\n", InputFormat::Qif},
        {"a bare record from its amount", "T-42.17\nD1/5/2024\n^\n", InputFormat::Qif},
        {"a bare record from its payee", "PShell\nMfuel\nT-42.17\n^\n", InputFormat::Qif},
        {"an empty record", "^\n", InputFormat::Qif},
        {"an SGML header", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n", InputFormat::Ofx},
        {"a blank line before the header", "\nOFXHEADER:100\n", InputFormat::Ofx},
        {"an XML header", "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\"?>\n<OFX>", InputFormat::Ofx},
        {"the element alone", "<OFX><SIGNONMSGSRSV1>", InputFormat::Ofx},
        {"the element in lower case", "<ofx><signonmsgsrsv1>", InputFormat::Ofx},
        {"a byte-order mark before the element", "\xEF\xBB\xBF<OFX>", InputFormat::Ofx},
        {"a header row of a field letter", "Date,Description,Amount\n01/02/2020,Shell,-4.00\n", InputFormat::Csv},
        {"a header row of another", "Transaction Date,Posted Date,Description,Debit\n", InputFormat::Csv},
        {"a payee-like header row", "Payee;Memo;Amount\nShell;fuel;-4,00\n", InputFormat::Csv},
        {"quoted header", "\"Merchant Name\",\"Date\",\"Amount\"\n", InputFormat::Csv},
        {"no header, digits first", "12345678901;Some vendor;02.07.2013;-5,99\n", InputFormat::Csv},
        {"no header, names first, no record end", "Amazon,2020-01-10,-4.00\nShell,2020-01-11,-3.00\n",
         InputFormat::Csv},
        {"a byte-order mark before a header row", "\xEF\xBB\xBF" "Date;Amount\n", InputFormat::Csv},
        {"lines of text before the header", "Card number: 1234\nDate,Amount\n", InputFormat::Csv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectInputFormat(c.head), c.format);
    }
}

TEST(InputFormat, OnlyTheFirstFourKilobytesCount) {
    const std::string csv = "Date,Amount\n" + std::string(kInputFormatHeadBytes, 'x') + "\n";
    // The element lies behind more than kInputFormatHeadBytes bytes, so only the header row can
    // decide.
    EXPECT_EQ(DetectInputFormat(csv + "<OFX>"), InputFormat::Csv);
    // The five characters of <OFX> end exactly at the limit. One more blank in front, as below,
    // pushes the ">" out, and the incomplete element is no longer recognised.
    const std::string near = std::string(kInputFormatHeadBytes - 5, ' ') + "<OFX>";
    EXPECT_EQ(DetectInputFormat(near), InputFormat::Ofx);
    EXPECT_EQ(DetectInputFormat(" " + near), InputFormat::Csv);
}

TEST(InputFormat, EveryRealFileGoesToTheReaderOfItsKind) {
    const std::string dir = testsupport::RealFixtureDir();
    // Without the fixtures the test is skipped, not failed, so the suite also runs where they are
    // absent.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "real fixtures missing: " << dir;
    // By what the files are (PROVENANCE.md): the IIF exports start with a
    // "!" header line, as QIF sections do, and go to the QIF reader as today.
    const std::map<std::string, InputFormat> byExtension = {
        {".qif", InputFormat::Qif}, {".iif", InputFormat::Qif}, {".ofx", InputFormat::Ofx},
        {".qfx", InputFormat::Ofx}, {".csv", InputFormat::Csv}};
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto path = entry.path();
        if (path.filename() == "PROVENANCE.md") continue;
        SCOPED_TRACE(path.filename().string());
        const auto expected = byExtension.find(path.extension().string());
        // Must stop the test here, because expected is dereferenced below. The lookup is exact, so
        // an extension in capitals would end up here as well.
        ASSERT_NE(expected, byExtension.end()) << "a file of a kind this test does not know";
        InputFormat format = InputFormat::Qif;
        ASSERT_TRUE(DetectInputFormatOfFile(path.string(), format));
        // Comparing names makes a failure print the two formats as words.
        EXPECT_STREQ(InputFormatName(format), InputFormatName(expected->second));
        ++checked;
    }
    // Keeps an empty directory from passing as a success.
    EXPECT_GT(checked, 0);
}

TEST(InputFormat, AFileThatCannotBeReadIsSaid) {
    testsupport::TempDir dir;
    // Set to a format that an empty head would not give, so a failed read treated as an empty file
    // would show as Qif. Both a missing file and a directory must leave it untouched.
    InputFormat format = InputFormat::Csv;
    EXPECT_FALSE(DetectInputFormatOfFile(dir.file("missing.qfx"), format));
    EXPECT_EQ(format, InputFormat::Csv);
    EXPECT_FALSE(DetectInputFormatOfFile(dir.path(), format));
    EXPECT_EQ(format, InputFormat::Csv);
}

}  // namespace
