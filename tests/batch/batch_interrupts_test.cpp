// What an interrupt does, decided in this process: each case runs in a child
// of the test (a forked death test) so the handlers never touch the test.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/batch/batch_interrupts.h"
#include "app/batch/terminal.h"
#include "batch_support.h"

namespace {

class InterruptsTest : public ::testing::Test {
protected:
    // A forked child shares the test's folder, so the test sees what it left.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    // In the child: our own temporary folder under the test's, with a run file in it.
    void InstallWithRunFile() {
        ::setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
        if (!CBatchInterrupts::Install()) std::_Exit(90);
        testsupport::WriteFile(CBatchInterrupts::PrivateTempFolder() + "/ZEB1.TMP", "half a conversion");
    }
    bool TempFolderEmpty() const { return std::filesystem::is_empty(dir.path()); }
    testsupport::TempDir dir;
};

// An interrupt that came while a prompt was open, but that no prompt took as
// its answer, ends the program once the prompt is gone, taking the run's
// temporary file with it.
TEST_F(InterruptsTest, AnUnansweredInterruptEndsTheRunAfterThePrompt) {
    EXPECT_EXIT(
        {
            InstallWithRunFile();
            CBatchInterrupts::SetPrompting(true);
            std::raise(SIGINT);
            if (!CBatchInterrupts::Interrupted()) std::_Exit(91);
            CBatchInterrupts::SetPrompting(false);
            std::_Exit(0);   // not reached
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_TRUE(TempFolderEmpty());
}

// Taken as the prompt's answer, the interrupt lets the run end the normal way.
TEST_F(InterruptsTest, APromptTakesTheInterruptAsItsAnswer) {
    EXPECT_EXIT(
        {
            InstallWithRunFile();
            CBatchInterrupts::SetPrompting(true);
            std::raise(SIGTERM);
            const int input = batchtest::TypedInput("i\n");   // typed, but the interrupt came first
            std::string line;
            CTerminal terminal(input, stderr);
            if (terminal.ReadLine(line) != CTerminal::ReadResult::Interrupted) std::_Exit(92);
            CBatchInterrupts::SetPrompting(false);
            CBatchInterrupts::Uninstall();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(TempFolderEmpty());
}

// While the conversion runs, an interrupt ends the program at once.
TEST_F(InterruptsTest, AnInterruptWhileConvertingEndsAtOnce) {
    EXPECT_EXIT(
        {
            InstallWithRunFile();
            std::raise(SIGHUP);
            std::_Exit(0);   // not reached
        },
        ::testing::KilledBySignal(SIGHUP), "");
    EXPECT_TRUE(TempFolderEmpty());
}

}  // namespace
