// Real exports of other programs, answered with Ignore at every prompt. The
// counts were taken by hand from the files (end-of-record lines, sections).
#include "engine/conversion_harness.h"

using harness::Harness;

namespace {

struct RealCase {
    const char* file;
    bool result;
    int total;     // lines beginning with "^"
    int read;      // end-of-record lines passed before the run ended
    int prompts;   // credit-card records (all ignored)
    const char* reason;
};

const char* const kInvalid = "the input file contains invalid information.  No output will be generated.";

std::string Ignored(int n) {
    return "you ignored " + std::to_string(n) + " of them.  The rest of the transactions were processed successfully.";
}

TEST(RealFiles, ConvertWithIgnoreAnswersAndTheCountsTakenByHand) {
    const RealCase cases[] = {
        // A credit-card section only, right-aligned amounts, no final line end.
        {"jgnash_bank1-ccard.qif", true, 6, 6, 6, nullptr},
        // An account list before the credit-card section: passed over.
        {"moneyguru_credit-card.qif", true, 2, 2, 1, nullptr},
        // Classic Mac line ends; account lists and a record under "!Account" only.
        {"moneyguru_quicken-split-duplicate.qif", true, 7, 7, 0, nullptr},
        // Every kind of section; one credit-card record with six empty address lines.
        {"finance-qif_test.qif", true, 230, 230, 1, nullptr},
        // "^^" ends records; Bank, Class, Cat, Memorized sections and account lists.
        {"gnucash_abc-all.qif", true, 96, 96, 0, nullptr},
        {"gnucash_ms-money.qif", true, 347, 347, 0, nullptr},
        {"gnucash_Money95bank_fr.qif", true, 143, 143, 0, nullptr},
        {"gnucash_cbb-export.qif", true, 9, 9, 0, nullptr},
        {"csv2ofx_default-w-splits.qif", true, 10, 10, 0, nullptr},
        {"csv2ofx_ubs-ch-fr.qif", true, 4, 4, 0, nullptr},
        {"moneyguru_accountless-with-splits.qif", true, 2, 2, 0, nullptr},
        {"oca_test-qif-dmy.qif", true, 5, 5, 0, nullptr},
        {"oca_test-qif-ymd.qif", true, 5, 5, 0, nullptr},
        {"qifparse_file.qif", true, 12, 12, 0, nullptr},
        // Comment lines ("#") before the first header are no QIF lines.
        {"quiffen_test.qif", false, 15, 0, 0, kInvalid},
        {"quiffen_unknown-account-type.qif", false, 4, 0, 0, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        REAL_FIXTURE_OR_SKIP(path, c.file);
        Harness h;
        h.runner.SetDefault(harness::Ignore());
        EXPECT_EQ(h.ConvertFile(path), c.result);
        h.ExpectScriptsRan();
        EXPECT_EQ(h.run->GetTotalCount(), c.total);
        EXPECT_EQ(h.run->GetReadCount(), c.read);
        EXPECT_EQ(h.run->GetWrittenCount(), 0);
        EXPECT_EQ(static_cast<int>(h.runner.opened.size()), c.prompts);
        EXPECT_EQ(h.run->GetIgnoredCount(), c.prompts);
        const std::string reason = c.reason ? c.reason : (c.prompts ? Ignored(c.prompts) : "");
        EXPECT_EQ(h.run->GetReason(), reason);
        EXPECT_EQ(h.boxes.Boxes().size(), reason.empty() ? 0u : 1u);
        EXPECT_EQ(h.Body().size(), 0u);
    }
}

// The credit-card file, with its records resolved by the user: values are
// written as the file gives them, amounts without their padding, and the
// split amounts balance.
TEST(RealFiles, ACreditCardDownloadIsWrittenRecordByRecord) {
    REAL_FIXTURE_OR_SKIP(path, "jgnash_bank1-ccard.qif");
    Harness h;
    h.runner.SetDefault(harness::Choose({"Corner Hardware", "Repairs"}));
    ASSERT_TRUE(h.ConvertFile(path));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.run->GetWrittenCount(), 6);
    auto body = h.Body();
    ASSERT_EQ(body.size(), 18u);
    const char* const amounts[][2] = {{"30.00", "-30.00"}, {"-140.00", "140.00"}, {"-51.50", "51.50"},
                                      {"-5.25", "5.25"},   {"-1.99", "1.99"},     {"2.00", "-2.00"}};
    for (int i = 0; i < 6; ++i) {
        auto trns = harness::Fields(body[3 * i]);
        auto spl = harness::Fields(body[3 * i + 1]);
        ASSERT_EQ(trns.size(), 15u);
        ASSERT_EQ(spl.size(), 13u);
        EXPECT_EQ(trns[6], amounts[i][0]);
        EXPECT_EQ(spl[6], amounts[i][1]);
        EXPECT_EQ(trns[4], "Corner Hardware");
    }
    EXPECT_EQ(harness::Fields(body[3]).at(11), " 877-989-3268  MO");
    EXPECT_EQ(harness::Fields(body[3]).at(7), "2");
    EXPECT_EQ(harness::Fields(body[15]).at(7), "") << "the last record has no number line";
}

// An account list before the credit-card section: its "B" line would otherwise
// end the run as invalid input.
TEST(RealFiles, AnAccountListBeforeTheSectionIsNoTransaction) {
    REAL_FIXTURE_OR_SKIP(path, "moneyguru_credit-card.qif");
    Harness h;
    std::vector<CString> memos;
    h.runner.SetDefault([&](CDialog& d) {
        memos.push_back(harness::AsSelectDlg(d).Memo);
        d.UserClick(IDC_SN_IGNORE);
    });
    EXPECT_TRUE(h.ConvertFile(path));
    EXPECT_EQ(memos, std::vector<CString>{"Starting Balance"}) << "the account block is no transaction";
}

}  // namespace
