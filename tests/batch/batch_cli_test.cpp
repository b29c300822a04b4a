// The built program's command line, its checks of the inputs in the window's
// order, and how it treats an existing output file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "batch_support.h"
#include "sample_expectations.h"
#include "veltrane_version.h"

namespace {

using namespace batchtest;

const char* const kTryHelp = "Try 'veltrane-convert --help'.\n";
// The bytes C2 AE are the registered sign in UTF-8. The blank after them matters: a hex escape
// takes in every hex digit that follows it, so a letter such as E placed directly behind would
// become part of it.
const char* const kInvalidExport =
    "Please specify a valid Quickbooks\xC2\xAE Export File containing both a Chart of Accounts and a List of "
    "Vendors.\n";
// No conversion yields this text, so finding it again shows that the output file was left alone.
const char* const kOldOutput = "the IIF file of last month\r\n";

// The four options a conversion needs, then the extra ones. A value given as "" is passed on as an
// empty argument, which is how the tests below leave an input unspecified.
std::vector<std::string> Args(const std::string& exportFile, const std::string& input, const std::string& output,
                              const std::string& account, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--export", exportFile, "--input", input, "--output", output, "--account", account};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(BatchCommandLine, HelpAndVersion) {
    Workspace ws;
    Outcome help = ws.Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // Passages of the help text rather than the whole of it, so other wording can change freely; a
    // missing passage is named in the failure.
    for (const char* shown : {"Usage: veltrane-convert --export FILE --input FILE --output FILE --account NAME",
                              "[--unresolved ask|guess|ignore|cancel] [--duplicates warn|skip|fail]",
                              "veltrane-convert --forget-converted NAME [--profile FILE]",
                              "veltrane-convert --report[=json] --export FILE --input FILE --account NAME",
                              "$VELTRANE_CONFIG_DIR, else $XDG_CONFIG_HOME, else ~/.config"})
        EXPECT_TRUE(Contains(help.out, shown)) << shown;
    // The help shows the profile path as it works out for this environment, not just the rule for
    // finding it.
    EXPECT_TRUE(Contains(help.out, "(here: " + ws.DefaultProfile() + ")")) << help.out;

    Outcome version = ws.Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version is joined to the text by the compiler, so VELTRANE_VERSION has to be a string
    // literal.
    EXPECT_EQ(version.out, "veltrane-convert " VELTRANE_VERSION "\n");
    // Checked after both runs: asking for help or the version leaves no profile behind.
    EXPECT_TRUE(std::filesystem::is_empty(ws.ConfigDir()));
}

TEST(BatchCommandLine, UsageErrorsExitWithTwoAndTouchNothing) {
    Workspace ws;
    // In order: no arguments at all, --account left out, a value that --unresolved does not know,
    // and an option that does not exist.
    const std::vector<std::string> cases[] = {
        {},
        {"--export", Sample("sample-lists.iif"), "--input", Sample("sample.qif"), "--output", ws.File("o.iif")},
        Args(Sample("sample-lists.iif"), Sample("sample.qif"), ws.File("o.iif"), "Visa Card", {"--unresolved", "yes"}),
        Args(Sample("sample-lists.iif"), Sample("sample.qif"), ws.File("o.iif"), "Visa Card", {"--verbose"}),
    };
    for (const auto& args : cases) {
        Outcome o = ws.Run(args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the program's name.
        EXPECT_EQ(o.err.rfind("veltrane-convert: ", 0), 0u) << o.err;
        EXPECT_TRUE(Contains(o.err, kTryHelp)) << o.err;
    }
    // Every case that names an output names this one, so a single look after the loop covers them
    // all.
    EXPECT_FALSE(std::filesystem::exists(ws.File("o.iif")));
    EXPECT_TRUE(std::filesystem::is_empty(ws.ConfigDir()));
}

// The checks come in the window's order, and the first that fails is the
// only one reported.
TEST(BatchCommandLine, ChecksTheInputsInTheWindowsOrder) {
    Workspace ws;
    const std::string lists = Sample("sample-lists.iif"), qif = Sample("sample.qif"), out = ws.File("out.iif");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Several rows have more than one wrong input, which is what shows the order. The first has no
    // usable export file and also empty input, output and account, yet only the export file is
    // reported; the third and fourth carry an unknown account that stays unmentioned. The last two
    // differ in that "travel" is found, whatever its letter case, but has the wrong type, so the
    // message adds the type.
    const Case cases[] = {
        {Args(ws.File("missing.iif"), "", "", ""), kInvalidExport},
        {Args(Fixture("accounts-only.iif"), qif, out, "Visa Card"), kInvalidExport},
        {Args(lists, "", "", "nothing"), "Please specify an input file.\n"},
        {Args(lists, qif, "", "nothing"), "Please specify an output file.\n"},
        {Args(lists, qif, out, "Amex"),
         "veltrane-convert: \"Amex\" is not a credit-card account of the export file. Its credit-card accounts "
         "(type CCARD) are:\n  Visa Card\n  MasterCard Business\n"},
        {Args(lists, qif, out, "travel"),
         "veltrane-convert: \"travel\" is not a credit-card account of the export file (it is an account of type "
         "EXP). Its credit-card accounts (type CCARD) are:\n  Visa Card\n  MasterCard Business\n"},
    };
    for (const Case& c : cases) {
        Outcome o = ws.Run(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.err;
        // The whole of standard error is compared, so a second message after the first would fail
        // the test.
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(ws.TempLeftovers().empty());
    }
}

TEST(BatchCommandLine, AnExistingOutputIsKeptWithoutOverwrite) {
    Workspace ws;
    const std::string out = ws.File("out.iif");
    testsupport::WriteFile(out, kOldOutput);
    // With ignore, an unresolved name does not stop the run, so the outcome depends on the
    // existing file alone.
    const auto args = Args(Sample("sample-lists.iif"), Sample("sample.qif"), out, "Visa Card", {"--unresolved", "ignore"});

    Outcome kept = ws.Run(args);
    // Status 1, not the 2 of a wrong command line: the arguments were fine, but no output was
    // made.
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
    EXPECT_EQ(kept.out, "");   // nothing was converted
    EXPECT_EQ(kept.err, "veltrane-convert: kept the existing output file " + out + "; add --overwrite to replace it.\n");
    EXPECT_TRUE(ws.TempLeftovers().empty());

    // The same command plus one option, so the difference in outcome comes from --overwrite.
    auto overwrite = args;
    overwrite.push_back("--overwrite");
    Outcome replaced = ws.Run(overwrite);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // The result is compared as a whole, so no rest of the old, differently sized file may remain
    // in it.
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleExact));
    EXPECT_TRUE(ws.TempLeftovers().empty());
}

// The account is checked before the overwrite question is put.
TEST(BatchCommandLine, AWrongAccountComesBeforeTheOverwriteQuestion) {
    Workspace ws;
    const std::string out = ws.File("out.iif");
    testsupport::WriteFile(out, kOldOutput);
    // Even with --overwrite given, an account the export file does not have must end the run
    // before the old file is touched.
    Outcome o = ws.Run(Args(Sample("sample-lists.iif"), Sample("sample.qif"), out, "Amex", {"--overwrite"}));
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
    EXPECT_FALSE(Contains(o.err, "kept the existing")) << o.err;
}

// Replacing the input or the export file with the output would destroy
// what the conversion reads, whatever --overwrite says.
TEST(BatchCommandLine, RefusesToWriteOverItsOwnInputs) {
    Workspace ws;
    // Works on copies, so that a failure of this check cannot destroy the samples other tests
    // read.
    const std::string qif = ws.File("card.qif"), lists = ws.File("lists.iif");
    std::filesystem::copy_file(Sample("sample.qif"), qif);
    std::filesystem::copy_file(Sample("sample-lists.iif"), lists);
    // The link has a path of its own but leads to card.qif, so comparing the path texts would miss
    // that both are the same file.
    std::filesystem::create_symlink(qif, ws.File("link.iif"));
    struct Case {
        std::string output, names;
    };
    for (const Case& c : {Case{qif, "input"}, Case{ws.File("link.iif"), "input"}, Case{lists, "export"}}) {
        Outcome o = ws.Run(Args(lists, qif, c.output, "Visa Card", {"--unresolved", "ignore", "--overwrite"}));
        EXPECT_EQ(o.exitCode, 2) << c.output;
        // The message repeats the output path as it was given: for the link that is link.iif, not
        // the file it leads to.
        EXPECT_EQ(o.err, "veltrane-convert: the output file " + c.output + " is the " + c.names +
                             " file; writing it would destroy what is read.\n");
    }
    EXPECT_EQ(testsupport::ReadFile(qif), testsupport::ReadFile(Sample("sample.qif")));
    EXPECT_EQ(testsupport::ReadFile(lists), testsupport::ReadFile(Sample("sample-lists.iif")));
}

TEST(BatchCommandLine, FailedRunsExitWithOneAndKeepTheOldOutput) {
    Workspace ws;
    const std::string out = ws.File("out.iif");
    // The first record is well formed and the bad line follows it, so the run meets the error
    // after it has already read something it could have written.
    testsupport::WriteFile(ws.File("invalid.qif"), "!Type:CCard\nD01/03/2025\nT-1.00\nPStaples\nLOffice Supplies\n^\n"
                                                   "  indented line\n^\n");
    struct Case {
        std::string input, err;
    };
    // A path that names no file ends with status 1, whereas an input left empty is a usage error
    // with status 2 in the test of the window's order.
    const Case cases[] = {
        {ws.File("missing.qif"), "Could not find input file\n"},
        {ws.File("invalid.qif"),
         "Could not import one or more transactions because the input file contains invalid information.  No output "
         "will be generated.\n"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that damage done by one case does not show up in the
        // next.
        testsupport::WriteFile(out, kOldOutput);
        Outcome o = ws.Run(Args(Sample("sample-lists.iif"), c.input, out, "Visa Card",
                                {"--unresolved", "ignore", "--overwrite"}));
        EXPECT_EQ(o.exitCode, 1) << c.input;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        // --overwrite permits replacing the file, but a failed run must not make use of it.
        EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
        EXPECT_TRUE(ws.TempLeftovers().empty());
    }
}

// A missing output folder, or an output that is a folder, is found before
// any transaction is read, so no answer given at a prompt is lost at the end.
TEST(BatchCommandLine, AnOutputThatCannotBeWrittenIsFoundBeforeTheRun) {
    Workspace ws;
    const std::string missing = ws.File("no-such-folder/out.iif");
    const std::string folder = ws.File("a-folder");
    std::filesystem::create_directory(folder);
    // Something inside the folder, so that the check at the end can tell whether the folder was
    // emptied or replaced.
    testsupport::WriteFile(folder + "/keep.txt", "x");
    const struct {
        std::string out, err;
    } cases[] = {
        {missing, "The output file cannot be made in the folder " + ws.File("no-such-folder") +
                      ": No such file or directory.\n"},
        {folder, "The output file " + folder + " is a folder, not a file.\n"},
    };
    for (const auto& c : cases) {
        // With ask and the answer "c" at hand, a run that went on to the transactions could put a
        // prompt. The exact texts expected on both output streams leave no room for one.
        Outcome o = ws.Run(Args(Sample("sample-lists.iif"), Sample("sample.qif"), c.out, "Visa Card",
                                {"--unresolved", "ask"}),
                           "c\n");
        EXPECT_EQ(o.exitCode, 2) << c.out;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(testsupport::ReadFile(folder + "/keep.txt"), "x");
}

// A file error while the output is put in place (here: a read-only output)
// is reported with the file-error text on standard error, nothing reaches
// standard output, and the exit status is 1.
TEST(BatchCommandLine, AFailedReplacementIsReportedAndExitsWithOne) {
    Workspace ws;
    const std::string out = ws.File("kept.iif");
    testsupport::WriteFile(out, "old");
    // Asserted, because with a writable file the rest of the test would check an ordinary
    // successful run.
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    Outcome o = ws.Run(Args(Sample("sample-lists.iif"), Sample("sample.qif"), out, "Visa Card",
                            {"--unresolved", "ignore", "--overwrite"}));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "") << "no success before the output is in place";
    // Two separate searches, since standard error holds the reason of the file error as well as
    // the closing line that names the output.
    EXPECT_TRUE(Contains(o.err, "An error occurred while writing to " + out + ": the file is read-only.")) << o.err;
    EXPECT_TRUE(Contains(o.err, "veltrane-convert: the output file " + out + " was not written.\n")) << o.err;
    EXPECT_EQ(testsupport::ReadFile(out), "old");
    EXPECT_TRUE(ws.TempLeftovers().empty());
}

}  // namespace
