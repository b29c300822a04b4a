// Paths that are not plain files, as a user gives them on a command line,
// and the reports of files that convert but need a look.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "batch_support.h"

namespace {

using namespace batchtest;

// Two records that match the sample export's names exactly.
const char* const kExactQif =
    "!Type:CCard\n"
    "D01/03/2025\nT-42.17\nPStaples\nLOffice Supplies\n^\n"
    "D01/05/2025\nT-61.80\nPShell Oil\nLAuto:Fuel\n^\n";

std::vector<std::string> Args(const std::string& input, const std::string& output,
                              std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--export", Sample("sample-lists.iif"), "--input", input, "--output", output,
                                     "--account", "Visa Card", "--unresolved", "ignore"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

const std::string kSuccess = "Conversion Successful!\n\n2 Transactions in Input File.\n2 Transactions in Output File.\n";

class BatchPaths : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::WriteFile(qif, kExactQif);
        // The reference run keeps a ledger of its own, so the tests' runs are first conversions.
        Outcome o = ws.Run(Args(qif, expectedFile, {"--profile", ws.File("reference.INI")}));
        ASSERT_EQ(o.exitCode, 0) << o.err;
        expected = testsupport::ReadFile(expectedFile);
    }
    Workspace ws;
    std::string qif = ws.File("card.qif");
    std::string expectedFile = ws.File("expected.iif");
    std::string expected;
};

// A pipe or FIFO is read once into a private copy, since the run reads its
// input twice; standard input likewise. The copy does not outlive the run.
TEST_F(BatchPaths, PipesFifosAndStandardInputConvertLikeTheFile) {
    const std::string out = ws.File("out.iif");
    Outcome o = ws.Run(Args("-", out, {"--overwrite"}), kExactQif);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, kSuccess);
    EXPECT_EQ(testsupport::ReadFile(out), expected);

    const std::string fifo = ws.File("card.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { testsupport::WriteFile(fifo, kExactQif); });
    o = ws.Run(Args(fifo, out, {"--overwrite"}));
    writer.join();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out), expected);
    EXPECT_TRUE(ws.TempLeftovers().empty());

    // Standard input holds the file, so it cannot also answer questions.
    o = ws.Run({"--export", Sample("sample-lists.iif"), "--input", "-", "--output", out, "--account", "Visa Card",
                "--unresolved", "ask"},
               kExactQif);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(Contains(o.err, "--input - reads the Quicken file from standard input")) << o.err;
}

// "-" writes the result to standard output, and the reports go to standard
// error so that they do not mix with it.
TEST_F(BatchPaths, StandardOutputTakesTheResultAndTheReportsMove) {
    Outcome o = ws.Run(Args(qif, "-"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, kSuccess);
}

// A device is written into, never replaced, and asks no overwrite question;
// a symbolic link has its target replaced and stays a link.
TEST_F(BatchPaths, DevicesAreWrittenIntoAndLinksKept) {
    Outcome o = ws.Run(Args(qif, "/dev/null"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string target = ws.File("real.iif"), link = ws.File("link.iif");
    testsupport::WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink("real.iif", link);
    o = ws.Run(Args(qif, link, {"--overwrite"}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testsupport::ReadFile(target), expected);
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// What the run cannot read twice, or read at all, is refused before it.
TEST_F(BatchPaths, DevicesAndFoldersAreRefusedAsInput) {
    const struct {
        std::string input, err;
    } cases[] = {
        {"/dev/zero", "The input file /dev/zero is a device, not a file.\n"},
        {ws.File(""), "The input file " + ws.File("") + " is a folder, not a file.\n"},
    };
    for (const auto& c : cases) {
        Outcome o = ws.Run(Args(c.input, ws.File("out.iif")));
        EXPECT_EQ(o.exitCode, 2) << c.input;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(std::filesystem::exists(ws.File("out.iif")));
    }
}

// A transaction whose splits do not add up is written so that it balances,
// and named on standard error with a count at the end; the run succeeds.
TEST_F(BatchPaths, TransactionsThatNeedALookAreNamedOneByOne) {
    testsupport::WriteFile(qif,
                           "!Type:CCard\n"
                           "D01/03/2025\nT-42.17\nPStaples\nLOffice Supplies\nSOffice Supplies\n$-40.00\n"
                           "SAuto:Fuel\n$-1.00\n^\n"
                           "D1/15' 5\nT-$1,061.80\nPShell Oil\nLAuto:Fuel\n^\n");
    const std::string out = ws.File("out.iif");
    Outcome o = ws.Run(Args(qif, out));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, kSuccess);
    EXPECT_TRUE(Contains(o.err, "veltrane-convert: check transaction 1 (date 01/03/2025, amount -42.17): ")) << o.err;
    EXPECT_EQ(CountOf(o.err, "veltrane-convert: check transaction"), 1u) << o.err;
    EXPECT_TRUE(Contains(o.err, "veltrane-convert: 1 transaction needs a check in the output file")) << o.err;
    const std::string iif = testsupport::ReadFile(out);
    EXPECT_TRUE(Contains(iif, "SPL\tCREDIT CARD\t01/03/2025\tOffice Supplies\tStaples\tAuto:Fuel\t42.17\t")) << iif;
    EXPECT_TRUE(Contains(iif, "TRNS\tCREDIT CARD\t1/15/2005\tVisa Card\tShell Oil\tAuto:Fuel\t-1061.80\t")) << iif;
}

// A file without credit-card transactions still converts (header lines
// only) but says so, naming the sections it holds.
TEST_F(BatchPaths, AFileWithoutCardTransactionsIsAWarning) {
    testsupport::WriteFile(qif, "!Type:Bank\nD01/03/2025\nT-42.17\nPStaples\n^\n!Type:Cash\n");
    const std::string out = ws.File("out.iif");
    Outcome o = ws.Run(Args(qif, out));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "The input file holds no credit-card transactions.\n\nSections found: !Type:Bank, !Type:Cash.\n\n"
              "The output file holds only the IIF header lines.\n");
    EXPECT_EQ(testsupport::ReadFile(out), kIifHeader);
}

}  // namespace

namespace {

// Memory that runs out ends the run with a message: the old output and the
// remembered names stay as they were, and nothing is left behind. (The
// sanitizers reserve more address space than the limit leaves.)
TEST_F(BatchPaths, RunningOutOfMemoryEndsTheRunCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit gives";
#endif
    const std::string out = ws.File("out.iif"), profile = ws.File("names.INI");
    const std::string oldProfile = "[Pelorin]\r\nAutoPayee0=SHELL|SHELL OIL\r\n";
    testsupport::WriteFile(out, "old");
    testsupport::WriteFile(profile, oldProfile);
    const size_t limit = 150u << 20;
    const std::string huge = ws.File("huge.qif");
    testsupport::WriteFile(huge, "!Type:CCard\nD01/03/2025\nT-1.00\nP" + std::string(48u << 20, 'x') +
                                     "\nLOffice Supplies\n^\n" + kExactQif);

    Invocation inv = ws.Make(Args(huge, out, {"--overwrite", "--profile", profile}));
    inv.addressSpaceLimit = limit;
    Outcome o = Child(inv, ws.File("run")).Wait();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "There is not enough memory to convert the input file.\n\nNothing was written: the output file "
                     "and the remembered names are as they were.\n");
    EXPECT_EQ(testsupport::ReadFile(out), "old");
    EXPECT_EQ(testsupport::ReadFile(profile), oldProfile);
    EXPECT_TRUE(ws.TempLeftovers().empty());

    // The same limit is plenty for a file of ordinary lines.
    inv = ws.Make(Args(qif, out, {"--overwrite", "--profile", profile}));
    inv.addressSpaceLimit = limit;
    o = Child(inv, ws.File("run")).Wait();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out), expected);
}

}  // namespace
