// veltrane-convert --report: how an input would resolve, as a table or JSON,
// with nothing written, asked or learned.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch_support.h"

namespace {

using namespace batchtest;

// The input names a payee and a category of every kind: exact (Zoo,
// Entertainment), remembered by the profile (Snacks Inc, Food), a best guess
// (Wally World Store, Grocer; Fun day by what the first Zoo teaches), and
// none (Mystery Shop, Stuff, a memo instead of a category).
class BatchReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy must be in place before the conversion below, which is given this profile.
        // copy_file without an option throws when the target exists, so it also relies on the
        // workspace starting without a client.INI.
        std::filesystem::copy_file(Fixture("report-profile.INI"), profile);
        // The first transaction was converted before.
        testsupport::WriteFile(ws.File("before.qif"), "!Type:CCard\nD02/01/2025\nT-12.00\nPZoo\nLEntertainment\n^\n");
        // This conversion leaves the ledger that the reports consult: its one transaction is the
        // "Converted before: 1 transaction" of the table and the "convertedBefore": 1 of the JSON.
        // Both of its names are exact, so it needs no --unresolved option.
        Outcome o = ws.Run({"--export", Fixture("card-lists.iif"), "--input", ws.File("before.qif"), "--output",
                            ws.File("before.iif"), "--account", "Visa", "--profile", profile});
        // A failure here stops the test before its body runs, because every count of earlier
        // conversions below rests on this run.
        ASSERT_EQ(o.exitCode, 0) << o.err;
    }
    // Builds a report's command line without --output, which a report refuses. The account is
    // padded and in lower case, while the conversions write "Visa", so each successful report also
    // shows that this spelling is accepted. The extra options come last; an input of "-" makes the
    // run read standard input.
    std::vector<std::string> Args(std::vector<std::string> extra, const std::string& input = Fixture("report.qif")) const {
        std::vector<std::string> args = {"--export", Fixture("card-lists.iif"), "--input", input,
                                         "--account", " visa ",                  "--profile", profile};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The ledger lies beside the profile and takes its name from it: client.INI gives
    // client.ledger.sqlite. Both report forms print this path, so renaming the profile means
    // changing it here too.
    std::string Ledger() const { return ws.File("client.ledger.sqlite"); }

    Workspace ws;
    // The initializer calls ws, so it has to stay declared after ws: members are initialized in
    // the order of their declaration.
    std::string profile = ws.File("client.INI");
};

// Compares the complete output, so column widths, row order and the closing sentences are all
// fixed here. A row without a name ends right after its text, with no padding.
TEST_F(BatchReport, TheTableOfASmallFileWhole) {
    Outcome o = ws.Run(Args({"--report", "--unresolved", "ask"}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // The figures depend on each other, so a change to the fixture usually moves several. The
    // payee counts 3+1+1+1+1 and the category counts 2+1+1+1+1+1 both give 7 transactions, which
    // split into 3 without a question, 2 guessed and 2 needing a choice. Ask stops at the last two
    // groups, hence 2+2 = 4 questions.
    EXPECT_EQ(o.out,
              "Payees\n"
              "  Count  How         Text               Vendor\n"
              "      3  exact       Zoo                Zoo\n"
              "      1  remembered  Snacks Inc         Snack Bar\n"
              "      1  guess       Wally World Store  Wally World\n"
              "      1  would ask   Mystery Shop\n"
              "      1  exact       Eat A Lot          Eat A Lot\n"
              "\n"
              "Categories (the memo without digits where a transaction has none)\n"
              "  Count  How         Text           Account\n"
              "      2  exact       Entertainment  Entertainment\n"
              "      1  remembered  Food           Groceries\n"
              "      1  guess       Grocer         Groceries\n"
              "      1  would ask   Stuff\n"
              "      1  would ask   Lunch  people\n"
              "      1  guess       Fun day        Entertainment\n"
              "\n"
              "7 transactions: 3 without a question, 2 with a best guess for both names, 2 that need a choice.\n"
              "A conversion with --unresolved ask asks about 4 of them, the first being transaction 3.\n"
              "Payee texts: 5 (2 exact, 1 remembered, 1 guess, 1 would ask).\n"
              "Category texts: 6 (1 exact, 1 remembered, 2 guess, 2 would ask).\n"
              "Converted before: 1 transaction of the input, by the ledger " +
                  Ledger() + ".\n");
}

TEST_F(BatchReport, TheSameAsJson) {
    // The policy is guess here and ask in the table test, yet the figures agree: firstQuestion is
    // still 3 and bothGuessed still 2. The JSON holds the facts and leaves out the sentence about
    // the chosen policy.
    Outcome o = ws.Run(Args({"--report=json", "--unresolved", "guess"}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // Rows come in the same order as in the table. What the table calls "would ask" is
    // "unresolved" here, with a null name rather than an empty string.
    EXPECT_EQ(o.out,
              "{\n"
              "  \"payees\": [\n"
              "    {\"text\": \"Zoo\", \"count\": 3, \"how\": \"exact\", \"name\": \"Zoo\"},\n"
              "    {\"text\": \"Snacks Inc\", \"count\": 1, \"how\": \"remembered\", \"name\": \"Snack Bar\"},\n"
              "    {\"text\": \"Wally World Store\", \"count\": 1, \"how\": \"guess\", \"name\": \"Wally World\"},\n"
              "    {\"text\": \"Mystery Shop\", \"count\": 1, \"how\": \"unresolved\", \"name\": null},\n"
              "    {\"text\": \"Eat A Lot\", \"count\": 1, \"how\": \"exact\", \"name\": \"Eat A Lot\"}\n"
              "  ],\n"
              "  \"categories\": [\n"
              "    {\"text\": \"Entertainment\", \"count\": 2, \"how\": \"exact\", \"name\": \"Entertainment\"},\n"
              "    {\"text\": \"Food\", \"count\": 1, \"how\": \"remembered\", \"name\": \"Groceries\"},\n"
              "    {\"text\": \"Grocer\", \"count\": 1, \"how\": \"guess\", \"name\": \"Groceries\"},\n"
              "    {\"text\": \"Stuff\", \"count\": 1, \"how\": \"unresolved\", \"name\": null},\n"
              "    {\"text\": \"Lunch  people\", \"count\": 1, \"how\": \"unresolved\", \"name\": null},\n"
              "    {\"text\": \"Fun day\", \"count\": 1, \"how\": \"guess\", \"name\": \"Entertainment\"}\n"
              "  ],\n"
              "  \"transactions\": 7,\n"
              "  \"withoutQuestion\": 3,\n"
              "  \"bothGuessed\": 2,\n"
              "  \"needChoice\": 2,\n"
              "  \"firstQuestion\": 3,\n"
              "  \"ledger\": \"" +
                  Ledger() +
                  "\",\n"
                  "  \"convertedBefore\": 1\n"
                  "}\n");
}

// What a conversion with each policy does, said before it happens, and then
// done by the conversion.
TEST_F(BatchReport, ItForetellsWhatTheConversionWrites) {
    struct Case {
        const char* policy;
        const char* foretold;
        int written;
    };
    // The numbers follow from the split 3 + 2 + 2: guess writes 3+2 = 5 and leaves out 2, ignore
    // writes 3 and leaves out 2+2 = 4, and cancel stops at the first question. The -1 means that
    // no output file may exist, which differs from a file with 0 transactions.
    const Case cases[] = {
        {"guess", "A conversion with --unresolved guess writes 5 of them and leaves out 2.\n", 5},
        {"ignore", "A conversion with --unresolved ignore writes 3 of them and leaves out 4.\n", 3},
        {"cancel", "A conversion with --unresolved cancel stops at transaction 3 and writes nothing.\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Each conversion starts from the same profile and ledger.
        std::filesystem::copy_file(Fixture("report-profile.INI"), profile, std::filesystem::copy_options::overwrite_existing);
        // The report runs before the conversion, since a conversion may change the profile and the
        // ledger that the forecast is made from.
        Outcome report = ws.Run(Args({"--report", "--unresolved", c.policy}));
        EXPECT_TRUE(Contains(report.out, c.foretold)) << report.out;
        // Each policy gets an output name of its own, so the cancel case cannot find a file left
        // by an earlier policy.
        const std::string out = ws.File(std::string(c.policy) + ".iif");
        Outcome run = ws.Run({"--export", Fixture("card-lists.iif"), "--input", Fixture("report.qif"), "--output", out,
                              "--account", "Visa", "--profile", profile, "--unresolved", c.policy});
        if (c.written < 0) {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // The leading line end keeps the header out of the count, because that line starts
            // with "!TRNS".
            EXPECT_EQ(CountOf(testsupport::ReadFile(out), "\nTRNS\t"), static_cast<size_t>(c.written));
        }
    }
}

// Every file's mode, time, size and bytes; the runs' own standard streams
// (in run/) left out.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Keyed by path, so that two snapshots can be compared entry by entry.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        // This drops what lies inside run/, but not the entry of the folder itself, whose path
        // ends without a slash.
        if (e.path().string().find("/run/") != std::string::npos) continue;
        // lstat describes a symbolic link itself rather than its target, so replacing a link would
        // show.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // The time is kept to the nanosecond so that rewriting a file with the same bytes still
        // shows. Folders are recorded too, and their time moves when an entry is added or removed,
        // which can reveal even a file that was made and deleted again.
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
        if (e.is_regular_file()) state += " " + testsupport::ReadFile(e.path());
        files[e.path().string()] = state;
    }
    return files;
}

TEST_F(BatchReport, ItChangesNoFile) {
    const std::string freshProfile = ws.File("fresh/new-client.INI");
    // The folder is made before the first snapshot, otherwise it would itself count as a change.
    // It exists but is empty, so a report that wanted to create a profile or ledger there could do
    // so.
    std::filesystem::create_directories(ws.File("fresh"));
    const std::map<std::string, std::string> before = Snapshot(ws.File(""));
    const std::vector<std::vector<std::string>> runs = {
        Args({"--report"}),
        Args({"--report=json", "--unresolved", "guess"}),
        Args({"--report=text", "--unresolved", "ignore"}),
        Args({"--report", "--unresolved", "ask"}, "-"),
        // No ledger and no profile yet: none is made.
        {"--report", "--export", Fixture("card-lists.iif"), "--input", Fixture("report.qif"), "--account", "Visa",
         "--profile", freshProfile},
    };
    for (const auto& args : runs) {
        // Each run gets the fixture's text on standard input, though only the one with the input
        // "-" is told to read it.
        Outcome o = ws.Run(args, testsupport::ReadFile(Fixture("report.qif")));
        EXPECT_EQ(o.exitCode, 0) << o.err;
        // Shows that the run really reported the whole input, in either form; a run that stopped
        // early would change no file either.
        EXPECT_TRUE(Contains(o.out, "7 transactions") || Contains(o.out, "\"transactions\": 7")) << o.out;
    }
    const std::map<std::string, std::string> after = Snapshot(ws.File(""));
    // The equal size catches removed files, and the loop catches new and changed ones. The count
    // test comes first because at() throws for a path that is not in the map.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, state] : after) EXPECT_TRUE(before.count(path) && before.at(path) == state) << path;
}

TEST_F(BatchReport, ItTakesNoOptionThatWrites) {
    // Three option sets belong to a conversion, one names an unknown format and one asks for two
    // reports at once. The first list spells out its type because the element type cannot be
    // deduced from the plain braces of the others.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--report", "--output", ws.File("out.iif")}, {"--report", "--overwrite"},
          {"--report", "--duplicates", "skip"}, {"--report=xml"}, {"--report", "--report=json"}}) {
        Outcome o = ws.Run(Args(extra));
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_TRUE(Contains(o.err, "--report")) << o.err;
        // Nothing on standard output means the refusal came before any part of a report was
        // printed.
        EXPECT_EQ(o.out, "");
    }
    // Written out in full because Args() puts in an --input each time.
    Outcome missing = ws.Run({"--report", "--export", Fixture("card-lists.iif"), "--account", "Visa"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.err, "missing --input")) << missing.err;
}

}  // namespace

namespace {

TEST_F(BatchReport, AnInputTheConversionCouldNotReadEndsItWithOne) {
    // The record's third line starts with X and makes the file invalid, while the lines around it
    // are ordinary.
    testsupport::WriteFile(ws.File("invalid.qif"), "!Type:CCard\nD02/01/2025\nXwhat is this\n^\n");
    struct Case {
        std::string input;
        const char* says;
    };
    // Both runs have a valid command line, so they end with 1, unlike the refused options above,
    // which end with 2.
    for (const Case& c : {Case{ws.File("missing.qif"), "Could not find input file"},
                          Case{ws.File("invalid.qif"), "the input file contains invalid information"}}) {
        Outcome o = ws.Run(Args({"--report"}, c.input));
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_TRUE(Contains(o.err, c.says)) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
