// The built program at a terminal (a pseudo-terminal the test types into),
// and its end by a signal while it converts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <filesystem>

#include "batch_support.h"
#include "sample_expectations.h"

namespace {

using namespace batchtest;

const char* const kOldOutput = "the IIF file of last month\r\n";

class TerminalTest : public ::testing::Test {
protected:
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::filesystem::copy_file(Sample("sample-profile.INI"), profile,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args = {"--export", Sample("sample-lists.iif"), "--input", Sample("sample.qif"),
                                         "--output", out, "--account", "Visa Card", "--profile", profile};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    Workspace ws;
    std::string out = ws.File("out.iif");
    std::string profile = ws.File("profile.INI");
};

// On a terminal the program asks, also whether to replace the output.
TEST_F(TerminalTest, AsksByDefaultAndPutsTheOverwriteQuestion) {
    testsupport::WriteFile(out, kOldOutput);
    TerminalSession term(ws.Make(Args()));
    ASSERT_TRUE(term.Started());
    ASSERT_TRUE(term.WaitForText("The IIF file you specified already exists.  Overwrite? [y/N] "));
    term.Send("y\n");
    for (const char* prompt : {"Transaction 3 of 12", "Transaction 6 of 12", "Transaction 7 of 12",
                               "Transaction 9 of 12", "Transaction 11 of 12"}) {
        ASSERT_TRUE(term.WaitForText(prompt)) << term.Screen();
        ASSERT_TRUE(term.WaitForText("> "));
        term.Send("i\n");
    }
    Outcome o = term.Finish();
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleExactWithProfile));
    EXPECT_TRUE(Contains(o.out, SuccessText(12, 7))) << o.out;
    EXPECT_TRUE(Contains(o.out, IgnoredText(5))) << o.out;
    EXPECT_TRUE(ws.TempLeftovers().empty());
}

TEST_F(TerminalTest, NoToTheOverwriteQuestionKeepsTheFile) {
    testsupport::WriteFile(out, kOldOutput);
    TerminalSession term(ws.Make(Args({"--unresolved", "ignore"})));
    ASSERT_TRUE(term.WaitForText("Overwrite? [y/N] "));
    term.Send("\n");
    Outcome o = term.Finish();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
    EXPECT_TRUE(Contains(o.out, "veltrane-convert: kept the existing output file " + out + ".\n")) << o.out;
    EXPECT_FALSE(Contains(o.out, "Conversion Successful")) << o.out;
}

// A run answered by a policy shows how far it has come, in one line that
// is rewritten and cleared before the messages.
TEST_F(TerminalTest, ShowsProgressOnATerminal) {
    TerminalSession term(ws.Make(Args({"--unresolved", "guess"})));
    Outcome o = term.Finish();
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_TRUE(Contains(term.Raw(), "\rConverted 2 transactions out of 12.\x1B[K")) << term.Raw();
    EXPECT_TRUE(Contains(term.Raw(), "\rConverted 10 transactions out of 12.\x1B[K\r\x1B[K")) << term.Raw();
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleGuessed));
}

// Ctrl-C at a prompt cancels the run the normal way: the old output stays,
// no temporary file is left and what was learned is saved.
TEST_F(TerminalTest, CtrlCAtAPromptCancelsCleanly) {
    testsupport::WriteFile(out, kOldOutput);
    TerminalSession term(ws.Make(Args({"--overwrite"})));
    ASSERT_TRUE(term.WaitForText("Transaction 3 of 12"));
    ASSERT_TRUE(term.WaitForText("> "));
    term.Send("\x03");
    Outcome o = term.Finish();
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(Contains(o.out, "(interrupted: cancelled)")) << o.out;
    EXPECT_TRUE(Contains(o.out, kCancelledText)) << o.out;
    EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
    EXPECT_TRUE(ws.TempLeftovers().empty());
    const auto entries = ProfileEntries(profile);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "AutoAssocation1=SHELL OIL|AUTO:FUEL"), entries.end());
}

// A signal while the conversion reads ends the program at once; the run's
// temporary file goes with it and the old output stays.
TEST(BatchSignals, TerminatedWhileConvertingLeavesNoTemporaryFile) {
    Workspace ws;
    const std::string out = ws.File("out.iif"), fifo = ws.File("slow.qif");
    testsupport::WriteFile(out, kOldOutput);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Child child(ws.Make({"--export", Sample("sample-lists.iif"), "--input", fifo, "--output", out, "--account",
                         "Visa Card", "--unresolved", "ignore", "--overwrite"}),
                ws.File("run"));
    // Opening the writing end waits until the run opened the input; the run
    // then copies it into a temporary file of its own while it reads. (The
    // deadline only keeps a broken program from hanging the suite.)
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    auto hasRunFile = [&ws] {
        const auto during = ws.TempLeftovers();
        return std::any_of(during.begin(), during.end(), [](const std::string& n) { return n.rfind("ZEB", 0) == 0; });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hasRunFile() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(hasRunFile()) << "the run's temporary file should be there while it reads";
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    Outcome o = child.Wait();
    ::close(writer);
    EXPECT_EQ(o.signal, SIGTERM);
    EXPECT_EQ(testsupport::ReadFile(out), kOldOutput);
    EXPECT_TRUE(ws.TempLeftovers().empty()) << ws.TempLeftovers().front();
}

// A reader that goes away (as "| head -1" does) must not stop the program
// between the success message and the replacement of the output.
TEST(BatchSignals, AClosedOutputPipeDoesNotStopTheReplacement) {
    Workspace ws;
    const std::string out = ws.File("out.iif");
    ExecImage image(ws.Make({"--export", Sample("sample-lists.iif"), "--input", Sample("sample.qif"), "--output", out,
                             "--account", "Visa Card", "--unresolved", "ignore"}));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int devnull = ::open("/dev/null", O_RDWR);
    ASSERT_GE(devnull, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(devnull, 0), ::dup2(fds[1], 1), ::dup2(devnull, 2);
        ::close(fds[0]);
        image.Exec();
    }
    ::close(fds[0]);   // nobody reads what it prints
    ::close(fds[1]);
    ::close(devnull);
    Outcome o = WaitFor(pid);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(out), SampleIif(kSampleExact));
    EXPECT_TRUE(ws.TempLeftovers().empty());
}

}  // namespace
