// The ledger of converted transactions and the multiplicity rule of the
// duplicate guard.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/duplicates.h"
#include "engine/ledger.h"
#include "engine/qif_transaction.h"
#include "test_support.h"

namespace {

// A table of file orders against held counts. In the third case the file is 0,1,0,1,0 with print 0
// held twice and print 1 once: positions 0 and 2 use up print 0, position 1 uses up print 1, and
// positions 3 and 4 find nothing left, which gives {0, 1, 2}.
TEST(DuplicateRule, TheFirstMinOfKAndMOccurrencesInFileOrder) {
    struct Case {
        // The values are indexes into held, so held needs an entry for every print number that
        // file mentions. It may hold entries the file never uses, as in the last case, where an
        // empty file meets a print held three times.
        std::vector<size_t> file;     // distinct print of each record, in file order
        std::vector<long long> held;  // times the ledger holds each print
        // Zero-based positions in file, ascending. The spill tests below use record numbers
        // instead, which start at 1.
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

// Only the ends of a value are trimmed: the blank inside "1/5' 4" stays, and the amount keeps its
// sign and thousands comma. Upper case applies to the card alone, so "Corner Deli" keeps its
// letters. Memo and category are filled in to show that they do not reach the print.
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

// Gives each test a temporary directory of its own with no ledger in it, and three prints that are
// near misses of one another. Tests look at the file both through CLedger and through plain SQLite
// connections, so a mistake that writing and reading share still shows.
class LedgerTest : public ::testing::Test {
protected:
    // The timeout is set on the class and not on one ledger, so a test that shortens it would
    // change the tests that run after it. Putting it back here also covers a test that ends early
    // on a failed ASSERT.
    void TearDown() override { CLedger::SetBusyTimeoutForTesting(10000); }
    // Nothing here creates the "books" directory. Opening for writing has to make it, and a test
    // that builds a file with plain SQLite must create it first, because sqlite3_open makes no
    // directories.
    std::string Path() const { return dir.file("books/ledger.sqlite"); }
    // Lists directories as well as files, so comparing two results also catches a side file such
    // as a -wal or -shm that a reader left next to the ledger.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            names.insert(e.path().string());
        return names;
    }
    // Returns one count per print, in the order asked. It checks with EXPECT because the ASSERT
    // macros can only be used in functions that return void; after a failure the returned vector
    // may therefore not have the expected length.
    std::vector<long long> Counts(CLedger& ledger, const std::vector<CFingerprint>& prints) {
        std::vector<long long> counts;
        CString problem;
        EXPECT_TRUE(ledger.Counts(prints, counts, problem)) << problem;
        return counts;
    }
    // The first column of the first row of a query on the ledger at the path.
    static long long Single(const std::string& path, const char* sql) {
        sqlite3* read = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &read, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(read, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
        const long long value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(read);
        return value;
    }
    testsupport::TempDir dir;
    // The prints a and b differ in the number alone, and a and other in the card alone. A digest
    // or comparison that dropped either field would merge two of them and change the expected
    // counts.
    const CFingerprint a{"VISA", "01/02/2025", "-3.00", "Cafe", ""};
    const CFingerprint b{"VISA", "01/02/2025", "-3.00", "Cafe", "12"};
    const CFingerprint other{"AMEX", "01/02/2025", "-3.00", "Cafe", ""};
};

// Follows a new ledger from creation through a recording and a removal, then inspects the closed
// file from outside: schema version, journal mode, the conversion's row and the permissions.
TEST_F(LedgerTest, FirstUseMakesAVersionedSchemaInWriteAheadMode) {
    {
        CLedger ledger;
        CString problem;
        ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        EXPECT_TRUE(ledger.Record({a, a, b, other}, "/books/out.iif", problem)) << problem;
        // The repeated print counts twice, since the ledger keeps multiplicity and not just
        // presence. The last print was never recorded and must give 0 rather than an error or a
        // missing entry.
        EXPECT_EQ(Counts(ledger, {a, b, other, {"VISA", "x", "", "", ""}}), (std::vector<long long>{2, 1, 1, 0}));
        long long removed = 0;
        // The card name is trimmed and folded just as in a fingerprint, so " visa " meets "VISA".
        // The three removed are the two of a and the one of b; the AMEX print stays.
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
    // Write-ahead mode is stored in the database file itself, so a fresh connection reports it
    // without setting anything.
    EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
    // The conversion's row is still there after Forget, because the AMEX print recorded with it
    // remains.
    EXPECT_EQ(single("SELECT output FROM conversions"), "/books/out.iif");
    sqlite3_close(db);
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions. The ledger is
    // readable and writable by its owner alone, and its directory can be entered by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.file("books").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LedgerTest, ReadingChangesNoFile) {
    CString problem;
    {
        CLedger missing;
        // A missing ledger is no error for a reader: opening succeeds, every count is 0, and not
        // even the directory is created, as the check after this block shows.
        ASSERT_TRUE(missing.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(missing, {a}), std::vector<long long>{0});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("books")));
    {
        CLedger writer;
        ASSERT_TRUE(writer.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(writer.Record({a}, "out.iif", problem)) << problem;
    }
    // Taken once the writer is closed, so the names and bytes are those of a ledger at rest. A
    // database in write-ahead mode normally gets side files when it is opened, which is why the
    // names are compared as well as the content.
    const std::set<std::string> files = Files();
    const std::string bytes = testsupport::ReadFile(Path());
    {
        CLedger reader;
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        EXPECT_EQ(Counts(reader, {a, b}), (std::vector<long long>{1, 0}));
    }
    EXPECT_EQ(Files(), files);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary databases.
    EXPECT_TRUE(testsupport::ReadFile(Path()) == bytes);
}

// Another program holds the write lock longer than the ledger waits.
TEST_F(LedgerTest, ALockedLedgerRefusesTheRecordAndKeepsItWhole) {
    // With no waiting time the locked write fails at once; with the usual timeout the test would
    // sit through the whole wait before it got its answer.
    CLedger::SetBusyTimeoutForTesting(0);
    CLedger ledger;
    CString problem;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock right away, and SQLite lets one connection write at a
    // time. The open transaction keeps the lock until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO conversions (output, converted_at) VALUES ('o', 't');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(ledger.Record({a}, "out.iif", problem));
    EXPECT_NE(problem.find("is in use by another program"), CString::npos) << problem;
    // The lock has to be released before the second ledger records, since the timeout is still 0
    // and that write would be refused too.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // A second ledger on the same path reads what is really in the file. A count of 0 shows that
    // the refused recording left no part of itself behind, and the repeat then counts 1, not 2.
    CLedger again;
    ASSERT_TRUE(again.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    EXPECT_EQ(Counts(again, {a}), std::vector<long long>{0});
    EXPECT_TRUE(again.Record({a}, "out.iif", problem)) << problem;
    EXPECT_EQ(Counts(again, {a}), std::vector<long long>{1});
}

// The first version kept the output on every row; it reads as it is, and
// its rows come over whole.
TEST_F(LedgerTest, ALedgerOfTheFirstVersionIsBroughtUpToDate) {
    std::filesystem::create_directories(dir.file("books"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    // The account is written as a blob but the other values as text, and a BLOB column keeps each
    // value as the type it was given. SQLite never treats a text and a blob as equal, so the
    // reading has to cope with both for the counts below to come out.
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
    const CFingerprint cafe{"VISA", "01/02/2025", "-3.00", "Cafe", ""};
    const std::string bytes = testsupport::ReadFile(Path());
    {
        CLedger reader;   // read as it is, and left as it is
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        // The two equal rows came from different outputs and still add up to 2. The print b has a
        // number that no row has, so it counts 0.
        EXPECT_EQ(Counts(reader, {cafe, {"AMEX", "01/02/2025", "-3.00", "Cafe", ""}, b}), (std::vector<long long>{2, 1, 0}));
    }
    EXPECT_TRUE(testsupport::ReadFile(Path()) == bytes);
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    EXPECT_EQ(Counts(ledger, {cafe, {"AMEX", "01/02/2025", "-3.00", "Cafe", ""}, b}), (std::vector<long long>{2, 1, 0}));
    long long removed = 0;
    EXPECT_TRUE(ledger.Forget("visa", removed, problem)) << problem;
    EXPECT_EQ(removed, 2);
    // Opened while the writing ledger is still open, so it shows that the removal was committed
    // and not merely visible to the connection that made it.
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
    // Wraps the fixture's query so that every check opens the file afresh and sees the state
    // committed at that moment.
    auto single = [this](const char* sql) { return Single(Path(), sql); };
    CString problem;
    {
        CLedger reader;   // reading leaves it as it is
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        // The one row differs from a and b in its payee, so both count 0 here; the row itself
        // shows up again in the digest total after the upgrade.
        EXPECT_EQ(Counts(reader, {a, b}), (std::vector<long long>{0, 0}));
    }
    EXPECT_EQ(single("PRAGMA user_version"), 2);
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    // The order of a run: open the spill, hand over the prints and ids that were written, then
    // record them. The schema changes with RecordSpilled, so the version check before the opening
    // and the one after the recording frame the upgrade.
    ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
    ASSERT_TRUE(ledger.SpillWritten(b, problem)) << problem;
    ASSERT_TRUE(ledger.SpillWrittenId("VISA", "FIT-1", problem)) << problem;
    ASSERT_TRUE(ledger.RecordSpilled("/books/new.iif", problem)) << problem;
    EXPECT_EQ(Counts(ledger, {a, b}), (std::vector<long long>{0, 1}));
    EXPECT_EQ(single("PRAGMA user_version"), CLedger::kSchemaVersion);
    // A digest takes 16 bytes, so the total length divided by 16 is the number of prints: the old
    // row carried over plus the new print b, 32 / 16 = 2.
    EXPECT_EQ(single("SELECT SUM(length(digests)) / 16 FROM converted_sets"), 2);
    {
        CLedger next;
        ASSERT_TRUE(next.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(next.OpenSpill(problem)) << problem;
        bool held = false;
        // A transaction id counts only together with its card: the same "FIT-1" is held for VISA
        // and unknown for AMEX. The question goes to a second ledger object, so the answer comes
        // from the file.
        ASSERT_TRUE(next.SpillHoldsId("VISA", "FIT-1", held, problem)) << problem;
        EXPECT_TRUE(held);
        ASSERT_TRUE(next.SpillHoldsId("AMEX", "FIT-1", held, problem)) << problem;
        EXPECT_FALSE(held);
    }
    long long removed = 0;
    // This form takes a path instead of an open ledger and does the whole removal by itself, here
    // while another ledger object still has the file open.
    EXPECT_TRUE(ForgetConverted(CString(Path()), "visa", removed, problem)) << problem;
    CLedger after;
    ASSERT_TRUE(after.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    ASSERT_TRUE(after.OpenSpill(problem)) << problem;
    // Nothing is left of the card, its ids neither: the ledger holds no row.
    EXPECT_FALSE(after.SpillLooksUp());
}

// Both ways of opening must refuse with a message that names the newer version, and the file must
// stay the same byte for byte. Writing is tried first, as it is the way that could upgrade the
// file or move it aside.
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
    // Its number "1" is the beginning of b's "12", so a comparison that stopped at the shorter
    // text would confuse the two.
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
    // Works out the expected counts straight from the lists, as the occurrences in the first plus
    // those in the second. Passing an empty second list gives the state before the run is
    // recorded.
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
        // For an empty list nothing at all is recorded, so that the ledger really has no rows when
        // SpillLooksUp is asked.
        if (!t.ledger.empty()) {
            ASSERT_TRUE(ledger.Record(t.ledger, "before.iif", problem)) << problem;
        }
        ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
        // An empty ledger has nothing to look up.
        EXPECT_EQ(ledger.SpillLooksUp(), !t.ledger.empty()) << "case " << run;
        // Record numbers start at 1, while the vector starts at 0. The callback below subtracts
        // the 1 again to find the print that belongs to a number.
        for (size_t i = 0; i < t.file.size(); ++i)
            ASSERT_TRUE(ledger.SpillScanned(static_cast<int>(i) + 1, t.file[i], problem)) << problem;
        std::vector<int> found;
        // Hands over one held record at a time with its number and print. The print must equal the
        // one scanned under that number, which shows that texts and numbers stay paired on their
        // way through the disk.
        ASSERT_TRUE(ledger.SpilledHeld(
            [&](int number, CFingerprint print) {
                EXPECT_EQ(print, t.file.at(static_cast<size_t>(number) - 1)) << run;
                found.push_back(number);
            },
            problem))
            << problem;
        EXPECT_EQ(found, t.duplicates) << "case " << run;
        // Every record counts as written here, the duplicates included, so the ledger must grow by
        // the full length of the file and not just by the records that were new.
        for (const CFingerprint& print : t.file) ASSERT_TRUE(ledger.SpillWritten(print, problem)) << problem;
        // Another program sees nothing of them until they are recorded.
        CLedger reader;
        // The same reader is asked before and after the recording. The second answer must already
        // include the new prints, so an open reader may not hold on to the state it first saw.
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
    // 31, 32 and 33 sit just below, on and just above a round number of rows, and 1000 leaves 8
    // over after 31 groups of 32. A batch that lost its remainder or wrote one row too many would
    // change a count.
    for (size_t size : {size_t{31}, size_t{32}, size_t{33}, size_t{1000}, size_t{60000}}) {
        std::vector<CFingerprint> prints;
        // The fields repeat with different periods, and every fifth payee and every third number
        // is empty. Equal prints arise only in the larger sizes: records 0 and 420, for example,
        // share date 1/1/25 and amount -0 and have neither payee nor number.
        for (size_t i = 0; i < size; ++i)
            prints.push_back(CFingerprint{"VISA", "1/" + std::to_string(i % 28 + 1) + "/25", "-" + std::to_string(i % 7),
                                          i % 5 == 0 ? CString() : CString("Cafe " + std::to_string(i % 13)),
                                          i % 3 == 0 ? CString() : CString(std::to_string(i % 11))});
        // Each distinct print in the order first met, and how often it is there.
        std::map<std::vector<CString>, size_t> positionOf;
        std::vector<CFingerprint> distinct;
        std::vector<long long> expected;
        for (const CFingerprint& p : prints) {
            // The size of distinct is offered as the position of a new print. If the print is
            // already known, emplace changes nothing and returns the existing entry, so at->second
            // is the right index in both cases.
            const auto [at, added] = positionOf.emplace(std::vector<CString>{p.account, p.date, p.amount, p.payee, p.number},
                                                        distinct.size());
            if (added) {
                distinct.push_back(p);
                expected.push_back(0);
            }
            // Adds 2 because each print is recorded twice below, once through Record and once
            // through the spill.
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

// The digest is part of the file: SipHash-2-4 (128 bits) keyed by the
// ledger's key, over each text's eight-byte little-endian length and bytes,
// stored as two big-endian halves. With the key set to 00..0f the stored
// bytes are known (the same as SipHash of the packed texts by hand).
TEST_F(LedgerTest, ThePrintsDigestIsTheLedgersKeyedSipHash) {
    const struct {
        CFingerprint print;
        const char* stored;   // the 16 bytes in the ledger, in hex
    } cases[] = {
        {a, "1d1bd71de4e4b4915e4fa5b7165bb29c"},
        {{"VISA", "01/02/2025", "-3.00", CString(300, 'x'), "7"}, "0d6a8e0eddcdf8e2f15818153cb470e4"},
        {{"", "", "", "", ""}, "0868511a1ca69f358a2ab96fa8c5c17b"},
    };
    auto hex = [](std::string_view bytes) {
        std::string out;
        // Going through unsigned char matters: a plain char above 127 could be negative, and the
        // shift would then give an index outside the digit string.
        for (unsigned char c : bytes) {
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        }
        return out;
    };
    unsigned char keyBytes[kSipKeyBytes];
    for (unsigned i = 0; i < kSipKeyBytes; ++i) keyBytes[i] = static_cast<unsigned char>(i);
    const CSipKey fixed = SipKeyFromBytes(keyBytes);
    CString problem;
    {
        // Opened and closed only to create the schema and a key. The key is replaced before
        // anything is recorded, since digests made with the first key would no longer be found
        // under the second.
        CLedger made;
        ASSERT_TRUE(made.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE ledger_key SET key = x'000102030405060708090a0b0c0d0e0f'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    EXPECT_TRUE(ledger.DigestKey() == fixed);
    for (const auto& t : cases) {
        ASSERT_TRUE(ledger.Record({t.print}, "out.iif", problem)) << problem;
        std::string packed;
        for (const CString& field : {t.print.account, t.print.date, t.print.amount, t.print.payee, t.print.number}) {
            // Writes the length lowest byte first in eight bytes, so "VISA" is preceded by 04 and
            // seven zero bytes. The lengths keep field borders apart: without them "ab","c" and
            // "a","bc" would pack to the same bytes.
            for (int i = 0; i < 8; ++i) packed += static_cast<char>((static_cast<uint64_t>(field.size()) >> (8 * i)) & 0xFF);
            packed += field;
        }
        const CSip128 sip = SipHash24_128(fixed, packed);
        EXPECT_EQ(DigestOf(t.print.View(), fixed), (CPrintDigest{sip.first, sip.second}));
    }
    EXPECT_EQ(Counts(ledger, {a}), std::vector<long long>{1});
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Each case was recorded by a call of its own, so each has its own conversion, and ordering by
    // conversion returns the sets in the order of the table above.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT digests FROM converted_sets ORDER BY conversion", -1, &stmt, nullptr),
              SQLITE_OK);
    for (const auto& t : cases) {
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        // The view points into memory that SQLite owns and that lasts only until the next step or
        // finalize, so it is turned into hex before the loop goes on.
        const std::string_view stored(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                      static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        EXPECT_EQ(hex(stored), t.stored);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Each ledger gets its own random key, kept in the file: the same print has
// another digest in another ledger, and a reopened ledger (for reading or
// writing) uses the key it was made with.
TEST_F(LedgerTest, EachLedgerHasItsOwnKeptKey) {
    auto storedKey = [](const std::string& path) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM ledger_key", -1, &stmt, nullptr), SQLITE_OK);
        std::string key;
        // A failed EXPECT does not stop the lambda, so the statement is tested again before it is
        // used.
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            key.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        EXPECT_NE(sqlite3_step(stmt), SQLITE_ROW) << "one key only";
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return key;
    };
    const std::string first = dir.file("one/ledger.sqlite"), second = dir.file("two/ledger.sqlite");
    CString problem;
    CSipKey keys[2];
    std::string hexDigests[2];
    // Records the same print in two ledgers at different paths. Card and texts are equal, so only
    // the keys can make the two digests differ.
    for (int i = 0; i < 2; ++i) {
        const std::string& path = i == 0 ? first : second;
        CLedger ledger;
        ASSERT_TRUE(ledger.Open(path, CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(ledger.Record({a}, "out.iif", problem)) << problem;
        keys[i] = ledger.DigestKey();
        const std::string key = storedKey(path);
        ASSERT_EQ(key.size(), kSipKeyBytes);
        EXPECT_TRUE(SipKeyFromBytes(reinterpret_cast<const unsigned char*>(key.data())) == keys[i]);
        unsigned char bytes[kDigestBytes];
        // Writes the digest in the byte form that the file keeps, so that it can be compared with
        // the stored blob at the end of the test.
        StoreDigest(DigestOf(a.View(), keys[i]), bytes);
        hexDigests[i].assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    EXPECT_FALSE(keys[0] == keys[1]);
    EXPECT_NE(hexDigests[0], hexDigests[1]);
    // Opening for writing must not replace a key that is already there: the count of 1 for a
    // depends on the digest being computed with the key it was stored under.
    for (CLedger::Access access : {CLedger::Access::ReadOnly, CLedger::Access::ReadWrite}) {
        CLedger again;
        ASSERT_TRUE(again.Open(first, access, problem)) << problem;
        EXPECT_TRUE(again.DigestKey() == keys[0]);
        EXPECT_EQ(Counts(again, {a, b}), (std::vector<long long>{1, 0}));
    }
    // The stored blob is the digest with the ledger's key.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(first.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT digests FROM converted_sets", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Built with an explicit length, because a digest is binary and may contain zero bytes that
    // would end a C string early.
    EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, 0))),
              hexDigests[0]);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A ledger of this version without its key (never made by this program) is
// damage: read-only it is refused, for writing it is moved aside.
TEST_F(LedgerTest, ALedgerWithoutItsKeyIsDamage) {
    const struct {
        const char* change;
    } cases[] = {{"DROP TABLE ledger_key"}, {"DELETE FROM ledger_key"}};
    for (const auto& t : cases) {
        CString problem;
        {
            CLedger ledger;
            ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
            ASSERT_TRUE(ledger.Record({a}, "out.iif", problem)) << problem;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        // The two changes take the key away in different ways, once with its table and once
        // leaving the table empty. Both have to lead to the same refusal.
        ASSERT_EQ(sqlite3_exec(db, t.change, nullptr, nullptr, nullptr), SQLITE_OK) << t.change;
        sqlite3_close(db);
        CLedger reader;
        EXPECT_FALSE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << t.change;
        // The text in brackets is SQLite's own message for a corrupt database. The file itself is
        // well formed to SQLite, so the ledger reports its missing key under the same error.
        EXPECT_NE(problem.find("is damaged (database disk image is malformed)"), CString::npos) << problem;
        EXPECT_TRUE(std::filesystem::exists(Path()));
        CLedger writer;
        // Opening for writing fails as well, even though it has already dealt with the file: the
        // caller is told where the old ledger went, and only the next opening starts an empty one.
        EXPECT_FALSE(writer.Open(Path(), CLedger::Access::ReadWrite, problem)) << t.change;
        EXPECT_NE(problem.find("moved to " + Path() + ".damaged-"), CString::npos) << problem;
        EXPECT_FALSE(std::filesystem::exists(Path()));
        CLedger next;
        ASSERT_TRUE(next.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        EXPECT_EQ(Counts(next, {a}), std::vector<long long>{0});
        // Both cases use the same path, so the ledger that was moved aside and the new one are
        // cleared away for the next round to start from nothing.
        for (const auto& e : std::filesystem::directory_iterator(dir.file("books")))
            if (e.path().string() != Path()) std::filesystem::remove(e.path());
        std::filesystem::remove(Path());
    }
}

// A ledger of each older version, as that version made it: read-only it is
// read as it is (counts, a card's count) and left byte for byte; opened for
// writing it is read as it is too, and the first recording turns every row
// into a digest in the new sets, nothing lost, in the recording's transaction.
TEST_F(LedgerTest, OlderLedgersReadAsTheyAreAndComeOverWhole) {
    // Rows: cafe twice on VISA in two conversions, once on AMEX, tea once.
    const char* const v23Rows =
        "CREATE TABLE conversions (id INTEGER PRIMARY KEY, output TEXT NOT NULL, converted_at TEXT NOT NULL);"
        "CREATE TABLE converted (id INTEGER PRIMARY KEY, print INTEGER NOT NULL, account BLOB NOT NULL,"
        " date BLOB NOT NULL, amount BLOB NOT NULL, payee BLOB NOT NULL, number BLOB NOT NULL,"
        " conversion INTEGER NOT NULL REFERENCES conversions (id));"
        "CREATE INDEX converted_by_print ON converted (print);"
        "INSERT INTO conversions VALUES (1, '/books/a.iif', 't1'), (2, '/books/b.iif', 't2');"
        "INSERT INTO converted VALUES (1, 5, x'56495341', x'30312F30322F32303235', x'2D332E3030', x'43616665', x'', 1);"
        "INSERT INTO converted VALUES (2, 5, x'56495341', x'30312F30322F32303235', x'2D332E3030', x'43616665', x'', 2);"
        "INSERT INTO converted VALUES (3, 6, x'414D4558', x'30312F30322F32303235', x'2D332E3030', x'43616665', x'', 2);"
        "INSERT INTO converted VALUES (4, 7, x'56495341', x'30312F30322F32303235', x'2D332E3030', x'546561', x'', 2);";
    // Of the older versions only this one has transaction ids, so the later checks expect "FIT-9"
    // to be held just when the version is 3.
    const std::string v3 = std::string(v23Rows) +
                           "CREATE TABLE converted_ids (account BLOB NOT NULL, fitid BLOB NOT NULL,"
                           " conversion INTEGER NOT NULL REFERENCES conversions (id));"
                           "CREATE INDEX converted_ids_by_id ON converted_ids (account, fitid);"
                           "INSERT INTO converted_ids VALUES (x'56495341', x'4649542D39', 2);"
                           "PRAGMA user_version = 3;";
    const std::string v2 = std::string(v23Rows) + "PRAGMA user_version = 2;";
    // The first version has no conversions table: each row carries its own output and time. The
    // upgrade has to gather the rows into conversions, and the checks below expect the same two
    // that the later versions start with.
    const std::string v1 =
        "CREATE TABLE converted (id INTEGER PRIMARY KEY, account BLOB NOT NULL, date BLOB NOT NULL,"
        " amount BLOB NOT NULL, payee BLOB NOT NULL, number BLOB NOT NULL, output TEXT NOT NULL,"
        " converted_at TEXT NOT NULL);"
        "CREATE INDEX converted_by_print ON converted (account, date, amount, payee, number);"
        "INSERT INTO converted VALUES (1, x'56495341', '01/02/2025', '-3.00', 'Cafe', '', '/books/a.iif', 't1');"
        "INSERT INTO converted VALUES (2, x'56495341', '01/02/2025', '-3.00', 'Cafe', '', '/books/b.iif', 't2');"
        "INSERT INTO converted VALUES (3, x'414D4558', '01/02/2025', '-3.00', 'Cafe', '', '/books/b.iif', 't2');"
        "INSERT INTO converted VALUES (4, x'56495341', '01/02/2025', '-3.00', 'Tea', '', '/books/b.iif', 't2');"
        "PRAGMA user_version = 1;";
    const CFingerprint cafe{"VISA", "01/02/2025", "-3.00", "Cafe", ""};
    const CFingerprint amexCafe{"AMEX", "01/02/2025", "-3.00", "Cafe", ""};
    const CFingerprint tea{"VISA", "01/02/2025", "-3.00", "Tea", ""};
    const std::vector<CFingerprint> asked = {cafe, amexCafe, tea, b};
    const std::vector<long long> held = {2, 1, 1, 0};
    const struct {
        int version;
        const std::string* sql;
    } cases[] = {{1, &v1}, {2, &v2}, {3, &v3}};
    for (const auto& t : cases) {
        SCOPED_TRACE("version " + std::to_string(t.version));
        const std::string path = dir.file("old" + std::to_string(t.version) + "/ledger.sqlite");
        std::filesystem::create_directories(dir.file("old" + std::to_string(t.version)));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, t.sql->c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        const std::string bytes = testsupport::ReadFile(path);
        const std::set<std::string> files = Files();
        CString problem;
        {
            CLedger reader;
            ASSERT_TRUE(reader.Open(path, CLedger::Access::ReadOnly, problem)) << problem;
            EXPECT_EQ(Counts(reader, asked), held);
            long long visa = 0;
            ASSERT_TRUE(reader.CountAccount("visa", visa, problem)) << problem;
            // The three are the two cafes and the tea; the AMEX row is not counted. The lower-case
            // name is folded before the lookup.
            EXPECT_EQ(visa, 3);
            std::vector<bool> ids;
            ASSERT_TRUE(reader.HoldsIds("VISA", {"FIT-9", "FIT-1"}, ids, problem)) << problem;
            EXPECT_EQ(ids, (std::vector<bool>{t.version == 3, false}));
        }
        EXPECT_TRUE(testsupport::ReadFile(path) == bytes);
        EXPECT_EQ(Files(), files);

        auto single = [&](const char* sql) { return Single(path, sql); };
        const std::vector<CFingerprint> file = {tea, cafe, tea, cafe, cafe, amexCafe};
        // Opened for writing, it is read as it is until a recording: a run
        // that records nothing leaves it of its version, every row there.
        CLedger ledger;
        // The first round reads and scans but records nothing, and the second does the same and
        // then records. Both use one CLedger object, so opening again and starting a new spill
        // must also discard what the first round left behind.
        for (bool record : {false, true}) {
            ASSERT_TRUE(ledger.Open(path, CLedger::Access::ReadWrite, problem)) << problem;
            EXPECT_EQ(Counts(ledger, asked), held);
            ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
            for (size_t i = 0; i < file.size(); ++i)
                ASSERT_TRUE(ledger.SpillScanned(static_cast<int>(i) + 1, file[i], problem)) << problem;
            std::vector<CRecordPrint> found;
            ASSERT_TRUE(ledger.TakeSpilledHeld(found, problem)) << problem;
            std::vector<int> numbers;
            for (const CRecordPrint& r : found) {
                numbers.push_back(r.recordNumber);
                EXPECT_EQ(r.print, file.at(static_cast<size_t>(r.recordNumber) - 1));
            }
            // Of the file's 2 teas, 3 cafes and 1 AMEX cafe: 1, 2 and 1 are held.
            EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 6}));
            // Checked in both rounds before any recording: opening for writing, starting a spill
            // and looking up the held prints must all leave the old schema in place.
            EXPECT_EQ(single("PRAGMA user_version"), t.version);
            if (!record) continue;
            for (const CFingerprint& print : file) ASSERT_TRUE(ledger.SpillWritten(print, problem)) << problem;
            ASSERT_TRUE(ledger.SpillWrittenId("VISA", "FIT-2", problem)) << problem;
            ASSERT_TRUE(ledger.RecordSpilled("/books/c.iif", problem)) << problem;
        }
        // The recording brought it up to date in its own transaction, with
        // the key its reading used.
        EXPECT_EQ(single("PRAGMA user_version"), CLedger::kSchemaVersion);
        EXPECT_EQ(single("SELECT length(key) FROM ledger_key"), static_cast<long long>(kSipKeyBytes));
        {
            CLedger reopened;
            ASSERT_TRUE(reopened.Open(path, CLedger::Access::ReadOnly, problem)) << problem;
            // An older ledger stores no key, so this one had to pick a key when it was opened. The
            // upgrade must store that very key, or the digests it computed earlier would not match
            // those of a later opening.
            EXPECT_TRUE(reopened.DigestKey() == ledger.DigestKey());
        }
        // Four rows carried over from the old tables and the six records of the file, with 16
        // bytes for each.
        EXPECT_EQ(single("SELECT SUM(length(digests)) / 16 FROM converted_sets"), 4 + 6);
        EXPECT_EQ(single("SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('converted', 'converted_v1')"), 0);
        // Each row stays with its conversion.
        EXPECT_EQ(single("SELECT COUNT(*) FROM conversions"), 3);
        EXPECT_EQ(single("SELECT SUM(length(s.digests)) / 16 FROM converted_sets s JOIN conversions c"
                         " ON c.id = s.conversion WHERE c.output = '/books/b.iif'"),
                  3);
        // The old counts plus the file's: cafe 2 + 3, AMEX cafe 1 + 1, tea 1 + 2, and b still
        // nowhere.
        EXPECT_EQ(Counts(ledger, asked), (std::vector<long long>{5, 2, 3, 0}));
        std::vector<bool> ids;
        ASSERT_TRUE(ledger.HoldsIds("VISA", {"FIT-9", "FIT-2"}, ids, problem)) << problem;
        EXPECT_EQ(ids, (std::vector<bool>{t.version == 3, true}));
        long long removed = 0;
        ASSERT_TRUE(ledger.Forget("Visa", removed, problem)) << problem;
        // Five cafes and three teas. The card's transaction ids are not part of this number.
        EXPECT_EQ(removed, 8);
        EXPECT_EQ(Counts(ledger, asked), (std::vector<long long>{0, 2, 0, 0}));

        // Brought up to date by another program while a run holds its
        // written prints: the run records them with that program's key.
        const std::string racePath = dir.file("race" + std::to_string(t.version) + "/ledger.sqlite");
        std::filesystem::create_directories(dir.file("race" + std::to_string(t.version)));
        ASSERT_EQ(sqlite3_open(racePath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, t.sql->c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        // The run opens the ledger while it is still of the old version, looks up its records and
        // hands over its written prints. Only then does the other program record, which upgrades
        // the file under a key of its own.
        CLedger run;
        ASSERT_TRUE(run.Open(racePath, CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(run.OpenSpill(problem)) << problem;
        for (size_t i = 0; i < file.size(); ++i)
            ASSERT_TRUE(run.SpillScanned(static_cast<int>(i) + 1, file[i], problem)) << problem;
        std::vector<CRecordPrint> found;
        ASSERT_TRUE(run.TakeSpilledHeld(found, problem)) << problem;
        EXPECT_EQ(found.size(), 4u);
        for (const CFingerprint& print : file) ASSERT_TRUE(run.SpillWritten(print, problem)) << problem;
        CSipKey otherKey;
        {
            CLedger other;
            ASSERT_TRUE(other.Open(racePath, CLedger::Access::ReadWrite, problem)) << problem;
            ASSERT_TRUE(other.Record({tea}, "/books/other.iif", problem)) << problem;
            otherKey = other.DigestKey();
        }
        EXPECT_FALSE(run.DigestKey() == otherKey);
        // The file now has a key that differs from the run's. The run must take over the stored
        // key and record its prints under it; digests made with its old key would never be found
        // again.
        ASSERT_TRUE(run.RecordSpilled("/books/c.iif", problem)) << problem;
        EXPECT_TRUE(run.DigestKey() == otherKey);
        CLedger after;
        ASSERT_TRUE(after.Open(racePath, CLedger::Access::ReadOnly, problem)) << problem;
        // The tea counts 4: one from the old ledger, one from the other program and two from the
        // run. Neither recording displaced the other, and the old rows came over once, not twice.
        EXPECT_EQ(Counts(after, asked), (std::vector<long long>{5, 2, 4, 0}));
    }
}

// Equal prints across conversions and buckets: the ledger's count is the sum
// over its sets, a file's first min(k, m) occurrences are the duplicates,
// and a card's count and its removal leave the other card whole.
TEST_F(LedgerTest, MultiplicityHoldsAcrossConversionsAndBuckets) {
    std::vector<CFingerprint> prints;
    // Every fourth print belongs to AMEX, which makes 10 of them against 30 for VISA. The amount
    // contains i, so all 40 prints are distinct.
    for (int i = 0; i < 40; ++i)
        prints.push_back(CFingerprint{i % 4 == 0 ? "AMEX" : "VISA", "03/" + std::to_string(i % 28 + 1) + "/2025",
                                      "-" + std::to_string(i) + ".00", "Shop " + std::to_string(i), ""});
    // Conversion j records print i (i % 3 + 1) times for j = 0, 1, 2 when i % (j + 2) == 0.
    std::vector<long long> held(prints.size(), 0);
    CLedger ledger;
    CString problem;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    for (int j = 0; j < 3; ++j) {
        ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
        for (size_t i = 0; i < prints.size(); ++i) {
            // Print 8, for example, is taken by conversions 0 and 2, as it divides by 2 and by 4,
            // each time 8 % 3 + 1 = 3 times, so 6 are held. Print 5 is taken by none and stays at
            // 0, which keeps some absent prints in the comparison.
            if (i % static_cast<size_t>(j + 2) != 0) continue;
            for (size_t n = 0; n <= i % 3; ++n) {
                ASSERT_TRUE(ledger.SpillWritten(prints[i], problem)) << problem;
                ++held[i];
            }
        }
        ASSERT_TRUE(ledger.RecordSpilled("out" + std::to_string(j) + ".iif", problem)) << problem;
    }
    EXPECT_EQ(Counts(ledger, prints), held);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(DISTINCT bucket), COUNT(DISTINCT conversion) FROM converted_sets", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int64(stmt, 0), 10);   // the prints lie in many buckets
    EXPECT_EQ(sqlite3_column_int64(stmt, 1), 3);
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // A file holding print i (i % 5) times, in a shuffled order.
    std::vector<size_t> file;
    for (size_t i = 0; i < prints.size(); ++i)
        for (size_t n = 0; n < i % 5; ++n) file.push_back(i);
    // A fixed seed gives the same order on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::shuffle(file.begin(), file.end(), random);
    std::vector<size_t> distinctOfRecord(file.begin(), file.end());
    std::vector<int> expected;
    // The plain in-memory rule supplies the expected answer for the ledger's lookup on disk. It
    // returns positions from 0, and adding 1 turns them into record numbers.
    for (size_t at : FirstHeldOccurrences(distinctOfRecord, held)) expected.push_back(static_cast<int>(at) + 1);
    ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
    for (size_t r = 0; r < file.size(); ++r)
        ASSERT_TRUE(ledger.SpillScanned(static_cast<int>(r) + 1, prints[file[r]], problem)) << problem;
    std::vector<CRecordPrint> found;
    ASSERT_TRUE(ledger.TakeSpilledHeld(found, problem)) << problem;
    std::vector<int> numbers;
    for (const CRecordPrint& rec : found) {
        numbers.push_back(rec.recordNumber);
        EXPECT_EQ(rec.print, prints[file.at(static_cast<size_t>(rec.recordNumber) - 1)]);
    }
    // Guards the comparison below, which would also hold if both sides had found nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(numbers, expected);

    long long visa = 0, amex = 0, expectedVisa = 0, expectedAmex = 0;
    // The conditional selects which of the two totals the count is added to, so held is split by
    // card in one pass.
    for (size_t i = 0; i < prints.size(); ++i) (prints[i].account == "AMEX" ? expectedAmex : expectedVisa) += held[i];
    ASSERT_TRUE(ledger.CountAccount(" visa", visa, problem)) << problem;
    ASSERT_TRUE(ledger.CountAccount("Amex", amex, problem)) << problem;
    EXPECT_EQ(visa, expectedVisa);
    EXPECT_EQ(amex, expectedAmex);
    long long removed = 0;
    ASSERT_TRUE(ledger.Forget("VISA", removed, problem)) << problem;
    EXPECT_EQ(removed, expectedVisa);
    ASSERT_TRUE(ledger.CountAccount("visa", visa, problem)) << problem;
    EXPECT_EQ(visa, 0);
    // Only the VISA entries are cleared in the expected counts. The AMEX prints must keep theirs,
    // though both cards were recorded in the same conversions.
    for (size_t i = 0; i < prints.size(); ++i)
        if (prints[i].account == "VISA") held[i] = 0;
    EXPECT_EQ(Counts(ledger, prints), held);
}

// A few prints looked up among many in their buckets (searched for), and
// many (walked through): the same counts either way.
TEST_F(LedgerTest, AFewPrintsAmongManyAreFoundAsManyAre) {
    std::vector<CFingerprint> many;
    for (int i = 0; i < 50000; ++i)
        many.push_back(CFingerprint{"VISA", "04/01/2025", "-" + std::to_string(i), "Store", ""});
    CLedger ledger;
    CString problem;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    ASSERT_TRUE(ledger.Record(many, "many.iif", problem)) << problem;
    // Puts two of the prints in a second conversion, so their counts have to be added up across
    // sets. They lie near the start and at the very end of the list.
    ASSERT_TRUE(ledger.Record({many[7], many[49999]}, "again.iif", problem)) << problem;
    // Its amount is one past the last one recorded, so it differs from a held print in the amount
    // alone and must still count 0.
    const CFingerprint absent{"VISA", "04/01/2025", "-50000", "Store", ""};
    EXPECT_EQ(Counts(ledger, {many[7], many[123], absent, many[49999]}), (std::vector<long long>{2, 1, 0, 2}));
    std::vector<long long> all(many.size(), 1);
    all[7] = all[49999] = 2;
    EXPECT_EQ(Counts(ledger, many), all);
    // A one-record run's reading, the same.
    for (const CFingerprint& print : {many[123], absent}) {
        ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
        ASSERT_TRUE(ledger.SpillScanned(1, print, problem)) << problem;
        std::vector<CRecordPrint> held;
        ASSERT_TRUE(ledger.TakeSpilledHeld(held, problem)) << problem;
        EXPECT_EQ(held.size(), print == absent ? 0u : 1u);
    }
}

// A set whose blob is no list of digests is damage: the reading fails, and
// the ledger is moved aside as a damaged file is, for the next run to start anew.
TEST_F(LedgerTest, ASetThatIsNoListOfDigestsIsDamage) {
    const CFingerprint c{"VISA", "01/02/2025", "-3.00", "Cafe", "1"};
    CString problem;
    {
        CLedger ledger;
        ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
        ASSERT_TRUE(ledger.Record({a, b, c}, "out.iif", problem)) << problem;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    // Five bytes cannot be a list of 16-byte digests. The update has no condition, so every set is
    // spoiled and the lookup of a meets the damage wherever its digest lies.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE converted_sets SET digests = x'0102030405'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        CLedger reader;
        // Opening still succeeds, since the schema and the key are in order. The damage comes to
        // light only when a set is read, so callers must check the result of Counts too and not
        // rely on Open alone.
        ASSERT_TRUE(reader.Open(Path(), CLedger::Access::ReadOnly, problem)) << problem;
        std::vector<long long> counts;
        EXPECT_FALSE(reader.Counts({a}, counts, problem));
        EXPECT_NE(problem.find("is damaged (database disk image is malformed)"), CString::npos) << problem;
    }
    EXPECT_TRUE(std::filesystem::exists(Path()));   // reading moves nothing
    CLedger ledger;
    ASSERT_TRUE(ledger.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    ASSERT_TRUE(ledger.OpenSpill(problem)) << problem;
    ASSERT_TRUE(ledger.SpillScanned(1, a, problem)) << problem;
    std::vector<CRecordPrint> held;
    // For a ledger open for writing, the failed lookup itself moves the file aside, in the middle
    // of a run. The message names both the damage and the new place, and the path is free again
    // afterwards.
    EXPECT_FALSE(ledger.TakeSpilledHeld(held, problem));
    EXPECT_NE(problem.find("is damaged"), CString::npos) << problem;
    EXPECT_NE(problem.find("moved to " + Path() + ".damaged-"), CString::npos) << problem;
    EXPECT_FALSE(std::filesystem::exists(Path()));
    CLedger next;
    ASSERT_TRUE(next.Open(Path(), CLedger::Access::ReadWrite, problem)) << problem;
    EXPECT_EQ(Counts(next, {a}), std::vector<long long>{0});
}

// The spill calls on a ledger that was never opened must return false with a message, and must not
// touch a database that is not there. The text checked is the one left by the last call,
// RecordSpilled. Opening for reading is not enough either, although that opening itself succeeds
// without a file.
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
