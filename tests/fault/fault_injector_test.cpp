// The fault injector, proved on a probe program whose file calls are known
// one by one: the chosen call fails and no other, in the scope only.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "fault_preload.h"
#include "fault_run.h"
#include "test_support.h"

namespace {

// One line of the probe's standard output: a label, the returned value and the errno, with 0 for
// success.
struct Call {
    std::string label;
    long result = 0;
    int error = 0;
};

struct ProbeRun {
    fault::Exit exit;
    std::vector<Call> calls;
    fault::Counts counts;

    // Keeps the order of the calls, so a failure caused by an earlier one comes after it.
    std::vector<Call> Failed() const {
        std::vector<Call> failed;
        for (const Call& c : calls)
            if (c.error != 0) failed.push_back(c);
        return failed;
    }
    // Results of the calls with this label, in order.
    std::vector<long> Results(const std::string& label) const {
        std::vector<long> results;
        for (const Call& c : calls)
            if (c.label == label) results.push_back(c.result);
        return results;
    }
};

// The two folders lie side by side in one temporary folder, next to the counts and the captured
// output, so only files under Scope() can match the scope.
class FaultInjector : public ::testing::Test {
protected:
    FaultInjector() {
        std::filesystem::create_directory(Scope());
        std::filesystem::create_directory(Outside());
    }
    std::string Scope() const { return dir_.file("scope"); }
    std::string Outside() const { return dir_.file("outside"); }

    // Runs the probe on an empty scope.
    ProbeRun Probe(const std::string& fault, bool scoped = true) const {
        // A test may run the probe more than once, and files from the earlier run would change the
        // results of the next. The outside folder is not emptied.
        std::filesystem::remove_all(Scope());
        std::filesystem::create_directory(Scope());
        fault::Command cmd;
        cmd.argv = {VELTRANE_FAULT_PROBE, Scope(), Outside()};
        cmd.env["LD_PRELOAD"] = fault::PreloadValue(VELTRANE_FAULT_LIB);
        cmd.env["VELTRANE_FAULT"] = fault;
        cmd.env["VELTRANE_FAULT_COUNT"] = dir_.file("counts");
        if (scoped) cmd.env["VELTRANE_FAULT_SCOPE"] = Scope();
        cmd.stdoutPath = dir_.file("calls");
        cmd.stderrPath = dir_.file("stderr");
        ProbeRun run;
        run.exit = fault::Run(cmd);
        std::istringstream lines(testsupport::ReadFile(cmd.stdoutPath));
        // Stops at the first line without all three fields. A killed probe therefore yields just
        // the calls it managed to report.
        for (Call c; lines >> c.label >> c.result >> c.error;) run.calls.push_back(c);
        run.counts = fault::ReadCounts(dir_.file("counts"));
        return run;
    }

    testsupport::TempDir dir_;
};

// The probe's calls on files of the scope, when nothing fails.
const std::map<std::string, long> kScopedCalls = {
    {"open", 2},  {"write", 4},  {"fsync", 1},   {"close", 3}, {"fopen", 1},   {"fwrite", 3},  {"fflush", 1},
    {"fclose", 1}, {"rename", 1}, {"mkdir", 1}, {"mkstemp", 1}, {"unlink", 1}, {"read", 3},
};

TEST_F(FaultInjector, CountsOnlyTheCallsOnFilesOfTheScope) {
    ProbeRun run = Probe("");
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_TRUE(run.Failed().empty());
    // Comparing the whole map also catches a function that was counted but is not listed, not just
    // a wrong number.
    EXPECT_EQ(run.counts.calls, kScopedCalls);
    EXPECT_FALSE(run.counts.Fired());
    // Four writes of eight bytes each.
    EXPECT_EQ(testsupport::ReadFile(Scope() + "/c"), "abcdefghabcdefghabcdefghabcdefgh");
    EXPECT_EQ(testsupport::ReadFile(Outside() + "/x"), "out\nout\nout\nout\n");
}

TEST_F(FaultInjector, WithoutAScopeEveryCallCounts) {
    ProbeRun run = Probe("open:1:EIO", false);
    // The first open of all is the one outside the scope.
    std::vector<Call> failed = run.Failed();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].label, "open-outside");
    // The two opens inside the scope plus the one outside.
    EXPECT_EQ(run.counts.Of("open"), 3);
    // stderr and every report line on stdout are written too.
    EXPECT_GT(run.counts.Of("write"), 4 + 1 + static_cast<long>(run.calls.size()) - 1);
}

TEST_F(FaultInjector, AFaultPastTheLastCallChangesNothing) {
    // The probe makes four writes in the scope, so a fifth never comes and the fault stays unused.
    ProbeRun run = Probe("write:5:EIO");
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_TRUE(run.Failed().empty());
    EXPECT_EQ(run.counts.Of("write"), 4);
    EXPECT_FALSE(run.counts.Fired());
}

// One row of the table below. nth counts only calls with the given label, starting at 1, while the
// number inside fault counts calls of the function within the scope.
struct FailCase {
    const char* fault;
    const char* label;   // the probe's name for the call
    int nth;             // which of the calls with that label fails
    int error;
    const char* knockOn = "";   // a later call that fails for want of what the failed one made
};

// Joins the fixture that runs the probe with the parameter that names the fault.
class FailsTheChosenCall : public FaultInjector, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailsTheChosenCall, WithItsErrorAndNoOther) {
    const FailCase& c = GetParam();
    ProbeRun run = Probe(c.fault);
    EXPECT_EQ(run.exit.code, 0);
    std::vector<Call> failed = run.Failed();
    // When fopen fails, its file is never created, so a later open of it reports ENOENT. That
    // second failure is checked and removed, and the checks below then serve both kinds of row.
    if (*c.knockOn) {
        ASSERT_EQ(failed.size(), 2u) << c.fault;
        EXPECT_EQ(failed[1].label, c.knockOn);
        EXPECT_EQ(failed[1].error, ENOENT);
        failed.pop_back();
    }
    ASSERT_EQ(failed.size(), 1u) << c.fault;
    EXPECT_EQ(failed[0].label, c.label);
    EXPECT_EQ(failed[0].error, c.error) << std::strerror(failed[0].error);
    int seen = 0;
    for (const Call& call : run.calls) {
        if (call.label != c.label) continue;
        // The single failure found above could sit at any position among calls with the same
        // label; this pins it to the nth.
        if (++seen == c.nth) {
            EXPECT_NE(call.error, 0) << "call " << seen << " of " << c.label;
        }
    }
    // For "write:3:ENOSPC" this gives "write". The line that checks firedCall then parses
    // "3:ENOSPC", where stol stops at the colon and returns 3.
    std::string function = std::string(c.fault).substr(0, std::string(c.fault).find(':'));
    EXPECT_EQ(run.counts.firedFunction, function);
    EXPECT_EQ(run.counts.firedCall, std::stol(std::string(c.fault).substr(function.size() + 1)));
    // Every write outside the scope and to stderr went through.
    EXPECT_EQ(testsupport::ReadFile(Outside() + "/x"), "out\nout\nout\nout\n");
    EXPECT_EQ(testsupport::ReadFile(dir_.file("stderr")), "probe\n");
}

// The rows cover one fault for each function the probe uses, with later calls chosen for some. The
// last row gives the error as a number, 28, and expects ENOSPC. The fault strings must differ,
// since the test names are made from them.
INSTANTIATE_TEST_SUITE_P(Calls, FailsTheChosenCall,
                         ::testing::Values(FailCase{"write:1:EIO", "write", 1, EIO},
                                           FailCase{"write:3:ENOSPC", "write", 3, ENOSPC},
                                           FailCase{"open:2:EACCES", "open", 2, EACCES},
                                           FailCase{"fsync:1:EIO", "fsync", 1, EIO},
                                           FailCase{"close:2:EIO", "close", 2, EIO},
                                           FailCase{"fopen:1:ENOSPC", "fopen", 1, ENOSPC, "open"},
                                           FailCase{"fwrite:2:EACCES", "fwrite", 2, EACCES},
                                           FailCase{"fflush:1:ENOSPC", "fflush", 1, ENOSPC},
                                           FailCase{"fclose:1:EIO", "fclose", 1, EIO},
                                           FailCase{"rename:1:EXDEV", "rename", 1, EXDEV},
                                           FailCase{"mkdir:1:EROFS", "mkdir", 1, EROFS},
                                           FailCase{"mkstemp:1:EACCES", "mkstemp", 1, EACCES},
                                           FailCase{"unlink:1:EIO", "unlink", 1, EIO},
                                           FailCase{"read:2:28", "read", 2, ENOSPC}),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             // Test names may not contain colons: "write:1:EIO" becomes
                             // "write_1_EIO".
                             std::string name = info.param.fault;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(FaultInjector, AFailedFlushLosesWhatTheStreamHeld) {
    ProbeRun run = Probe("fflush:1:EIO");
    // The three fwrites sat in the buffer; the failed flush dropped them.
    EXPECT_EQ(testsupport::ReadFile(Scope() + "/b"), "");
    // Zero bytes read without an error is end of file, so the reads themselves succeed on an empty
    // file.
    EXPECT_EQ(run.Results("read"), (std::vector<long>{0, 0, 0}));
}

TEST_F(FaultInjector, AShortWriteWritesHalf) {
    ProbeRun run = Probe("write:2:short");
    // Only the second write is halved, from 8 to 4, and the later ones are whole again. The file
    // ends up with 8 + 4 + 8 + 8 = 28 bytes.
    EXPECT_EQ(run.Results("write"), (std::vector<long>{8, 4, 8, 8}));
    EXPECT_TRUE(run.Failed().empty());
    EXPECT_EQ(testsupport::ReadFile(Scope() + "/c"), "abcdefghabcdabcdefghabcdefgh");

    run = Probe("fwrite:1:short");
    EXPECT_EQ(run.Results("fwrite"), (std::vector<long>{4, 8, 8}));
    // A short fwrite counts as a failure because the wrapper also sets the error flag and ENOSPC;
    // a short write above reports no error.
    ASSERT_EQ(run.Failed().size(), 1u);
    EXPECT_EQ(run.Failed()[0].error, ENOSPC);
    // Four characters from the halved call, then two full items of eight.
    EXPECT_EQ(testsupport::ReadFile(Scope() + "/b"), "12341234567812345678");
}

TEST_F(FaultInjector, KillEndsTheProgramJustBeforeTheCall) {
    ProbeRun run = Probe("write:3:kill");
    // The probe ends by a signal, so the exit code is not checked.
    EXPECT_EQ(run.exit.signal, SIGKILL);
    EXPECT_EQ(run.Results("write"), (std::vector<long>{8, 8}));
    ASSERT_FALSE(run.calls.empty());
    // The last report is from the call before the third scoped write, which shows that nothing ran
    // after the kill.
    EXPECT_EQ(run.calls.back().label, "write-outside");
    // Two writes of eight bytes arrived and no part of the third. The data is looked for in "a",
    // whereas runs that finish leave it in "c".
    EXPECT_EQ(testsupport::ReadFile(Scope() + "/a"), "abcdefghabcdefgh");
    // The counts were written before the end: the fatal call is the third.
    EXPECT_EQ(run.counts.Of("write"), 3);
    // A full run makes two opens in the scope; the second had not been reached.
    EXPECT_EQ(run.counts.Of("open"), 1);
    EXPECT_EQ(run.counts.firedFunction, "write");
    EXPECT_EQ(run.counts.firedCall, 3);
}

}  // namespace
