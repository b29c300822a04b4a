// The card issuers' CSV exports of the real-world samples, each posted
// transaction read once with its date and the QIF card sign; and a
// hand-made CSV that holds the transactions of a QIF file gives its records.
#include <filesystem>

#include "engine/conversion_harness.h"
#include "engine/csv_reader.h"

namespace {

std::string Real(const std::string& name) { return testsupport::ReadFile(testsupport::RealFixtureDir() + "/" + name); }

// Without the real-world samples beside the checkout there is nothing to read.
#define SKIP_WITHOUT_REAL_FILES()                                      \
    if (!std::filesystem::is_directory(testsupport::RealFixtureDir())) \
    GTEST_SKIP() << "real fixtures missing: " << testsupport::RealFixtureDir()

struct Expected {
    const char* date;
    const char* amount;
    const char* payee;
};

struct RealFile {
    const char* name;
    // The columns for files whose header names none (or that have none).
    CCsvLayout mapping;
    bool mapped;
    // The sign rule, when the file has no Debit/Credit columns, and why.
    CChargeSign charges;
    char separator;
    CDateOrder order;   // decided by the file's own values
    std::vector<Expected> records;
};

CCsvLayout Mapping(int date, int payee, int amount, int debit = 0, int credit = 0) {
    CCsvLayout layout;
    layout.Date = date, layout.Payee = payee, layout.Amount = amount, layout.Debit = debit, layout.Credit = credit;
    return layout;
}

std::vector<RealFile> RealFiles() {
    return {
        // Debit and Credit columns: the sign comes from them. The dates are ISO.
        {"csv2ofx_capitalone.csv", {}, false, CChargeSign::Unknown, ',', CDateOrder::YMD,
         {{"12/31/2015", "-1000.00", "Airplanes R Us"}, {"12/31/2015", "1000.00", "CAPITAL ONE AUTOPAY PYMT"}}},
        // Charges are positive: both rows are purchases (a gas station, iTunes).
        // 12/15/2018 shows the month first.
        {"csv2ofx_pcmastercard.csv", {}, false, CChargeSign::Positive, ',', CDateOrder::MDY,
         {{"1/10/2019", "-36.33", "Mobil"}, {"12/15/2018", "-13.98", "APL*ITUNES.COM/BILL"}}},
        // Dutch names the header list does not know: datum verrichting (4),
        // Handelaar (13), credit (7) and debet (8); the sign from those two.
        // 24/01/2020 shows the day first; the decimal mark is a comma.
        {"bank2ynab_kbc-mastercard.csv", Mapping(4, 13, 0, 8, 7), true, CChargeSign::Unknown, ';', CDateOrder::DMY,
         {{"2/1/2020", "-16.52", "More info"},
          {"1/24/2020", "35.77", "Payment from Checking account"},
          {"1/1/2020", "-16.52", "More info"}}},
        // Its signed bedrag (6) read with charges negative gives the same.
        {"bank2ynab_kbc-mastercard.csv", Mapping(4, 13, 6), true, CChargeSign::Negative, ';', CDateOrder::DMY,
         {{"2/1/2020", "-16.52", "More info"},
          {"1/24/2020", "35.77", "Payment from Checking account"},
          {"1/1/2020", "-16.52", "More info"}}},
        // Charges are positive without a sign; the one credit is marked CR in
        // the column after the amount.
        // Month names: no order to decide.
        {"ofxstatement-jl-partnership_sample-statement.csv", {}, false, CChargeSign::Positive, ',', CDateOrder::Undecided,
         {{"3/28/2020", "-99.99", "Amazon.co.uk*3N8FF0AA5 AMAZON.CO.UK  LUX"},
          {"3/30/2020", "-0.99", "Kindle Svcs*CY4M664S5  353-12477661  LUX"},
          {"3/30/2020", "-59.59", "AMZNMktplace           amazon.co.uk  GBR"},
          {"4/10/2020", "-85.58", "WAITROSE 999           SMALLVILLE    GBR"},
          {"4/11/2020", "-6.25", "WWW.JOHNLEWIS.COM      03456 049 049 GBR"},
          {"4/21/2020", "1234.56", "DIRECT DEBIT TRANSACTION"},
          {"4/21/2020", "-17.17", "MARKS&SPENCER PLC SF   WOODLEY       GBR"},
          {"4/22/2020", "-88.99", "WAITROSE DIRECT        SVS DIRECT SE GBR"}}},
        // No header: the second date (4) is the transaction's, the payee the
        // text (2), the amount (5) signed as the card sees it: charges negative.
        {"ofxstatement-austrian_easybank-creditcard.csv", Mapping(4, 2, 5), true, CChargeSign::Negative, ';',
         CDateOrder::DMY,
         {{"6/30/2013", "-5.99", "Some vendor/info|12345678909876543212345"},
          {"6/19/2013", "30.99", "Another vendor|23456789098765432123456"},
          {"2/9/2013", "-22.69", "Someone|GBP 22,89|34567890987654321234567"}}},
    };
}

TEST(CsvRealFiles, EveryPostedTransactionIsReadOnceWithItsDateAndCardSign) {
    SKIP_WITHOUT_REAL_FILES();
    for (const RealFile& file : RealFiles()) {
        SCOPED_TRACE(file.name);
        CCsvOptions options;
        options.Account = "Visa Card";
        options.Charges = file.charges;
        if (file.mapped) options.Layout = &file.mapping;
        const CCsvResult result = ReadCsv(Real(file.name), options);
        ASSERT_EQ(result.Outcome, CCsvOutcome::Read);
        EXPECT_TRUE(result.BadRows.empty());
        EXPECT_EQ(result.PendingCount, 0);
        EXPECT_EQ(result.Layout.Separator, file.separator);
        EXPECT_EQ(result.Layout.DateOrder, file.order);
        ASSERT_EQ(result.Records.size(), file.records.size());
        for (size_t i = 0; i < file.records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(result.Records[i].Date, file.records[i].date);
            EXPECT_EQ(result.Records[i].Amount, file.records[i].amount);
            EXPECT_EQ(result.Records[i].Payee, file.records[i].payee);
        }
    }
}

TEST(CsvRealFiles, WhatAFileLeavesOpenIsReportedNotGuessed) {
    SKIP_WITHOUT_REAL_FILES();
    for (const RealFile& file : RealFiles()) {
        SCOPED_TRACE(file.name);
        CCsvOptions options;
        options.Account = "Visa Card";
        const CCsvResult result = ReadCsv(Real(file.name), options);
        const CCsvOutcome expected = file.mapped                              ? CCsvOutcome::NoColumns
                                     : file.charges != CChargeSign::Unknown ? CCsvOutcome::Undecided
                                                                            : CCsvOutcome::Read;
        EXPECT_EQ(result.Outcome, expected);
        EXPECT_EQ(result.ChargesOpen, expected == CCsvOutcome::Undecided);
        EXPECT_EQ(result.DateOrders, 0u);
        EXPECT_EQ(result.Records.size(), expected == CCsvOutcome::Read ? file.records.size() : 0u);
        if (expected == CCsvOutcome::Undecided) {
            EXPECT_EQ(result.Samples.size(), std::min<size_t>(3, file.records.size()));
        }
    }
}

TEST(CsvRealFiles, TheCapitalOneExportKeepsItsCategoryAndNeedsNoAnswer) {
    SKIP_WITHOUT_REAL_FILES();
    CCsvOptions options;
    options.Account = "Visa Card";
    const CCsvResult result = ReadCsv(Real("csv2ofx_capitalone.csv"), options);
    ASSERT_EQ(result.Records.size(), 2u);
    EXPECT_EQ(result.Records[0].Category, "Other Travel");
    EXPECT_EQ(result.Records[1].Category, "Payment/Credit");
    EXPECT_EQ(result.Layout.Debit, 6);
    EXPECT_EQ(result.Layout.Credit, 7);
}

TEST(CsvRealFiles, AHandMadeCsvGivesTheRecordsOfTheQifWithTheSameTransactions) {
    const std::vector<CQifTransaction> qif =
        harness::QifRecords(std::string(VELTRANE_TEST_FIXTURES) + "/engine/card-statement.qif");
    ASSERT_EQ(qif.size(), 4u);

    CCsvOptions options;
    options.Account = "Visa Card";
    options.Charges = CChargeSign::Positive;
    const CCsvResult csv =
        ReadCsv(testsupport::ReadFile(std::string(VELTRANE_TEST_FIXTURES) + "/engine/card-statement.csv"), options);
    ASSERT_EQ(csv.Outcome, CCsvOutcome::Read);
    EXPECT_TRUE(csv.BadRows.empty());
    EXPECT_EQ(csv.PendingCount, 1);
    ASSERT_EQ(csv.Records.size(), qif.size());
    for (size_t i = 0; i < qif.size(); ++i) {
        SCOPED_TRACE(i);
        const CQifTransaction &a = csv.Records[i], &b = qif[i];
        EXPECT_EQ(a.Account, b.Account);
        harness::ExpectSameRecord(a, b);
        EXPECT_TRUE(b.GetSplits().empty());
    }
}

}  // namespace
