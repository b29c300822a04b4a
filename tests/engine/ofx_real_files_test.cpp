// The OFX reader on the banks' own files. The counts, sums and dates were
// taken from the files by hand: each STMTTRN of a statement, its TRNAMT
// and the first eight digits of its DTPOSTED.
#include <charconv>
#include <set>

#include "engine/ofx_reader.h"
#include "test_support.h"

namespace {

struct StatementCase {
    OfxStatementKind kind;
    const char* accountId;
    size_t transactions;
    size_t positive;   // payments and refunds; the rest are charges
    long cents;        // the sum of the amounts
    size_t withoutPayee;   // neither NAME nor MEMO has text
    const char* firstDate;
    const char* lastDate;
};

struct RealOfxCase {
    const char* file;
    std::vector<StatementCase> statements;
};

// An OFX amount in cents: a sign, digits, a point and up to two digits.
bool Cents(const std::string& amount, long& cents) {
    const bool negative = !amount.empty() && amount[0] == '-';
    const std::string digits = amount.substr(negative || (!amount.empty() && amount[0] == '+') ? 1 : 0);
    const size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    if (whole.empty() || fraction.size() > 2) return false;
    fraction.resize(2, '0');
    long units = 0, hundredths = 0;
    if (std::from_chars(whole.data(), whole.data() + whole.size(), units).ptr != whole.data() + whole.size()) return false;
    if (std::from_chars(fraction.data(), fraction.data() + 2, hundredths).ptr != fraction.data() + 2) return false;
    cents = (units * 100 + hundredths) * (negative ? -1 : 1);
    return true;
}

TEST(OfxRealFiles, EveryPostedTransactionReadOnceWithItsSignAndDate) {
    const RealOfxCase cases[] = {
        {"asgrim-ofxparser_credit-card.ofx",
         {{OfxStatementKind::CreditCard, "1234567891234567", 1, 0, -10000, 0, "8/23/2016", "8/23/2016"}}},
        // One line of SGML; not in date order.
        {"beangulp_amex-2013-12-03.ofx",
         {{OfxStatementKind::CreditCard, "379700001111222", 27, 0, -98926, 0, "11/21/2013", "11/14/2013"}}},
        // One transaction of May 5 has an empty NAME and no MEMO.
        {"fixofx_creditcard.ofx",
         {{OfxStatementKind::CreditCard, "9789116512517304", 135, 3, -276751, 1, "7/23/2010", "4/24/2010"}}},
        // A checking statement before the card one.
        {"libofx_ofx211-bank-and-cc.ofx",
         {{OfxStatementKind::Bank, "123456", 1, 0, -8000, 0, "8/24/2005", "8/24/2005"},
          {OfxStatementKind::CreditCard, "123412341234", 2, 1, 32700, 0, "8/11/2005", "8/11/2005"}}},
        {"ofxparse_chase-cc.qfx",
         {{OfxStatementKind::CreditCard, "0123012301230123", 1, 0, -1000, 0, "1/1/2020", "1/1/2020"}}},
        // An ACCTID longer than the standard's 22 characters, zones of -3 hours.
        {"ofxtools_br-nubank-cc.ofx",
         {{OfxStatementKind::CreditCard, "11111111-UUID-UUID-UUID-111111111111", 6, 0, -128091, 0, "3/23/2024",
           "3/22/2024"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        REAL_FIXTURE_OR_SKIP(path, c.file);
        COfxReader reader;
        ASSERT_TRUE(reader.Read(path)) << reader.ErrorDetail();
        ASSERT_EQ(reader.Statements().size(), c.statements.size());
        for (size_t s = 0; s < c.statements.size(); ++s) {
            SCOPED_TRACE(s);
            const StatementCase& expected = c.statements[s];
            const OfxStatement& statement = reader.Statements()[s];
            EXPECT_EQ(statement.Kind, expected.kind);
            EXPECT_EQ(statement.AccountId, expected.accountId);
            ASSERT_EQ(statement.Transactions.size(), expected.transactions);
            size_t positive = 0, withoutPayee = 0;
            long sum = 0;
            std::set<std::string> fitids;
            for (const auto& t : statement.Transactions) {
                long cents = 0;
                ASSERT_TRUE(Cents(t.Record.Amount, cents)) << t.Record.Amount;
                sum += cents;
                if (cents > 0) ++positive;
                if (t.Record.Payee.IsEmpty()) ++withoutPayee;
                EXPECT_TRUE(t.Record.Category.IsEmpty());
                EXPECT_TRUE(fitids.insert(t.Fitid).second) << "FITID twice: " << t.Fitid;
            }
            EXPECT_EQ(positive, expected.positive);
            EXPECT_EQ(withoutPayee, expected.withoutPayee);
            EXPECT_EQ(sum, expected.cents);
            EXPECT_EQ(statement.Transactions.front().Record.Date, expected.firstDate);
            EXPECT_EQ(statement.Transactions.back().Record.Date, expected.lastDate);
        }
    }
}

struct RecordCase {
    const char* file;
    size_t statement;
    size_t index;
    const char* date;
    const char* amount;
    const char* payee;
    const char* memo;
    const char* number;
    const char* fitid;
};

TEST(OfxRealFiles, RecordsAsTheFilesWriteThem) {
    const RecordCase cases[] = {
        // REFNUM gives the number; NAME and REFNUM are the same text.
        {"asgrim-ofxparser_credit-card.ofx", 0, 0, "8/23/2016", "-100.00", "VENDOR", "", "VENDOR", "ABCDEFGHIJ"},
        // Inner runs of blanks kept, the trailing ones dropped; integer amounts as written.
        {"beangulp_amex-2013-12-03.ofx", 0, 0, "11/21/2013", "-29", "JEFFREY'S 0252      NEW YORK",
         "0000000681  646-429-8383", "320133250213757584", "320133250213757584"},
        // A bare "&" in SGML, where libofx would drop "&L".
        {"fixofx_creditcard.ofx", 0, 3, "7/21/2010", "-15.45", "K&L Wines", "", "",
         "FAKEOFX-CREDITCARD-20100721-1--15.45"},
        {"libofx_ofx211-bank-and-cc.ofx", 1, 1, "8/11/2005", "350.00", "Payment - Thank You", "", "", "219868"},
        // UTF-8 bytes in a file that says Windows-1252: kept as they are.
        {"ofxparse_chase-cc.qfx", 0, 0, "1/1/2020", "-10.00", "SQ *ECCO UN POCO \xC2\xA6 NATURA", "", "",
         "2020010112341234123412341234123"},
        // No NAME: the payee is the MEMO.
        {"ofxtools_br-nubank-cc.ofx", 0, 0, "3/23/2024", "-13.00", "-memo-message-", "-memo-message-", "",
         "11111111-UUID-4747-8883-111111111111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        REAL_FIXTURE_OR_SKIP(path, c.file);
        COfxReader reader;
        ASSERT_TRUE(reader.Read(path)) << reader.ErrorDetail();
        const OfxTransaction& t = reader.Statements().at(c.statement).Transactions.at(c.index);
        EXPECT_EQ(t.Record.Date, c.date);
        EXPECT_EQ(t.Record.Amount, c.amount);
        EXPECT_EQ(t.Record.Payee, c.payee);
        EXPECT_EQ(t.Record.Memo, c.memo);
        EXPECT_EQ(t.Record.Number, c.number);
        EXPECT_EQ(t.Fitid, c.fitid);
    }
}

}  // namespace
