// Every transaction written from the real exports balances to the cent: the
// files as they are, and with their registers read as credit-card sections.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_harness.h"

using harness::Fields;
using harness::Harness;

namespace {

// Cents of a plain amount with at most two decimals; nothing for any other text.
std::optional<long long> Cents(const std::string& amount) {
    const bool signed_ = !amount.empty() && (amount[0] == '-' || amount[0] == '+');
    const bool negative = signed_ && amount[0] == '-';
    size_t i = signed_ ? 1 : 0;
    long long whole = 0;
    long long cents = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < amount.size(); ++i) {
        const char c = amount[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9' && decimals < 2 && digits < 15) {
            ++digits;
            if (decimals < 0) {
                whole = whole * 10 + (c - '0');
            } else {
                cents = cents * 10 + (c - '0');
                ++decimals;
            }
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    if (decimals == 1) cents *= 10;
    const long long value = whole * 100 + cents;
    return negative ? -value : value;
}

// Lines of any of the three line ends.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The file with its registers (bank, cash, card, other assets and liabilities)
// under "!Type:CCard" headers. Lists, investments and memorised transactions
// keep their headers, so they stay passed over; comment lines, which end a
// run as invalid input, are left out so the records after them are read.
std::string AsCreditCard(const std::string& bytes) {
    static const char* const kRegisters[] = {"!Type:Bank", "!Type:Cash", "!Type:CCard", "!Type:Oth A", "!Type:Oth L"};
    std::string out;
    for (const std::string& line : SplitLines(bytes)) {
        if (!line.empty() && line[0] == '#') continue;
        bool reg = false;
        for (const char* header : kRegisters)
            if (line.rfind(header, 0) == 0) reg = true;
        out += (reg ? std::string("!Type:CCard") : line) + "\n";
    }
    return out;
}

struct Totals {
    int transactions = 0;
    int withSeveralSplits = 0;
    int withoutAmount = 0;
};

// Checks every transaction of a run's output and counts what it saw.
Totals CheckBalanced(const std::vector<std::string>& body) {
    Totals totals;
    std::vector<std::string> amounts;
    for (const std::string& line : body) {
        const auto fields = Fields(line);
        if (fields[0] == "TRNS" || fields[0] == "SPL") {
            EXPECT_EQ(fields.size(), fields[0] == "TRNS" ? 15u : 13u) << line;
            if (fields.size() > 6) amounts.push_back(fields[6]);
            continue;
        }
        EXPECT_EQ(line, "ENDTRNS");
        ++totals.transactions;
        if (amounts.size() > 2) ++totals.withSeveralSplits;
        if (amounts.size() == 2 && amounts[0].empty() && amounts[1].empty()) {
            ++totals.withoutAmount;   // an empty transaction is balanced, and reported
        } else {
            long long sum = 0;
            for (const std::string& a : amounts) {
                const auto cents = Cents(a);
                EXPECT_TRUE(cents.has_value()) << "amount \"" << a << "\" in transaction " << totals.transactions;
                sum += cents.value_or(0);
            }
            EXPECT_EQ(sum, 0) << "transaction " << totals.transactions << " starting " << amounts[0];
        }
        amounts.clear();
    }
    EXPECT_TRUE(amounts.empty()) << "a transaction without ENDTRNS";
    return totals;
}

TEST(RealFilesBalance, EveryWrittenTransactionAddsUpToZero) {
    const std::filesystem::path dir = testsupport::RealFixtureDir();
    if (!std::filesystem::exists(dir / "PROVENANCE.md")) GTEST_SKIP() << "real fixtures missing: " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".qif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 16u);

    // Registers with records of several split groups, taken by hand from the files.
    const std::vector<std::string> withSplits = {"finance-qif_test.qif", "gnucash_Money95bank_fr.qif",
                                                 "moneyguru_accountless-with-splits.qif", "gnucash_abc-all.qif",
                                                 "gnucash_cbb-export.qif", "moneyguru_quicken-split-duplicate.qif",
                                                 "quiffen_test.qif"};
    Totals all;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        for (bool asCard : {false, true}) {
            SCOPED_TRACE(name + (asCard ? " as a card file" : " as it is"));
            Harness h;
            h.runner.SetDefault(harness::Choose({"Corner Hardware", "Repairs"}));
            std::vector<std::string> problems;
            h.run->SetProblemCallback([&](const CQifConverter::RecordProblem& p) { problems.push_back(p.what); });
            if (asCard)
                h.Convert(AsCreditCard(testsupport::ReadFile(file.string())));
            else
                h.ConvertFile(file.string());
            h.ExpectScriptsRan();
            const Totals t = CheckBalanced(h.Body());
            // Every prompt was answered, so every card record was written.
            EXPECT_EQ(t.transactions, h.run->GetWrittenCount());
            EXPECT_EQ(t.transactions, h.run->GetCreditCardRecordCount());
            EXPECT_EQ(static_cast<int>(problems.size()), h.run->GetProblemCount());
            EXPECT_EQ(t.withoutAmount, 0);
            if (asCard && std::find(withSplits.begin(), withSplits.end(), name) != withSplits.end()) {
                EXPECT_GT(t.withSeveralSplits, 0);
            }
            // Only the Swiss file's ISO dates are in no form QuickBooks reads.
            const size_t isoDates = asCard && name == "csv2ofx_ubs-ch-fr.qif" ? 3 : 0;
            EXPECT_EQ(problems.size(), isoDates);
            for (const std::string& what : problems) EXPECT_EQ(what.rfind("the date \"2019-", 0), 0u) << what;
            all.transactions += t.transactions;
            all.withSeveralSplits += t.withSeveralSplits;
        }
    }
    EXPECT_GT(all.transactions, 0);
    EXPECT_GT(all.withSeveralSplits, 0);
}

}  // namespace
