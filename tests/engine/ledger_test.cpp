// The ledger of converted transactions and the multiplicity rule of the
// duplicate guard.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/duplicates.h"
#include "engine/ledger.h"
#include "engine/qif_transaction.h"
#include "test_support.h"

namespace {

TEST(DuplicateRule, TheFirstMinOfKAndMOccurrencesInFileOrder) {
    struct Case {
        std::vector<size_t> file;     // distinct print of each record, in file order
        std::vector<long long> held;  // times the ledger holds each print
        std::vector<size_t> duplicates;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 0, 0}, {}},
        {{0, 0, 0}, {1}, {0}},
        {{0, 1, 0, 1, 0}, {2, 1}, {0, 1, 2}},
        {{1, 0, 0}, {5, 1}, {0, 1, 2}},
        {{0, 1, 1, 0, 1}, {0, 2}, {1, 2}},
        {{}, {3}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstHeldOccurrences(c.file, c.held), c.duplicates);
}

TEST(DuplicateRule, TheFingerprintTrimsTheValuesAndFoldsTheCard) {
    CQifTransaction record("ignored");
    record.Date = " 1/5' 4 ";
    record.Amount = "-1,200.00\t";
    record.Payee = "  Corner Deli  ";
    record.Number = "";
    record.Memo = "not part of it";
    record.Category = "Meals";
    EXPECT_EQ(FingerprintOf(record, "  Visa card "), (CFingerprint{"VISA CARD", "1/5' 4", "-1,200.00", "Corner Deli", ""}));
}

class LedgerTest : public ::testing::Test {
protected:
    void TearDown() override { CLedger::SetBusyTimeoutForTesting(10000); }
    std::string Path() const { return dir.file("books/ledger.sqlite"); }
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            names.insert(e.path().string());
        return names;
    }
    std::vector<long long> Counts(CLedger& ledger, const std::vector<CFingerprint>& prints) {
        std::vector<long long> counts;
        CString problem;
        EXPECT_TRUE(ledger.Counts(prints, counts, problem)) << problem;
        return counts;
    }
    testsupport::TempDir dir;
    const CFingerprint a{"VISA", "01/02/2025", "-3.00", "Cafe", ""};
    const CFingerprint b{"VISA", "01/02/2025", "-3.00", "Cafe", "12"};
    const CFingerprint other{"AMEX", "01/02/2025", "-3.00", "Cafe", ""};
};

TEST_F(LedgerTest, FirstUseMakesAVersionedSchemaInWriteAheadMode) {
    {
        CLedger ledger;
        CString problem;
        ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        EXPECT_TRUE(ledger.Record({a, a, b, other}, "/books/out.iif", problem)) << problem;
        EXPECT_EQ(Counts(ledger, {a, b, other, {"VISA", "x", "", "", ""}}), (std::vector<long long>{2, 1, 1, 0}));
        long long removed = 0;
        EXPECT_TRUE(ledger.Forget(" visa ", removed, problem)) << problem;
        EXPECT_EQ(removed, 3);
        EXPECT_EQ(Counts(ledger, {a, b, other}), (std::vector<long long>{0, 0, 1}));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto single = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
        const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    EXPECT_EQ(single("PRAGMA user_version"), std::to_string(CLedger::kSchemaVersion));
    EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(single("SELECT output FROM conversions"), "/books/out.iif");
    sqlite3_close(db);
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.file("books").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LedgerTest, ReadingChangesNoFile) {
    CString problem;
    {
        CLedger missing;
        ASSERT_TRUE(missing.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(missing, {a}), std::vector<long long>{0});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("books")));
    {
        CLedger writer;
        ASSERT_TRUE(writer.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(writer.Record({a}, "out.iif", problem)) << problem;
    }
    const std::set<std::string> files = Files();
    const std::string bytes = testsupport::ReadFile(Path());
    {
        CLedger reader;
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(reader, {a, b}), (std::vector<long long>{1, 0}));
    }
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(testsupport::ReadFile(Path()) == bytes);
}

// Another program holds the write lock longer than the ledger waits.
TEST_F(LedgerTest, ALockedLedgerRefusesTheRecordAndKeepsItWhole) {
    CLedger::SetBusyTimeoutForTesting(0);
    CLedger ledger;
    CString problem;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO conversions (output, converted_at) VALUES ('o', 't');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(ledger.Record({a}, "out.iif", problem));
    EXPECT_NE(problem.find("is in use by another program"), CString::npos) << problem;
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    CLedger again;
    ASSERT_TRUE(again.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    EXPECT_EQ(Counts(again, {a}), std::vector<long long>{0});
    EXPECT_TRUE(again.Record({a}, "out.iif", problem)) << problem;
    EXPECT_EQ(Counts(again, {a}), std::vector<long long>{1});
}

// The first version kept the output on every row; its rows come over whole.
TEST_F(LedgerTest, ALedgerOfTheFirstVersionIsBroughtUpToDate) {
    std::filesystem::create_directories(dir.file("books"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE converted (id INTEGER PRIMARY KEY, account BLOB NOT NULL, date BLOB NOT NULL,"
                           " amount BLOB NOT NULL, payee BLOB NOT NULL, number BLOB NOT NULL, output TEXT NOT NULL,"
                           " converted_at TEXT NOT NULL);"
                           "CREATE INDEX converted_by_print ON converted (account, date, amount, payee, number);"
                           "INSERT INTO converted VALUES (1, x'56495341', '01/02/2025', '-3.00', 'Cafe', '', 'a.iif', 't1');"
                           "INSERT INTO converted VALUES (2, x'56495341', '01/02/2025', '-3.00', 'Cafe', '', 'b.iif', 't2');"
                           "INSERT INTO converted VALUES (3, x'414D4558', '01/02/2025', '-3.00', 'Cafe', '', 'b.iif', 't2');"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    CString problem;
    {
        CLedger reader;   // reading leaves it as it is
        EXPECT_FALSE(reader.Open(Path(), CLedger::Access::ReadOnly, problem));
        EXPECT_NE(problem.find("older version"), CString::npos) << problem;
    }
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    const CFingerprint cafe{"VISA", "01/02/2025", "-3.00", "Cafe", ""};
    EXPECT_EQ(Counts(ledger, {cafe, {"AMEX", "01/02/2025", "-3.00", "Cafe", ""}, b}), (std::vector<long long>{2, 1, 0}));
    long long removed = 0;
    EXPECT_TRUE(ledger.Forget("visa", removed, problem)) << problem;
    EXPECT_EQ(removed, 2);
    CLedger reader;
    ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
    EXPECT_EQ(Counts(reader, {cafe, {"AMEX", "01/02/2025", "-3.00", "Cafe", ""}}), (std::vector<long long>{0, 1}));
}

// The second version had no transaction ids: it reads as it is, and the
// first write adds their table and keeps every row.
TEST_F(LedgerTest, ALedgerOfTheSecondVersionGainsTheTableOfTransactionIds) {
    std::filesystem::create_directories(dir.file("books"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE conversions (id INTEGER PRIMARY KEY, output TEXT NOT NULL, converted_at TEXT NOT NULL);"
                           "CREATE TABLE converted (id INTEGER PRIMARY KEY, print INTEGER NOT NULL, account BLOB NOT NULL,"
                           " date BLOB NOT NULL, amount BLOB NOT NULL, payee BLOB NOT NULL, number BLOB NOT NULL,"
                           " conversion INTEGER NOT NULL REFERENCES conversions (id));"
                           "CREATE INDEX converted_by_print ON converted (print);"
                           "INSERT INTO conversions VALUES (1, '/books/old.iif', 't1');"
                           "INSERT INTO converted VALUES (1, 7, x'56495341', '01/02/2025', '-3.00', 'Tea', '', 1);"
                           "PRAGMA user_version = 2;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto single = [this](const char* sql) {
        sqlite3* read = nullptr;
        EXPECT_EQ(sqlite3_open_v2(Path().c_str(), &read, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(read, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
        const long long value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(read);
        return value;
    };
    CString problem;
    {
        CLedger reader;   // reading leaves it as it is
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(reader, {a, b}), (std::vector<long long>{0, 0}));
    }
    EXPECT_EQ(single("PRAGMA user_version"), 2);
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
    ASSERT_TRUE(ledger.SpillWritten(b, problem)) << problem;
    ASSERT_TRUE(ledger.SpillWrittenId("VISA", "FIT-1", problem)) << problem;
    ASSERT_TRUE(ledger.RecordSpilled("/books/new.iif", problem)) << problem;
    EXPECT_EQ(Counts(ledger, {a, b}), (std::vector<long long>{0, 1}));
    EXPECT_EQ(single("PRAGMA user_version"), CLedger::kSchemaVersion);
    EXPECT_EQ(single("SELECT COUNT(*) FROM converted"), 2);
    {
        CLedger next;
        ASSERT_TRUE(next.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(next.OpenSpill(problem)) << problem;
        bool held = false;
        ASSERT_TRUE(next.SpillHoldsId("VISA", "FIT-1", held, problem)) << problem;
        EXPECT_TRUE(held);
        ASSERT_TRUE(next.SpillHoldsId("AMEX", "FIT-1", held, problem)) << problem;
        EXPECT_FALSE(held);
    }
    long long removed = 0;
    EXPECT_TRUE(ForgetConverted(CString(Path()), "visa", removed, problem)) << problem;
    CLedger after;
    ASSERT_TRUE(after.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    ASSERT_TRUE(after.OpenSpill(problem)) << problem;
    // Nothing is left of the card, its ids neither: the ledger holds no row.
    EXPECT_FALSE(after.SpillLooksUp());
}

TEST_F(LedgerTest, ALedgerOfANewerVersionIsLeftAlone) {
    std::filesystem::create_directories(dir.file("books"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE future (x); PRAGMA user_version = 9;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string bytes = testsupport::ReadFile(Path());
    for (CLedger::Access access : {CLedger::Access::ReadWrite, CLedger::Access::ReadOnly}) {
        CLedger ledger;
        CString problem;
        EXPECT_FALSE(ledger.Open(Path(), access, problem));
        EXPECT_NE(problem.find("newer version"), CString::npos) << problem;
    }
    EXPECT_TRUE(testsupport::ReadFile(Path()) == bytes);
}

// The run's prints wait on disk: the held ones come back in file order by
// the multiplicity rule, and the written ones reach the ledger only when
// they are recorded, all at once.
TEST_F(LedgerTest, SpilledPrintsFindTheHeldOnesAndAreRecordedTogether) {
    struct Case {
        std::vector<CFingerprint> ledger;   // recorded before the run
        std::vector<CFingerprint> file;     // record i + 1, in file order
        std::vector<int> duplicates;        // record numbers
    };
    const CFingerprint c{"VISA", "01/02/2025", "-3.00", "Cafe", "1"};
    const Case cases[] = {
        {{}, {a, a, b}, {}},
        {{a}, {a, a, a}, {1}},
        {{a, a, b}, {a, b, a, b, a}, {1, 2, 3}},
        {{a, b}, {b, a, a}, {1, 2}},
        {{b, b}, {a, b, b, a, b}, {2, 3}},
        {{other, c}, {a, b}, {}},
        {{a}, {}, {}},
    };
    auto tally = [&](const std::vector<CFingerprint>& first, const std::vector<CFingerprint>& second) {
        std::vector<long long> counts;
        for (const CFingerprint& print : {a, b, c, other})
            counts.push_back(std::count(first.begin(), first.end(), print) + std::count(second.begin(), second.end(), print));
        return counts;
    };
    int run = 0;
    for (const Case& t : cases) {
        const std::string path = dir.file("spill" + std::to_string(++run) + ".sqlite");
        CLedger ledger;
        CString problem;
        ASSERT_TRUE(ledger.Open(path, CLedger::Access::ReadWrite, problem)) << problem;
        if (!t.ledger.empty()) {
            ASSERT_TRUE(ledger.Record(t.ledger, "before.iif", problem)) << problem;
        }
        ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
        // An empty ledger has nothing to look up.
        EXPECT_EQ(ledger.SpillLooksUp(), !t.ledger.empty()) << "case " << run;
        for (size_t i = 0; i < t.file.size(); ++i)
            ASSERT_TRUE(ledger.SpillScanned(static_cast<int>(i) + 1, t.file[i], problem)) << problem;
        std::vector<int> found;
        ASSERT_TRUE(ledger.SpilledHeld(
            [&](int number, CFingerprint print) {
                EXPECT_EQ(print, t.file.at(static_cast<size_t>(number) - 1)) << run;
                found.push_back(number);
            },
            problem))
            << problem;
        EXPECT_EQ(found, t.duplicates) << "case " << run;
        for (const CFingerprint& print : t.file) ASSERT_TRUE(ledger.SpillWritten(print, problem)) << problem;
        // Another program sees nothing of them until they are recorded.
        CLedger reader;
        ASSERT_TRUE(reader.Open(path, CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(reader, {a, b, c, other}), tally(t.ledger, {})) << "case " << run;
        ASSERT_TRUE(ledger.RecordSpilled("after.iif", problem)) << problem;
        EXPECT_EQ(Counts(reader, {a, b, c, other}), tally(t.ledger, t.file)) << "case " << run;
    }
}

// Rows go in many to a statement: counts that are not a multiple of that,
// repeats and empty texts all come back exactly, by both ways of recording,
// also for a recording large enough to push its pages toward the disk as it goes.
TEST_F(LedgerTest, LargeRecordingsKeepEveryRow) {
    for (size_t size : {size_t{31}, size_t{32}, size_t{33}, size_t{1000}, size_t{60000}}) {
        std::vector<CFingerprint> prints;
        for (size_t i = 0; i < size; ++i)
            prints.push_back(CFingerprint{"VISA", "1/" + std::to_string(i % 28 + 1) + "/25", "-" + std::to_string(i % 7),
                                          i % 5 == 0 ? CString() : CString("Cafe " + std::to_string(i % 13)),
                                          i % 3 == 0 ? CString() : CString(std::to_string(i % 11))});
        // Each distinct print in the order first met, and how often it is there.
        std::map<std::vector<CString>, size_t> positionOf;
        std::vector<CFingerprint> distinct;
        std::vector<long long> expected;
        for (const CFingerprint& p : prints) {
            const auto [at, added] = positionOf.emplace(std::vector<CString>{p.account, p.date, p.amount, p.payee, p.number},
                                                        distinct.size());
            if (added) {
                distinct.push_back(p);
                expected.push_back(0);
            }
            expected[at->second] += 2;
        }
        CLedger ledger;
        CString problem;
        ASSERT_TRUE(ledger.Open(dir.file("large" + std::to_string(size) + ".sqlite"), CLedger::Access::ReadWrite, problem))
            << problem;
        ASSERT_TRUE(ledger.Record(prints, "one.iif", problem)) << problem;
        ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
        for (const CFingerprint& p : prints) ASSERT_TRUE(ledger.SpillWritten(p, problem)) << problem;
        ASSERT_TRUE(ledger.RecordSpilled("two.iif", problem)) << problem;
        EXPECT_EQ(Counts(ledger, distinct), expected) << size << " prints";
    }
}

// The key is part of the file: ledgers written by earlier versions are
// looked up by it, so it never changes (FNV-1a over each text's eight-byte
// length and bytes; the values were worked out byte by byte).
TEST_F(LedgerTest, ThePrintsKeyStaysTheSameInEveryVersion) {
    const struct {
        CFingerprint print;
        long long key;
    } cases[] = {
        {a, -6350667881430872318LL},
        {{"VISA", "01/02/2025", "-3.00", CString(300, 'x'), "7"}, 3803799695866172278LL},
        {{"", "", "", "", ""}, 4672095441862941765LL},
    };
    CLedger ledger;
    CString problem;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    for (const auto& t : cases) ASSERT_TRUE(ledger.Record({t.print}, "out.iif", problem)) << problem;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT print FROM converted ORDER BY id", -1, &stmt, nullptr), SQLITE_OK);
    for (const auto& t : cases) {
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), t.key) << t.print.payee.substr(0, 10);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(LedgerTest, TheSpillNeedsALedgerOpenForWriting) {
    CLedger ledger;
    CString problem;
    EXPECT_FALSE(ledger.OpenSpill(problem));
    EXPECT_FALSE(ledger.SpillScanned(1, a, problem));
    EXPECT_FALSE(ledger.RecordSpilled("out.iif", problem));
    EXPECT_EQ(problem, "the ledger of converted transactions is not open for writing");
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadOnly, problem));
    EXPECT_FALSE(ledger.OpenSpill(problem));
}

}  // namespace
