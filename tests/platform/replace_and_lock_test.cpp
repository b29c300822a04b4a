// The safe replacement and the profile's lock through their own interfaces
// only, so that the same tests hold on Linux and, under Wine, on Windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_io.h"
#include "platform/os.h"
#include "platform/safe_file.h"
#include "platform_test_util.h"
#include "test_support.h"

namespace {

using platformtest::FileNamesIn;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Gives each test an empty folder in which out.iif is the output to replace. Whole listings of the
// folder are compared, so a leftover temporary file shows up whatever its name.
class ReplaceEverywhere : public ::testing::Test {
protected:
    // Lifts the write budget and gives out.iif its write permission back, even when a test ended
    // early. The error code keeps a missing out.iif from throwing here.
    void TearDown() override {
        FailWritesAfterForTesting(-1);
        std::error_code ec;
        std::filesystem::permissions(dir.file("out.iif"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    TempDir dir;
};

TEST_F(ReplaceEverywhere, ContentTakesThePlaceOfTheOldFileAndNothingStaysBeside) {
    WriteFile(dir.file("out.iif"), "old\r\n");
    ReplaceWithContent(dir.file("out.iif"), "new\r\n");
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "new\r\n");
    // No old file this time: the same call also creates the output.
    ReplaceWithContent(dir.file("fresh.iif"), "made\r\n");
    EXPECT_EQ(ReadFile(dir.file("fresh.iif")), "made\r\n");
    EXPECT_EQ(FileNamesIn(dir.path()), (std::vector<std::string>{"fresh.iif", "out.iif"}));
}

TEST_F(ReplaceEverywhere, AFinishedFileTakesThePlaceOfTheOldOneAndIsGone) {
    WriteFile(dir.file("out.iif"), "old");
    WriteFile(dir.file("ZEB1.TMP"), "converted");
    // The finished file lies beside its target, so the listing with out.iif alone proves that
    // ZEB1.TMP was moved and not merely copied.
    ReplaceWithFile(dir.file("ZEB1.TMP"), ResolveOutputTarget(dir.file("out.iif")));
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "converted");
    EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"out.iif"});
}

// Every way a replacement can fail leaves the old file as it was, and no
// temporary file beside it.
TEST_F(ReplaceEverywhere, AFailedReplacementKeepsTheOldFileWhole) {
    struct Case {
        const char* label;
        long long writableBytes;   // -1: the disk does not fill
        bool readOnly;
    };
    // A budget of 0 fails the first byte; a budget of 3 lets 3 of the 39 bytes through, so a
    // temporary file that is partly written has to be cleared away.
    for (const Case& c : {Case{"the disk fills at once", 0, false}, Case{"the disk fills halfway", 3, false},
                          Case{"the old file is read-only", -1, true}}) {
        SCOPED_TRACE(c.label);
        WriteFile(dir.file("out.iif"), "old and whole");
        if (c.readOnly)
            std::filesystem::permissions(dir.file("out.iif"), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        // Set after the old file is written and lifted right after the attempt, so that it bears
        // on the replacement.
        FailWritesAfterForTesting(c.writableBytes);
        try {
            ReplaceWithContent(dir.file("out.iif"), "the new content, longer than the budget");
            // Not a fatal failure, so the round still restores the file and the other cases still
            // run.
            ADD_FAILURE() << "the replacement went through";
        } catch (const CFileException& error) {
            EXPECT_EQ(error.FileName(), dir.file("out.iif"));
            if (c.readOnly) {
                EXPECT_EQ(error.Cause(), "the file is read-only");
            }
        }
        FailWritesAfterForTesting(-1);
        // Must come before the next round, whose WriteFile needs to write to out.iif again.
        std::filesystem::permissions(dir.file("out.iif"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        EXPECT_EQ(ReadFile(dir.file("out.iif")), "old and whole");
        EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"out.iif"});
    }
}

TEST_F(ReplaceEverywhere, AFileThatAppearedMeanwhileIsNotOverwritten) {
    // Resolved while out.iif is missing. The file written next makes that answer stale, which is
    // the situation a long conversion can end in.
    const OutputTarget target = ResolveOutputTarget(dir.file("out.iif"));
    ASSERT_EQ(target.kind, OutputTarget::Kind::Missing);
    WriteFile(dir.file("out.iif"), "someone else's");
    // With the first name for the result taken as well, the search goes on to out.iif.new.1.
    WriteFile(dir.file("out.iif.new"), "taken too");
    WriteFile(dir.file("ZEB1.TMP"), "converted");
    try {
        ReplaceWithFile(dir.file("ZEB1.TMP"), target, ReplaceOptions{true});
        ADD_FAILURE() << "no word of the file that appeared";
    } catch (const CFileException& error) {
        // The exception does not mean that the result is lost: NewName says where it was put.
        EXPECT_EQ(error.NewName(), dir.file("out.iif.new.1"));
    }
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "someone else's");
    EXPECT_EQ(ReadFile(dir.file("out.iif.new")), "taken too");
    EXPECT_EQ(ReadFile(dir.file("out.iif.new.1")), "converted");
}

// A second holder of the lock waits until the first lets go: what the first
// did while it held the lock is seen by the second.
TEST(FileLockEverywhere, ASecondHolderWaitsForTheFirst) {
    TempDir dir;
    const std::string path = dir.file("veltrane.INI.lock");
    // Held by pointer so that the lock can be released at a chosen moment, by reset, while the
    // test goes on.
    auto first = std::make_unique<CFileLock>();
    ASSERT_EQ(first->Lock(path), 0);
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirstDone{false};
    std::thread second([&] {
        CFileLock lock;
        EXPECT_EQ(lock.Lock(path), 0);
        // Read straight after Lock returns. Had Lock not waited, a thread that got here during the
        // pause would read false.
        secondSawFirstDone = firstDone.load();
    });
    // Time for the second to reach its Lock and wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the release; the other way round the second holder could get the lock and still
    // read false.
    firstDone = true;
    first.reset();
    // The join comes before the result is read. The length of the pause cannot make a working lock
    // fail: a thread that starts late finds firstDone already true.
    second.join();
    EXPECT_TRUE(secondSawFirstDone);
}

}  // namespace
