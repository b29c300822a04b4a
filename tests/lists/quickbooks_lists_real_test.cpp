// Real list exports. Counts and names were checked by hand against the files.
#include "lists_test_util.h"

using liststest::Strings;
using liststest::Vendors;

namespace {

// Hands back Load's own result instead of asserting on it, so a test can expect either outcome.
// The caller owns the lists object and can still inspect it after a false, as the
// chart-of-accounts test does.
bool LoadPath(CQuickBooksLists& lists, const std::string& path) {
    lists.SetFileName(path.c_str());
    return lists.Load();
}

}  // namespace

// An "Export Lists to IIF" of a sample company: every list QuickBooks has,
// quoted vendor names, and an employee note holding real tab characters.
TEST(QuickBooksListsReal, AllListsSample) {
    // The macro declares path, so it has to come before the LoadPath call.
    REAL_FIXTURE_OR_SKIP(path, "qbd-to-gnucash_qbd-all-lists-sample.iif");
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadPath(lists, path));
    // Columns count from 0, and in IIF the first cell of a row is its keyword, such as ACCNT. A
    // name in the cell right after the keyword is therefore column 1.
    EXPECT_EQ(lists.GetAccountNameColumn(), 1);
    EXPECT_EQ(lists.GetAccountTypeColumn(), 4);
    EXPECT_EQ(lists.GetVendorNameColumn(), 1);

    // ASSERT rather than EXPECT: a wrong count ends the test here, before GetAccount(105) asks for
    // the last of 106 entries.
    ASSERT_EQ(lists.GetAccountCount(), 106);
    EXPECT_EQ(lists.GetAccount(0).Name, "Checking");
    EXPECT_EQ(lists.GetAccount(0).Type, "BANK");
    EXPECT_EQ(lists.GetAccount(105).Name, "Purchase Orders");
    EXPECT_EQ(lists.GetAccount(105).Type, "NONPOSTING");
    // Subaccounts carry their full path, with a colon between parent and child. Comparing whole
    // vectors checks the order as well as the names.
    EXPECT_EQ(Strings(lists.AccountNamesOfType("CCARD")),
              (std::vector<std::string>{"CalOil Card", "QuickBooks Credit Card",
                                        "QuickBooks Credit Card:QBCC Field Office",
                                        "QuickBooks Credit Card:QBCC Home Office",
                                        "QuickBooks Credit Card:QBCC Sales Dept"}));
    EXPECT_EQ(lists.AccountNamesOfType("EXP").GetSize(), 51);

    ASSERT_EQ(lists.GetVendorCount(), 38);
    EXPECT_EQ(lists.GetVendor(0).Name, "Bank of Anycity");
    EXPECT_EQ(lists.GetVendor(37).Name, "Willis Orchards");
    // The stored name keeps the quotes of the export, but lookup works without them and ignores
    // case. FindVendor answers with the quoted spelling, while VendorDisplayNames drops the quotes
    // and has the same vendor at the same index, 7.
    EXPECT_EQ(lists.FindVendorIndex("Campion, Patrick, CPA"), 7);
    EXPECT_EQ(lists.FindVendor("campion, patrick, cpa"), "\"Campion, Patrick, CPA\"");
    EXPECT_EQ(lists.VendorDisplayNames()[7], "Campion, Patrick, CPA");
    // The guess has to ignore case and the words after the name: "#0042 BAYSHORE" is not part of
    // any expected result.
    EXPECT_EQ(lists.GuessVendor("CALOIL COMPANY #0042 BAYSHORE"), "CalOil Company");
    // The answer is the spelling in the list, not the lower-case text that was asked for.
    EXPECT_EQ(lists.FindAccount("quickbooks credit card:qbcc field office"), "QuickBooks Credit Card:QBCC Field Office");
    EXPECT_EQ(lists.FindVendor("Duncan Fisher"), "");   // an employee, not a vendor
}

// A real chart of accounts without a vendor list.
TEST(QuickBooksListsReal, ChartOfAccountsOnly) {
    REAL_FIXTURE_OR_SKIP(path, "qbd-to-gnucash_wei-coa.iif");
    CQuickBooksLists lists;
    // Without vendors Load reports failure, yet the accounts it read are kept: all 105 can still
    // be counted, fetched and searched below.
    EXPECT_FALSE(LoadPath(lists, path));
    EXPECT_FALSE(lists.IsLoaded());
    ASSERT_EQ(lists.GetAccountCount(), 105);
    EXPECT_EQ(lists.GetAccount(0).Name, "WEI Checking - 2616");
    EXPECT_EQ(lists.GetAccount(104).Name, "Purchase Orders");
    EXPECT_EQ(Strings(lists.AccountNamesOfType("CCARD")),
              (std::vector<std::string>{"Green Master Card - 9404", "Ink Visa - 1086", "Navy Federal Platinum"}));
    EXPECT_EQ(lists.AccountNamesOfType("EXP").GetSize(), 58);
    EXPECT_EQ(lists.FindAccount("note payable:kubota u10-5"), "Note Payable:Kubota U10-5");
    EXPECT_EQ(lists.GetVendorCount(), 0);
}

// Intuit's own sample: CR LF line ends and dozens of empty trailing cells.
TEST(QuickBooksListsReal, ListDeclarationsWithCrLfAndPadding) {
    REAL_FIXTURE_OR_SKIP(path, "intuit-iif-kit_list-declarations.iif");
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadPath(lists, path));
    // Exact comparisons matter here, because a CR or padding left on a name or type would make
    // them fail.
    ASSERT_EQ(lists.GetAccountCount(), 14);
    EXPECT_EQ(lists.GetAccount(0).Name, "Checking");
    EXPECT_EQ(lists.GetAccount(13).Name, "Purchase Orders");
    EXPECT_EQ(lists.GetAccount(13).Type, "NONPOSTING");
    EXPECT_EQ(Strings(lists.AccountNamesOfType("EXP")),
              (std::vector<std::string>{"Expense Account", "Repairs", "Repairs:Computer Repairs", "Utilities",
                                        "Utilities:Water"}));
    EXPECT_EQ(Strings(lists.AccountNamesOfType("CCARD")), std::vector<std::string>{"Credit Card"});
    EXPECT_EQ(Vendors(lists),
              (std::vector<std::string>{"Bayshore Water", "Kershaw Computer Services", "TaxAgencyVendor", "Vendor"}));
}

// Lists followed by an invoice: the transaction lines are passed over.
TEST(QuickBooksListsReal, ListsBeforeATransaction) {
    REAL_FIXTURE_OR_SKIP(path, "intuit-iif-kit_2007-invoice-sales-tax-on.iif");
    CQuickBooksLists lists;
    ASSERT_TRUE(LoadPath(lists, path));
    // The expected order is not alphabetical (Income Account comes last), so this also fails if
    // AccountNames starts sorting by name.
    EXPECT_EQ(Strings(lists.AccountNames()), (std::vector<std::string>{"Accounts Receivable", "Payroll Liabilities",
                                                                       "Sales Tax Payable", "Income Account"}));
    EXPECT_EQ(Vendors(lists), std::vector<std::string>{"TaxAgencyVendor"});
}

// A transaction file without lists is not an export file.
TEST(QuickBooksListsReal, TransactionFileIsNoExportFile) {
    REAL_FIXTURE_OR_SKIP(path, "gnucash_iif-credit-card-bill.iif");
    CQuickBooksLists lists;
    EXPECT_FALSE(LoadPath(lists, path));
    // Unlike the chart without vendors, this failed load leaves both lists empty.
    EXPECT_EQ(lists.GetAccountCount(), 0);
    EXPECT_EQ(lists.GetVendorCount(), 0);
}
