// Reading the chart of accounts and the vendor list from an export file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lists_test_util.h"
#include "platform/files.h"

using liststest::Account;
using liststest::Accounts;
using liststest::LoadText;
using liststest::Vendors;
using testsupport::HandFixture;
using testsupport::TempDir;

namespace {

// Small tab-separated exports are loaded through CQuickBooksLists, and the accounts, vendors and
// loaded flag it ends up with are compared with lists written out by hand. A load finds the two
// section headers, takes column indexes from them and cuts the rows below into fields; the last
// two tests run those steps directly, without a file. Column indexes are state that outlives Clear
// and later loads, while records are replaced by each load, so several tests reuse one object on
// purpose. Failing loads are mostly run after a good one, so that empty lists prove the old
// records were dropped.
struct LoadCase {
    const char* label;
    std::string text;
    // True when both headers were found, even if no row follows them. False does not mean empty: a
    // chart without a vendor section still leaves its accounts, whereas a vendor section without a
    // chart leaves no vendors.
    bool loaded;
    // Each entry is type first, then name, whatever the column order in the file; the order of
    // entries is file order.
    std::vector<Account> accounts;
    std::vector<std::string> vendors;
};

// A complete section that ends in a line end, so a case can put it before or after a chart without
// joining two lines.
const std::string kVend = "!VEND\tNAME\nVEND\tShell\n";

// A column is the number of tabs before the place where its title is first found. In
// "!VEND\tCOMPANYNAME\tNAME" the text NAME first turns up inside COMPANYNAME, after one tab, so
// the vendor name comes from column 1 and is "Acme Inc", not "Acme".
std::vector<LoadCase> LoadCases() {
    // Blanks are cut from the ends of the whole row, not from each field. " EXP" keeps its leading
    // blank because it stands inside the row, and the empty cells after it go with the row's end.
    // " Shell  " keeps both sides because a further cell follows it.
    return {
        {"vendor section before the chart", "!VEND\tNAME\nVEND\tShell\n!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n",
         true, {{"EXP", "Rent"}}, {"Shell"}},
        {"chart without vendor section keeps the accounts", "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n", false,
         {{"EXP", "Rent"}}, {}},
        {"lower-case chart header is no header", "!accnt\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n" + kVend, false, {},
         {}},
        {"lower-case vendor header is no header",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!vend\tNAME\nVEND\tShell\n", false, {{"EXP", "Rent"}}, {}},
        {"header with a leading blank is no header", " !ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n" + kVend, false,
         {}, {}},
        {"blank line right after the header ends the chart",
         "!ACCNT\tNAME\tACCNTTYPE\n\nACCNT\tRent\tEXP\n" + kVend, true, {}, {"Shell"}},
        {"a later chart is not read",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n" + kVend + "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tLater\tEXP\n", true,
         {{"EXP", "Rent"}}, {"Shell"}},
        {"a later vendor list is not read", kVend + "!ACCNT\tNAME\tACCNTTYPE\n!VEND\tNAME\nVEND\tLater\n", true, {},
         {"Shell"}},
        {"columns come from the header",
         "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\nACCNT\tAuto:Fuel\t7\t934380930\tEXP\n" + kVend, true,
         {{"EXP", "Auto:Fuel"}}, {"Shell"}},
        {"type column before name column",
         "!ACCNT\tACCNTTYPE\tREFNUM\tNAME\nACCNT\tCCARD\t3\tVisa\n!VEND\tREFNUM\tNAME\nVEND\t4\tTexaco\n", true,
         {{"CCARD", "Visa"}}, {"Texaco"}},
        {"the title is found as plain text, first place wins",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tCOMPANYNAME\tNAME\nVEND\tAcme Inc\tAcme\n", true,
         {{"EXP", "Rent"}}, {"Acme Inc"}},
        {"blanks around a field stay, the line's ends go",
         "!ACCNT\tNAME\tACCNTTYPE\tDESC\nACCNT\t  Office Rent \t EXP\t  \t\t \n!VEND\tNAME\tREFNUM\nVEND\t Shell  \t1\n",
         true, {{" EXP", "  Office Rent "}}, {" Shell  "}},
        {"quote characters stay part of the name",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\t\"Rent, Office\"\tEXP\n!VEND\tNAME\nVEND\t\"Smith, John\"\n", true,
         {{"EXP", "\"Rent, Office\""}}, {"\"Smith, John\""}},
        {"rows before the header are passed over",
         "ACCNT\tStray\tEXP\nVEND\tStray\n!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n" + kVend, true,
         {{"EXP", "Rent"}}, {"Shell"}},
        {"the first line of another kind ends a section",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!CUST\tNAME\nACCNT\tAfter\tEXP\n"
         "!VEND\tNAME\nVEND\tShell\nVTYPE\tSuppliers\nVEND\tAfter\n",
         true, {{"EXP", "Rent"}}, {"Shell"}},
        {"rows with an empty name and duplicates are all kept",
         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\t\tEXP\nACCNT\tRent\tEXP\nACCNT\tRent\tINC\n!VEND\tNAME\nVEND\nVEND\tShell\n"
         "VEND\tShell\n",
         true, {{"EXP", ""}, {"EXP", "Rent"}, {"INC", "Rent"}}, {"", "Shell", "Shell"}},
        {"a row shorter than a column gives an empty field",
         "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\nACCNT\tRent\nACCNT\nACCNT\tFuel\t\t\t\t\n!VEND\tREFNUM\tNAME\nVEND\t1\n",
         true, {{"", "Rent"}, {"", ""}, {"", "Fuel"}}, {""}},
        {"a header without a title gives empty fields",
         "!ACCNT\tREFNUM\tDESC\nACCNT\t1\tOffice\n!VEND\tREFNUM\nVEND\t2\n", true, {{"", ""}}, {""}},
        {"the last line needs no line end", "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell",
         true, {{"EXP", "Rent"}}, {"Shell"}},
        {"empty file", "", false, {}, {}},
        {"headers only", "!ACCNT\tNAME\tACCNTTYPE\n!VEND\tNAME\n", true, {}, {}},
    };
}

}  // namespace

TEST(QuickBooksListsLoad, SectionAndFieldRules) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.label);
        // A new directory and new lists for each case keep records and column indexes of one case
        // from reaching the next.
        TempDir dir;
        CQuickBooksLists lists;
        EXPECT_EQ(LoadText(lists, dir, c.text), c.loaded);
        // The flag has to agree with what the load returned, for failures as well as successes.
        EXPECT_EQ(lists.IsLoaded(), c.loaded);
        // Contents are compared after failed loads too, since a missing vendor section must not
        // cost the accounts already read.
        EXPECT_EQ(Accounts(lists), c.accounts);
        EXPECT_EQ(Vendors(lists), c.vendors);
    }
}

// Files as they come: sections among other lists, a byte-order mark with
// CR LF and padding cells, classic Mac line ends.
TEST(QuickBooksListsLoad, HandMadeFiles) {
    // There is no loaded flag here because each of these files holds both sections and must load.
    struct Case {
        const char* fixture;
        std::vector<Account> accounts;
        std::vector<std::string> vendors;
    };
    // Types and names keep their letter case: "exp" stays apart from "EXP", and "Shell" and
    // "SHELL" are two vendors. No byte-order mark or carriage return may show up in a field.
    const Case cases[] = {
        {"lists/mixed_sections.iif",
         {{"EXP", "Auto:Fuel"}, {"CCARD", "Visa"}, {"exp", "Rent"}},
         {"Shell", "SHELL", "\"Smith, John\""}},
        {"lists/bom_crlf.iif", {{"EXP", "Fuel"}, {"CCARD", "Visa Card"}}, {"Shell", "\"Smith, John\""}},
        {"lists/classic_mac.iif", {{"EXP", "Auto:Fuel"}, {"CCARD", "Visa"}}, {"Shell", "Texaco"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        CQuickBooksLists lists;
        // The fixture is read where it lies instead of being written from a string, so its line
        // ends and leading bytes are tested exactly as stored.
        lists.SetFileName(HandFixture(c.fixture).c_str());
        EXPECT_TRUE(lists.Load());
        EXPECT_EQ(Accounts(lists), c.accounts);
        EXPECT_EQ(Vendors(lists), c.vendors);
    }
}

TEST(QuickBooksListsLoad, ColumnsComeFromTheHeaderOfEachFile) {
    TempDir dir;
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadText(lists, dir, "!ACCNT\tREFNUM\tNAME\tACCNTTYPE\nACCNT\t1\tRent\tEXP\n!VEND\tREFNUM\tTIMESTAMP\tNAME\nVEND\t2\t3\tShell\n",
                         "a.iif"));
    // Two tabs stand before NAME and three before ACCNTTYPE, hence 2 and 3. The row's own keyword
    // takes index 0.
    EXPECT_EQ(lists.GetAccountNameColumn(), 2);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 3);
    EXPECT_EQ(lists.GetVendorNameColumn(), 3);

    // Clear keeps the columns.
    lists.Clear();
    EXPECT_EQ(lists.GetAccountCount(), 0);
    EXPECT_EQ(lists.GetAccountNameColumn(), 2);
    EXPECT_EQ(lists.GetVendorNameColumn(), 3);

    // A header naming only one column moves that one; the other keeps its
    // index, but this file's rows do not take a field from the old layout.
    ASSERT_TRUE(LoadText(lists, dir, "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\nACCNT\tFuel\t5\tEXP\n!VEND\tREFNUM\nVEND\t6\t7\tTexaco\n",
                         "b.iif"));
    EXPECT_EQ(lists.GetAccountNameColumn(), 1);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 3);
    EXPECT_EQ(lists.GetVendorNameColumn(), 3);
    // The row has "EXP" in cell 3, the index kept from the first file. The empty type shows that a
    // title absent from this file's header gives an empty field, although the getter still reports
    // 3.
    const std::vector<Account> accounts{{"", "Fuel"}};
    EXPECT_EQ(Accounts(lists), accounts);
    // The same trap for vendors: "Texaco" stands in cell 3, the old name column, and must not be
    // picked up.
    EXPECT_EQ(Vendors(lists), std::vector<std::string>{""});
}

TEST(QuickBooksListsLoad, EachLoadReplacesTheWholeContents) {
    TempDir dir;
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadText(lists, dir, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell\n", "a.iif"));

    // The second file has its sections in the opposite order, so replacing the contents may not
    // depend on which section comes first.
    ASSERT_TRUE(LoadText(lists, dir, "!VEND\tNAME\nVEND\tTexaco\n!ACCNT\tNAME\tACCNTTYPE\nACCNT\tFuel\tEXP\n", "b.iif"));
    EXPECT_EQ(Accounts(lists), (std::vector<Account>{{"EXP", "Fuel"}}));
    EXPECT_EQ(Vendors(lists), std::vector<std::string>{"Texaco"});
    // Lookups have to forget the old names along with the records; anything they remember from the
    // first file would still answer here.
    EXPECT_EQ(lists.FindAccount("Rent"), "");
    EXPECT_EQ(lists.FindVendor("Shell"), "");

    // A file with a chart only: no vendor of the earlier file remains.
    EXPECT_FALSE(LoadText(lists, dir, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tPhone\tEXP\n", "c.iif"));
    // The load returned false and yet the new account is there, so a caller has to check the
    // result and cannot go by the count.
    EXPECT_EQ(Accounts(lists), (std::vector<Account>{{"EXP", "Phone"}}));
    EXPECT_TRUE(Vendors(lists).empty());

    // A file that cannot be read empties both lists.
    lists.SetFileName(dir.file("missing.iif").c_str());
    EXPECT_FALSE(lists.Load());
    EXPECT_EQ(lists.GetAccountCount(), 0);
    EXPECT_EQ(lists.GetVendorCount(), 0);
}

TEST(QuickBooksListsLoad, LoadReadsTheFileNameSetLast) {
    TempDir dir;
    const std::string path = dir.file("export.iif");
    testsupport::WriteFile(path, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell\n");
    CQuickBooksLists lists;
    EXPECT_FALSE(lists.IsLoaded());
    // Without a name the load reports failure through its result and does not throw.
    EXPECT_FALSE(lists.Load());   // no file name yet
    lists.SetFileName(path.c_str());
    EXPECT_EQ(lists.GetFileName(), path);
    EXPECT_FALSE(lists.IsLoaded());   // setting the name reads nothing
    EXPECT_TRUE(lists.Load());
    // Reloading in place sees the file as it is now.
    testsupport::WriteFile(path, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\nACCNT\tFuel\tEXP\n!VEND\tNAME\nVEND\tShell\n");
    // No name is set again, so the same path must be opened and read afresh; the count of 2 shows
    // the rewritten file was seen.
    EXPECT_TRUE(lists.Load());
    EXPECT_EQ(lists.GetAccountCount(), 2);
    lists.Clear();
    // Clear resets the loaded flag as well as the records.
    EXPECT_FALSE(lists.IsLoaded());
    EXPECT_EQ(lists.GetAccountCount(), 0);
    EXPECT_EQ(lists.GetVendorCount(), 0);
}

namespace {

// Bytes that no text editor would write: NULs, lone CRs, high bytes, long
// runs without a line end, and the section keywords in the middle of lines.
std::string BinaryBytes() {
    std::string bytes;
    // A fixed start value makes the bytes the same on each run, so a failure can be repeated.
    unsigned state = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        // Unsigned arithmetic wraps on overflow by definition, which this generator relies on; a
        // signed type would make it undefined.
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after very short
        // periods.
        bytes.push_back(static_cast<char>(state >> 16));
        // This happens for i = 0, 5000 and so on up to 65000, 14 times in all. The leading x keeps
        // the keyword away from the start of a line, where it would count as a header.
        if (i % 5000 == 0) bytes += "x!ACCNT\tNAME\tACCNTTYPE\n";
    }
    return bytes;
}

}  // namespace

TEST(QuickBooksListsLoad, BadFilesFailWithoutContents) {
    TempDir dir;
    const std::string good = "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell\n";
    testsupport::WriteFile(dir.file("good.iif"), good);
    testsupport::WriteFile(dir.file("binary.iif"), BinaryBytes());
    // A directory can often be opened for reading and fails at the first read. The load must still
    // return false here and not throw.
    std::filesystem::create_directory(dir.file("folder.iif"));
    // A relative link target is resolved from the link's own directory, so this link points at
    // itself and opening it fails.
    std::filesystem::create_symlink("loop.iif", dir.file("loop.iif"));
    // The target is never created, so the link exists but leads nowhere.
    std::filesystem::create_symlink("missing.iif", dir.file("dangling.iif"));

    const std::pair<const char*, std::string> paths[] = {
        {"missing", dir.file("missing.iif")},
        {"directory", dir.file("folder.iif")},
        {"symbolic link loop", dir.file("loop.iif")},
        {"dangling link", dir.file("dangling.iif")},
        {"path through a file", dir.file("good.iif") + "/inner.iif"},
        {"binary", dir.file("binary.iif")},
        {"empty name", ""},
    };
    for (const auto& [label, path] : paths) {
        SCOPED_TRACE(label);
        CQuickBooksLists lists;
        lists.SetFileName(dir.file("good.iif").c_str());
        // This has to stop the test on failure: the zero counts below mean something only if there
        // were records to lose.
        ASSERT_TRUE(lists.Load());
        lists.SetFileName(path.c_str());
        EXPECT_FALSE(lists.Load());
        EXPECT_FALSE(lists.IsLoaded());
        EXPECT_EQ(lists.GetAccountCount(), 0);
        EXPECT_EQ(lists.GetVendorCount(), 0);
    }
}

TEST(QuickBooksListsLoad, UnreadableFileFails) {
    // The check uses the effective user, since that is the one file permissions are tested
    // against.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
    TempDir dir;
    const std::string path = dir.file("locked.iif");
    testsupport::WriteFile(path, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell\n");
    // If the mode could not be changed the file would load normally, so the test stops here
    // instead of blaming the load.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    CQuickBooksLists lists;
    lists.SetFileName(path.c_str());
    EXPECT_FALSE(lists.Load());
    EXPECT_EQ(lists.GetAccountCount(), 0);
}

// A file that opens but fails while being read: the platform's file error
// reaches the caller, which reports it; nothing stays loaded.
TEST(QuickBooksListsLoad, ReadErrorReachesTheCallerWithNothingLoaded) {
    const std::string path = "/proc/self/mem";   // opens, then every read fails
    // The path exists only where the system offers a proc file system; elsewhere the test is
    // skipped. Reading starts at address 0, which is not mapped, so the read fails after a
    // successful open.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    TempDir dir;
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadText(lists, dir, "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tRent\tEXP\n!VEND\tNAME\nVEND\tShell\n"));
    lists.SetFileName(path.c_str());
    // A failed open gives false, a failed read throws. The lists must be empty by the time the
    // exception leaves, as the checks below show.
    EXPECT_THROW(lists.Load(), CFileException);
    EXPECT_FALSE(lists.IsLoaded());
    EXPECT_EQ(lists.GetAccountCount(), 0);
    EXPECT_EQ(lists.GetVendorCount(), 0);
}

// The whole line is trimmed first and then split at tabs: "ACCNT\t  Rent  " gives "  Rent", but
// the trailing blanks stay when "\tEXP" follows. Consecutive tabs enclose empty fields and are not
// merged. An index past the last field, or -1, gives an empty string.
TEST(QuickBooksListsFields, GetField) {
    struct Case {
        std::string line;
        int column;
        std::string field;
    };
    const Case cases[] = {
        {"ACCNT\tRent\tEXP", 0, "ACCNT"},
        {"ACCNT\tRent\tEXP", 1, "Rent"},
        {"ACCNT\tRent\tEXP", 2, "EXP"},
        {"ACCNT\tRent\tEXP", 3, ""},
        {"ACCNT\tRent\tEXP", 100, ""},
        {"ACCNT\tRent\tEXP", -1, ""},
        {"ACCNT\t\t\tEXP", 1, ""},
        {"ACCNT\t\t\tEXP", 3, "EXP"},
        {"ACCNT\tRent\t\t\t", 2, ""},
        {"ACCNT\tRent\t\t\t", 4, ""},
        {"ACCNT\t  Rent  \tEXP", 1, "  Rent  "},
        {"ACCNT\t  Rent  ", 1, "  Rent"},
        {"  ACCNT\tRent", 0, "ACCNT"},
        {"ACCNT\t\"Smith, John\"\tEXP", 1, "\"Smith, John\""},
        {"", 0, ""},
        {"", 1, ""},
        {"\t\t", 1, ""},
        {"ACCNT\tRent\r", 1, "Rent"},
    };
    for (const Case& c : cases) {
        // The column is part of the trace because the same line is used with several columns.
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" column " << c.column);
        EXPECT_EQ(CQuickBooksLists::GetField(c.line, c.column), c.field);
    }
}

TEST(QuickBooksListsFields, CountTabsAndHeaderColumns) {
    EXPECT_EQ(CQuickBooksLists::CountTabs("a\tb\tc\t", 0), 0);
    EXPECT_EQ(CQuickBooksLists::CountTabs("a\tb\tc\t", 2), 1);
    // The second argument is an end position that is not itself counted. The second tab is
    // character 3, so an end of 3 gives 1 and an end of 4 gives 2.
    EXPECT_EQ(CQuickBooksLists::CountTabs("a\tb\tc\t", 3), 1);
    EXPECT_EQ(CQuickBooksLists::CountTabs("a\tb\tc\t", 4), 2);
    // An end beyond the text counts the whole text and reads no further.
    EXPECT_EQ(CQuickBooksLists::CountTabs("a\tb\tc\t", 99), 3);
    EXPECT_EQ(CQuickBooksLists::CountTabs("\t\t", 2), 2);

    CQuickBooksLists lists;
    // Before any header is parsed the index is -1, for which GetField gives an empty field.
    EXPECT_EQ(lists.GetAccountNameColumn(), -1);
    lists.ParseAccountHeader("!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE");
    EXPECT_EQ(lists.GetAccountNameColumn(), 1);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 4);
    // A row can be added without a file; it is cut by the columns of the header parsed last, here
    // 1 for the name and 4 for the type.
    lists.AddAccount("ACCNT\tAuto:Fuel\t1\t2\tEXP");
    ASSERT_EQ(lists.GetAccountCount(), 1);
    EXPECT_EQ(lists.GetAccount(0).Name, "Auto:Fuel");
    EXPECT_EQ(lists.GetAccount(0).Type, "EXP");
    // A header without a title keeps that column's index.
    lists.ParseAccountHeader("!ACCNT\tREFNUM\tACCNTTYPE");
    // The name stays at 1 although that cell is now REFNUM, while the type moves from 4 to 2. Each
    // title is looked up on its own.
    EXPECT_EQ(lists.GetAccountNameColumn(), 1);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 2);
    lists.ParseAccountHeader("!ACCNT\tDESC\tREFNUM\tNAME");
    EXPECT_EQ(lists.GetAccountNameColumn(), 3);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 2);

    lists.ParseVendorHeader("!VEND\tREFNUM\tNAME");
    EXPECT_EQ(lists.GetVendorNameColumn(), 2);
    lists.ParseVendorHeader("!VEND\tREFNUM");
    // Vendors follow the same rule: a header without NAME leaves the index at 2.
    EXPECT_EQ(lists.GetVendorNameColumn(), 2);
}
