// The duplicate guard of the batch converter: transactions converted before
// are found through the ledger beside the profile and warned about, left out
// or refused; only a run whose output replaced the old one records.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "batch_support.h"
#include "engine/print_spill.h"

namespace {

using namespace batchtest;

// One credit-card record; the category and payee match card-lists.iif exactly.
struct Rec {
    // The tests fill records by position, so the order of the members matters: a fifth value is
    // the category and a sixth the memo.
    std::string date, amount, payee, number, category = "Meals", memo = {};
};

// Writes the records in QIF form, one field per line and each record closed by ^. An empty number
// or memo gets no line at all, so "no number" means a record without that field.
std::string Qif(const std::vector<Rec>& records) {
    std::string s = "!Type:CCard\n";
    for (const Rec& r : records) {
        s += "D" + r.date + "\nT" + r.amount + "\nP" + r.payee + "\nL" + r.category + "\n";
        if (!r.number.empty()) s += "N" + r.number + "\n";
        if (!r.memo.empty()) s += "M" + r.memo + "\n";
        s += "^\n";
    }
    return s;
}

// The three differ in date, amount and payee. Only the last has a number, so prints with and
// without one are both covered.
const Rec kZoo{"02/01/2025", "-12.00", "Zoo", "", "Entertainment"};
const Rec kSnack{"02/02/2025", "-3.50", "Snack Bar", "", "Meals"};
const Rec kEat{"02/03/2025", "-25.10", "Eat A Lot", "77", "Meals"};

// The record numbers that a run listed as converted before.
std::vector<int> Listed(const std::string& err) {
    // Reads the numbers from the lines that begin with "  transaction ". That prefix is 14
    // characters long, so the number starts at 14, and stoi stops at the first character that is
    // not a digit.
    std::vector<int> numbers;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  transaction ", 0) == 0) numbers.push_back(std::stoi(line.substr(14)));
    return numbers;
}

// How often a ledger holds each of the fingerprints (account, date, amount,
// payee, number) that the test knows of; those it does not hold are left out.
// The ledger keeps digests, so the candidates are given, and the ledger may
// hold nothing else.
using Print = std::tuple<std::string, std::string, std::string, std::string, std::string>;
// Reads every stored digest and counts equal ones, then computes the digest of each candidate with
// the ledger's own key and looks up its count. Digests cannot be turned back into values, so a
// stored one that matches no candidate shows only as a difference between the two totals. With no
// candidates, the call checks that the ledger holds nothing.
std::map<Print, int> LedgerRows(const std::string& path, const std::vector<Print>& candidates) {
    std::map<std::string, int> stored;
    int total = 0;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing ledger is an error here and is not created by looking at it.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
    sqlite3_stmt* select = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT digests FROM converted_sets", -1, &select, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A failed prepare leaves select null, hence the test before stepping.
    while (select && sqlite3_step(select) == SQLITE_ROW) {
        // Copied at once, since SQLite's pointer to the blob is good only until the next step.
        const std::string blob(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                               static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        // A set is its digests put end to end without separators, so the length must be a multiple
        // of one digest.
        EXPECT_EQ(blob.size() % kDigestBytes, 0u);
        for (size_t at = 0; at + kDigestBytes <= blob.size(); at += kDigestBytes) {
            // The same print in two sets, or twice in one set, adds up here to 2.
            ++stored[blob.substr(at, kDigestBytes)];
            ++total;
        }
    }
    sqlite3_finalize(select);
    // The digests are keyed by the ledger's own key.
    std::string key;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM ledger_key", -1, &select, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (select && sqlite3_step(select) == SQLITE_ROW)
        key.assign(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(select, 0)));
    sqlite3_finalize(select);
    sqlite3_close(db);
    EXPECT_EQ(key.size(), kSipKeyBytes) << "the ledger's key";
    // If no key was read, the check above has already failed; the string is still brought to full
    // length so that the conversion below does not read past its end.
    key.resize(kSipKeyBytes);
    const CSipKey digestKey = SipKeyFromBytes(reinterpret_cast<const unsigned char*>(key.data()));
    std::map<Print, int> rows;
    int found = 0;
    for (const Print& p : candidates) {
        // A candidate may be given more than once, as when two runs convert one file. Counting it
        // again would push found above total.
        if (rows.count(p)) continue;
        unsigned char bytes[kDigestBytes];
        StoreDigest(
            DigestOf(CPrintView{std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p), std::get<4>(p)}, digestKey),
            bytes);
        const auto at = stored.find(std::string(reinterpret_cast<const char*>(bytes), kDigestBytes));
        if (at == stored.end()) continue;
        rows[p] = at->second;
        found += at->second;
    }
    // If the ledger holds three digests and the candidates account for two, this compares 2 with 3
    // and fails.
    EXPECT_EQ(found, total) << "the ledger holds prints the test did not write";
    return rows;
}

// Each test gets a workspace of its own, and with it a fresh profile and ledger. Args builds a
// complete conversion command, Convert runs it against that ledger, and Reference runs it against
// a separate one to learn what the output should look like.
class BatchDuplicates : public ::testing::Test {
protected:
    std::string Ledger() const { return ws.ConfigDir() + "/veltrane.ledger.sqlite"; }
    std::string Input(const std::string& name, const std::vector<Rec>& records) const {
        const std::string path = ws.File(name);
        testsupport::WriteFile(path, Qif(records));
        return path;
    }
    std::vector<std::string> Args(const std::string& input, const std::string& output, std::vector<std::string> extra = {},
                                  const std::string& card = "Visa") const {
        // With cancel, a name that does not resolve ends the run, so a slip in the test data shows
        // as a wrong exit status. --overwrite lets tests convert to the same output again and
        // again.
        std::vector<std::string> args = {"--export", Fixture("card-lists.iif"), "--input", input, "--output", output,
                                         "--account", card, "--unresolved", "cancel", "--overwrite"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Outcome Convert(const std::string& input, const std::string& output, std::vector<std::string> extra = {},
                    const std::string& card = "Visa") const {
        return ws.Run(Args(input, output, std::move(extra), card));
    }
    // What a first conversion of the records gives, in a profile of its own.
    std::string Reference(const std::vector<Rec>& records) {
        // The running number keeps the files of several references apart. The profile named after
        // it brings its own ledger, so a reference finds nothing converted before and adds nothing
        // to the ledger under test.
        const std::string tag = std::to_string(references_++);
        const std::string out = ws.File("reference-" + tag + ".iif");
        Outcome o = Convert(Input("reference-" + tag + ".qif", records), out,
                            {"--profile", ws.File("reference-" + tag + ".INI")});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(Listed(o.err).empty()) << o.err;
        return testsupport::ReadFile(out);
    }

    Workspace ws;
    int references_ = 0;
};

// Which values make two transactions the same one.
TEST_F(BatchDuplicates, TheFingerprintIsCardDateAmountPayeeAndNumber) {
    struct Case {
        const char* what;
        Rec again;
        const char* card;
        bool duplicate;
    };
    // The first conversion is kEat on the card Visa. The first five rows must count as the same
    // transaction: category and memo play no part, and neither do blanks around a value or the
    // letter case of the card. Each of the other rows changes just one of the five values that do
    // count.
    const Case cases[] = {
        {"the same record", kEat, "Visa", true},
        {"another category", {kEat.date, kEat.amount, kEat.payee, kEat.number, "Groceries"}, "Visa", true},
        {"a memo", {kEat.date, kEat.amount, kEat.payee, kEat.number, kEat.category, "lunch"}, "Visa", true},
        {"blanks around the values", {kEat.date + "  ", kEat.amount + " ", " " + kEat.payee, kEat.number + " "}, "Visa", true},
        {"the card in other letters", kEat, "  visa ", true},
        {"another date", {"02/04/2025", kEat.amount, kEat.payee, kEat.number}, "Visa", false},
        {"another amount", {kEat.date, "-25.11", kEat.payee, kEat.number}, "Visa", false},
        {"another payee", {kEat.date, kEat.amount, "Snack Bar", kEat.number}, "Visa", false},
        {"another number", {kEat.date, kEat.amount, kEat.payee, "78"}, "Visa", false},
        {"no number", {kEat.date, kEat.amount, kEat.payee, ""}, "Visa", false},
        {"another card", kEat, "Household Card", false},
    };
    const std::string out = ws.File("out.iif");
    // Asserted, because without this entry in the ledger no later case could be a duplicate.
    ASSERT_EQ(Convert(Input("first.qif", {kEat}), out).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fail leaves the ledger as it was; what converts is unlike every later case.
        Outcome o = Convert(Input("again.qif", {c.again}), out, {"--duplicates", "fail"}, c.card);
        // Each input holds a single record, so a duplicate is listed as transaction 1 and refused
        // with status 1, while anything else converts with 0.
        EXPECT_EQ(o.exitCode, c.duplicate ? 1 : 0) << o.err;
        EXPECT_EQ(Listed(o.err), c.duplicate ? std::vector<int>{1} : std::vector<int>{}) << o.err;
    }
}

// A print the ledger holds m times and the file k times: its first min(k, m)
// occurrences in file order are the duplicates.
TEST_F(BatchDuplicates, AFingerprintHeldMTimesMarksItsFirstMOccurrences) {
    struct Case {
        int held, inFile;
    };
    // Covers as many in the file as held, more than held and fewer than held.
    for (const Case c : {Case{1, 1}, Case{1, 3}, Case{2, 3}, Case{3, 2}, Case{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.held) + " held, " + std::to_string(c.inFile) + " in the file");
        // Clears what the case before left for the card, so the ledger holds exactly c.held prints
        // afterwards. In the first pass there is nothing to forget, and that must succeed as well.
        ASSERT_EQ(ws.Run({"--forget-converted", "Visa"}).exitCode, 0);
        const std::string out = ws.File("out.iif");
        // The copies come in one file. They are not duplicates of each other, only of what the
        // ledger already holds, so all of them are recorded.
        ASSERT_EQ(Convert(Input("held.qif", std::vector<Rec>(static_cast<size_t>(c.held), kSnack)), out).exitCode, 0);
        // The file: another record first, then the print k times among others.
        std::vector<Rec> file = {kZoo};
        std::vector<int> expected;
        // Works out the expected numbers while the file is built; size() just after adding a
        // record is its number, counted from 1. For 2 held and 3 in the file the order is zoo,
        // snack, eat, snack, eat, snack, eat, which gives 2 and 4; the snack at 6 is not a
        // duplicate.
        for (int i = 0; i < c.inFile; ++i) {
            file.push_back(kSnack);
            if (i < c.held) expected.push_back(static_cast<int>(file.size()));
            file.push_back(kEat);
        }
        Outcome o = Convert(Input("file.qif", file), out, {"--duplicates", "fail"});
        // Every case has at least one print in common with the ledger, so fail refuses each of
        // them.
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_EQ(Listed(o.err), expected) << o.err;
    }
}

TEST_F(BatchDuplicates, EachPolicyOnAFileThatOverlapsTheLedger) {
    // Converted before: the zoo once and the snack once; the new file holds
    // the snack twice, so only its first occurrence is a duplicate.
    const std::vector<Rec> before = {kZoo, kSnack};
    const std::vector<Rec> file = {kSnack, kZoo, kSnack, kEat};
    const std::vector<Rec> withoutDuplicates = {kSnack, kEat};
    // What a fresh profile makes of all four records, and of the two that are not duplicates. The
    // skip policy must give the same file as if the duplicates had never been in the input.
    const std::string whole = Reference(file), skipped = Reference(withoutDuplicates);
    struct Case {
        const char* policy;
        int exitCode;
        bool outputWritten;
        const std::string* output;
        const char* says;
    };
    const Case cases[] = {
        {"warn", 0, true, &whole, "they are converted again (--duplicates warn)"},
        {"skip", 0, true, &skipped, "left out 2 transactions converted before (--duplicates skip)"},
        {"fail", 1, false, nullptr, "nothing was written (--duplicates fail)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Each policy starts from the same ledger: emptied for the card, then filled with one zoo
        // and one snack.
        ASSERT_EQ(ws.Run({"--forget-converted", "Visa"}).exitCode, 0);
        const std::string out = ws.File(std::string(c.policy) + ".iif");
        ASSERT_EQ(Convert(Input("before.qif", before), ws.File("before.iif")).exitCode, 0);
        // An old output to compare with, since fail must leave the file as it was.
        testsupport::WriteFile(out, "old output\r\n");
        Outcome o = Convert(Input("file.qif", file), out, {"--duplicates", c.policy});
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        // Transactions 1 and 2 are the first snack and the zoo. The second snack, number 3, is not
        // listed because the ledger holds only one.
        EXPECT_EQ(Listed(o.err), (std::vector<int>{1, 2})) << o.err;
        EXPECT_TRUE(Contains(o.err, "2 transactions of the input were converted before")) << o.err;
        EXPECT_TRUE(Contains(o.err, c.says)) << o.err;
        EXPECT_EQ(testsupport::ReadFile(out), c.outputWritten ? *c.output : std::string("old output\r\n"));
        // The ledger gained exactly what the output holds.
        const Print snack{"VISA", kSnack.date, kSnack.amount, kSnack.payee, ""};
        const Print eat{"VISA", kEat.date, kEat.amount, kEat.payee, kEat.number};
        const Print zoo{"VISA", kZoo.date, kZoo.amount, kZoo.payee, ""};
        const std::map<Print, int> rows = LedgerRows(Ledger(), {snack, eat, zoo});
        const int gained = c.outputWritten ? 1 : 0;
        // Counting the one recorded beforehand, warn writes both snacks and ends with 3, skip
        // writes one and ends with 2, and fail stays at 1. The zoo ends with 2, 1 and 1.
        EXPECT_EQ(rows.at(snack), 1 + (c.output == &whole ? 2 : gained));
        EXPECT_EQ(rows.at(zoo), 1 + (c.output == &whole ? 1 : 0));
        // LedgerRows leaves out prints that are not held, so at() would throw for the record that
        // fail did not record.
        EXPECT_EQ(rows.count(eat) ? rows.at(eat) : 0, gained);
    }
}

// A run that did not put its output in place records nothing.
TEST_F(BatchDuplicates, OnlyARunThatReplacedItsOutputRecords) {
    const std::vector<Rec> records = {kZoo, kEat};
    const std::string input = Input("card.qif", records);
    const std::string kept = ws.File("kept.iif");
    testsupport::WriteFile(kept, "old\r\n");
    // Refused only as the output is put in place, once the recording has begun.
    const std::string readOnly = ws.File("read-only.iif");
    testsupport::WriteFile(readOnly, "old\r\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // The first record resolves and the second does not, so the run is cancelled after it has
    // already accepted a transaction, which must not be recorded either.
    const std::string unresolved = Input("unresolved.qif", {kZoo, {"02/09/2025", "-1.00", "Nobody", "", "Nothing"}});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    // The first row is spelled out because Args adds --overwrite, and without that option the
    // existing file is kept. The rows stop at different points, from a card refused at the start
    // to a file that cannot be replaced at the end.
    const Case cases[] = {
        {"the existing output kept", {"--export", Fixture("card-lists.iif"), "--input", input, "--output", kept,
                                      "--account", "Visa"}, 1},
        {"cancelled at an unknown name", Args(unresolved, ws.File("cancelled.iif")), 1},
        {"an unknown card", Args(input, ws.File("card.iif"), {}, "Amex"), 2},
        {"a missing input", Args(ws.File("missing.qif"), ws.File("missing.iif")), 1},
        {"an output that could not be replaced", {"--export", Fixture("card-lists.iif"), "--input", input, "--output",
                                                  readOnly, "--account", "Visa", "--overwrite"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = ws.Run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        // Either no ledger was made or it is empty. Called without candidates, LedgerRows also
        // fails the test if it meets any digest.
        EXPECT_TRUE(!std::filesystem::exists(Ledger()) || LedgerRows(Ledger(), {}).empty());
    }
    EXPECT_EQ(testsupport::ReadFile(kept), "old\r\n");
    EXPECT_EQ(testsupport::ReadFile(readOnly), "old\r\n");
    // The conversion that did replace its output is the first one the ledger knows.
    Outcome first = Convert(input, ws.File("first.iif"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(Listed(first.err).empty()) << first.err;
    // Proves that the check above was able to fail: once an output is in place, the same input is
    // known in full.
    Outcome second = Convert(input, ws.File("second.iif"));
    EXPECT_EQ(Listed(second.err), (std::vector<int>{1, 2})) << second.err;
}

TEST_F(BatchDuplicates, ForgetConvertedRemovesOnlyThatCardAndAsksNothing) {
    const std::string input = Input("card.qif", {kZoo, kSnack});
    ASSERT_EQ(Convert(input, ws.File("visa.iif")).exitCode, 0);
    // The same two records under another card are new transactions, so the ledger now holds two
    // for each card.
    ASSERT_EQ(Convert(input, ws.File("household.iif"), {}, "Household Card").exitCode, 0);

    // The name is matched without its outer blanks and whatever its letter case, as for a
    // conversion. The message repeats it trimmed but in the letters that were typed.
    Outcome forget = ws.Run({"--forget-converted", "  visa "});
    EXPECT_EQ(forget.exitCode, 0) << forget.err;
    EXPECT_EQ(forget.out, "Removed 2 converted transactions of visa from the ledger " + Ledger() + ".\n");
    EXPECT_EQ(forget.err, "");
    // Forgetting again is no error; it reports that 0 were removed.
    Outcome again = ws.Run({"--forget-converted", "Visa"});
    EXPECT_EQ(again.out, "Removed 0 converted transactions of Visa from the ledger " + Ledger() + ".\n");

    // Visa starts afresh while the other card still knows both of its transactions.
    EXPECT_TRUE(Listed(Convert(input, ws.File("visa.iif")).err).empty());
    EXPECT_EQ(Listed(Convert(input, ws.File("household.iif"), {}, "Household Card").err), (std::vector<int>{1, 2}));

    // An empty name, a name together with a conversion option, no name at all, and a name together
    // with --duplicates. Each message must mention --forget-converted, so the user sees which
    // option the complaint is about.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--forget-converted", ""}, {"--forget-converted", "Visa", "--account", "Visa"},
          {"--forget-converted"}, {"--forget-converted", "Visa", "--duplicates", "skip"}}) {
        Outcome o = ws.Run(wrong);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_TRUE(Contains(o.err, "--forget-converted")) << o.err;
    }
}

// Batch runs at once on one ledger: each records its transactions once.
TEST_F(BatchDuplicates, RunsRecordingAtOnceLoseAndDoubleNothing) {
    constexpr int kRuns = 6, kRecords = 40;
    std::vector<std::string> inputs;
    std::vector<Print> written;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<Rec> records;
        // Runs 0 and 1 convert the same file; the others files of their own.
        const int file = run == 1 ? 0 : run;
        // The day stays within 1 to 28 and repeats from i = 28 on, but the number i is different
        // for every record, so no two records of a file share a print. The amount starts with the
        // file's number: record 7 of file 3 has -3.7.
        for (int i = 0; i < kRecords; ++i) {
            records.push_back({"03/" + std::to_string(i % 28 + 1) + "/2025", "-" + std::to_string(file) + "." +
                               std::to_string(i), "Zoo", std::to_string(i)});
            // Run 1 adds the same prints as run 0 a second time, which LedgerRows allows for.
            written.push_back(Print{"VISA", records.back().date, records.back().amount, "Zoo", records.back().number});
        }
        inputs.push_back(Input("run-" + std::to_string(run) + ".qif", records));
    }
    std::vector<std::unique_ptr<Child>> children;
    for (int run = 0; run < kRuns; ++run) {
        const std::string folder = ws.File("run-" + std::to_string(run));
        std::filesystem::create_directories(folder);
        children.push_back(std::make_unique<Child>(
            ws.Make(Args(inputs[static_cast<size_t>(run)], ws.File("out-" + std::to_string(run) + ".iif"))), folder));
    }
    for (auto& child : children) {
        Outcome o = child->Wait();
        EXPECT_EQ(o.exitCode, 0) << o.err;
        // Run 1 may or may not see what run 0 recorded, depending on which is faster, and both
        // outcomes are fine. A warning is not, as every run has to get its turn at the ledger.
        EXPECT_FALSE(Contains(o.err, "warning")) << o.err;
    }
    const std::map<Print, int> rows = LedgerRows(Ledger(), written);
    int total = 0;
    // Amounts that begin with "-0." come from file 0, the one that two runs converted.
    for (const auto& [print, count] : rows) {
        // The file two runs converted is there twice, every other once.
        EXPECT_EQ(count, std::get<2>(print).rfind("-0.", 0) == 0 ? 2 : 1) << std::get<2>(print);
        total += count;
    }
    // 40 prints held twice and 160 held once make 240, the same as 6 runs of 40 records. This also
    // catches prints that are absent from the ledger, which the loop cannot see.
    EXPECT_EQ(total, kRuns * kRecords);
}

TEST_F(BatchDuplicates, ADamagedLedgerIsMovedAsideAndTheRunConverts) {
    const std::vector<Rec> records = {kZoo, kEat};
    const std::string input = Input("card.qif", records);
    const std::string damage = "this is no database, and it never was one...\n";
    // Put in place before the first run. SQLite knows its files by their first bytes, so a file
    // that begins with plain text is not accepted as a database.
    testsupport::WriteFile(Ledger(), damage + std::string(4096, 'x'));
    const std::string out = ws.File("out.iif");
    Outcome o = Convert(input, out);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The reference is made with another profile, so the damaged ledger has no part in it.
    EXPECT_EQ(testsupport::ReadFile(out), Reference(records));
    // Exactly one warning, although the run needs the ledger both to look for duplicates and to
    // record.
    EXPECT_EQ(CountOf(o.err, "warning:"), 1u) << o.err;
    EXPECT_TRUE(Contains(o.err, "is damaged")) << o.err;
    EXPECT_TRUE(Contains(o.err, "recording nothing")) << o.err;
    // Kept aside, byte for byte, under the name the warning gives.
    std::vector<std::string> aside;
    // Searched by the start of the name, because the test does not know what the program puts
    // after it.
    for (const auto& e : std::filesystem::directory_iterator(ws.ConfigDir()))
        if (e.path().filename().string().rfind("veltrane.ledger.sqlite.damaged-", 0) == 0) aside.push_back(e.path());
    // Asserted, because the lines below use the first entry.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(Contains(o.err, aside[0])) << o.err;
    EXPECT_EQ(testsupport::ReadFile(aside[0]), damage + std::string(4096, 'x'));
    // The run recorded nothing; the next one starts a new ledger.
    Outcome next = Convert(input, out);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err.find("warning"), std::string::npos) << next.err;
    EXPECT_TRUE(Listed(next.err).empty()) << next.err;
    EXPECT_EQ(Listed(Convert(input, out).err), (std::vector<int>{1, 2}));
}

// The ledger goes with the profile in use, private to the user.
TEST_F(BatchDuplicates, TheLedgerLivesWithItsProfile) {
    const std::string input = Input("card.qif", {kZoo});
    struct Case {
        const char* what;
        bool configDir;
        std::string profile;
        std::string ledger;
    };
    const std::string data = ws.File("data"), client = ws.File("clients");
    std::filesystem::create_directories(client);
    // Without the environment variable and without --profile, the ledger goes to the data folder,
    // apart from the profile. A profile given by name has its ledger beside it, with
    // .ledger.sqlite in place of the extension or added where there is none.
    const Case cases[] = {
        {"the default profile", false, "", data + "/veltrane/ledger.sqlite"},
        {"--profile", false, client + "/acme.INI", client + "/acme.ledger.sqlite"},
        {"--profile without extension", false, client + "/bolt", client + "/bolt.ledger.sqlite"},
        {"$VELTRANE_CONFIG_DIR", true, "", ws.ConfigDir() + "/veltrane.ledger.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Invocation inv = ws.Make(Args(input, ws.File("out.iif"), c.profile.empty() ? std::vector<std::string>{}
                                                                                  : std::vector<std::string>{"--profile", c.profile}));
        // The invocation has the variable set unless it is taken out here. Both XDG folders are
        // set in every case, so no run falls back on the folders of whoever runs the tests.
        if (!c.configDir) inv.env.erase("VELTRANE_CONFIG_DIR");
        inv.env["XDG_DATA_HOME"] = data;
        inv.env["XDG_CONFIG_HOME"] = ws.File("xdg-config");
        Outcome o = Child(inv, ws.File("run")).Wait();
        EXPECT_EQ(o.exitCode, 0) << o.err;
        struct stat st {};
        ASSERT_EQ(::stat(c.ledger.c_str(), &st), 0) << c.ledger;
        // The mask leaves the permission bits, and 0600 means that the owner alone may read and
        // write.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(LedgerRows(c.ledger, {Print{"VISA", kZoo.date, kZoo.amount, kZoo.payee, ""}}).size(), 1u);
        // Converted again with the same profile, the transaction is known.
        EXPECT_EQ(Listed(Child(inv, ws.File("run")).Wait().err), std::vector<int>{1});
    }
    // The test did not create this folder; the program made it for the first case and has to close
    // it to everyone but the owner.
    struct stat folder {};
    ASSERT_EQ(::stat((data + "/veltrane").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// --help names the ledger's folder unless it is the profile's, which it names already.
TEST_F(BatchDuplicates, HelpSaysWhereTheLedgerIs) {
    // Here the profile and the ledger share one folder, so a single "(here: " is expected.
    Outcome beside = ws.Run({"--help"});
    EXPECT_TRUE(Contains(beside.out, "(here: " + ws.DefaultProfile() + ")")) << beside.out;
    EXPECT_EQ(CountOf(beside.out, "(here: "), 1u) << beside.out;
    Invocation inv = ws.Make({"--help"});
    // Without the variable the two are apart, and the help must give the ledger a path of its own.
    inv.env.erase("VELTRANE_CONFIG_DIR");
    inv.env["XDG_CONFIG_HOME"] = ws.File("xdg-config");
    inv.env["XDG_DATA_HOME"] = ws.File("data");
    Outcome apart = Child(inv, ws.File("run")).Wait();
    EXPECT_TRUE(Contains(apart.out, "(here: " + ws.File("data") + "/veltrane/ledger.sqlite)")) << apart.out;
    // Telling where the ledger would be must not create its folder.
    EXPECT_FALSE(std::filesystem::exists(ws.File("data")));
}

}  // namespace
