// File status, remove, rename, the current directory and temporary files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>

#include "dialogs/msgbox.h"
#include "platform/files.h"
#include "platform_test_util.h"
#include "test_support.h"

namespace {

using platformtest::FileNamesIn;
using platformtest::ModeOf;
using platformtest::ScopedEnv;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(FileStatus, ReportsFilesAndFolders) {
    TempDir dir;
    WriteFile(dir.file("a.qif"), "12345");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(dir.file("a.qif"), st));
    EXPECT_FALSE(st.isDirectory);
    EXPECT_EQ(st.size, 5);
    EXPECT_FALSE(st.readOnly);
    ::chmod(dir.file("a.qif").c_str(), 0444);
    ASSERT_TRUE(CFile::GetStatus(dir.file("a.qif"), st));
    // Mode 0444 has no write bit for anyone, so the same file that was writable above must now be
    // reported as read-only.
    EXPECT_TRUE(st.readOnly);

    // The same st is used again, so a successful call must overwrite what the previous one left:
    // isDirectory was false until here.
    ASSERT_TRUE(CFile::GetStatus(dir.path(), st));
    EXPECT_TRUE(st.isDirectory);
    EXPECT_FALSE(CFile::GetStatus(dir.file("missing"), st));
    EXPECT_FALSE(CFile::GetStatus("", st));

    EXPECT_TRUE(CFile::CanOpenForReading(dir.file("a.qif")));
    // On POSIX a folder can be opened for reading, so a successful open alone would not be enough
    // to say yes.
    EXPECT_FALSE(CFile::CanOpenForReading(dir.path())) << "a folder is not a file to read";
    EXPECT_FALSE(CFile::CanOpenForReading(dir.file("missing")));
    // Opening a FIFO without a writer would wait for ever: it is looked at first.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(CFile::CanOpenForReading(dir.file("fifo")));
    // /dev/null opens without trouble too; only its file type tells it apart from a regular file.
    EXPECT_FALSE(CFile::CanOpenForReading("/dev/null")) << "a device is not a file to read";
    // The relative target is resolved from the link's own folder. The check follows the link and
    // judges a.qif, which is still readable with mode 0444.
    std::filesystem::create_symlink("a.qif", dir.file("link"));
    EXPECT_TRUE(CFile::CanOpenForReading(dir.file("link")));
}

TEST(FileRemove, RemovesAndNamesFileAndCauseOnFailure) {
    TempDir dir;
    WriteFile(dir.file("t.TMP"), "x");
    CFile::Remove(dir.file("t.TMP"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.TMP")));

    // The first Remove deleted this file, so the second must fail with ENOENT. The expected cause
    // comes from strerror because its wording depends on the platform.
    try {
        CFile::Remove(dir.file("t.TMP"));
        FAIL() << "removing a missing file must throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.FileName(), dir.file("t.TMP"));
        EXPECT_EQ(e.OsError(), ENOENT);
        EXPECT_EQ(e.Cause(), std::strerror(ENOENT));
        EXPECT_EQ(FileExceptionText(e), "Could not delete " + dir.file("t.TMP") + ": " + std::strerror(ENOENT) + ".");
    }
    // The test has emptied the folder by now, and the C function remove() would delete an empty
    // folder on POSIX. Remove must refuse it instead.
    EXPECT_THROW(CFile::Remove(dir.path()), CFileException) << "a folder is not removed";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(FileRename, ReplacesAnExistingTarget) {
    TempDir dir;
    WriteFile(dir.file("ZEB1.TMP"), "new output");
    WriteFile(dir.file("out.iif"), "old output");
    CFile::Rename(dir.file("ZEB1.TMP"), dir.file("out.iif"));
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "new output");
    // One name left means the temporary name is gone and the target was replaced, not put beside
    // the old file.
    EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"out.iif"});
}

TEST(FileRename, FailureNamesBothFilesAndCauseAndKeepsSource) {
    TempDir dir;
    WriteFile(dir.file("ZEB1.TMP"), "data");
    // The source exists but the target's folder does not, so ENOENT is about the target. That is
    // why the exception and its text carry both names.
    const std::string to = dir.file("no-such-folder/out.iif");
    try {
        CFile::Rename(dir.file("ZEB1.TMP"), to);
        FAIL() << "rename into a missing folder must throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.FileName(), dir.file("ZEB1.TMP"));
        EXPECT_EQ(e.NewName(), to);
        EXPECT_EQ(e.Cause(), std::strerror(ENOENT));
        EXPECT_EQ(FileExceptionText(e),
                  "Could not rename " + dir.file("ZEB1.TMP") + " to " + to + ": " + std::strerror(ENOENT) + ".");
    }
    // A failed rename must not cost the data: the source is still there with its content.
    EXPECT_EQ(ReadFile(dir.file("ZEB1.TMP")), "data");

    EXPECT_THROW(CFile::Rename(dir.file("missing"), dir.file("x")), CFileException);
}

// Makes Rename act as if source and target were on different file systems, so the copying path
// runs on any machine. The switch outlives a single test; TearDown clears it even after a fatal
// assertion, so later tests get the plain rename back.
class CrossDeviceRename : public ::testing::Test {
protected:
    void SetUp() override { ForceCrossDeviceRenameForTesting(true); }
    void TearDown() override { ForceCrossDeviceRenameForTesting(false); }
};

TEST_F(CrossDeviceRename, CopiesThenRemovesAndReplacesTarget) {
    TempDir dir;
    std::string payload(200000, '\0');
    // The pattern steps by 7 modulo 256, so it runs through every byte value, zero included,
    // before repeating: index 36 gives 252 and index 37 gives 3. The size is no multiple of 4096
    // either; copying in such blocks would end with a short one of 3392 bytes.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    WriteFile(dir.file("ZEB2.TMP"), payload);
    ::chmod(dir.file("ZEB2.TMP").c_str(), 0640);
    WriteFile(dir.file("out.iif"), "old");
    CFile::Rename(dir.file("ZEB2.TMP"), dir.file("out.iif"));
    // Comparing inside EXPECT_TRUE keeps 200000 bytes of payload out of a failure message.
    EXPECT_TRUE(ReadFile(dir.file("out.iif")) == payload);
    // The mode comes from the source file, not from the old target it replaces.
    EXPECT_EQ(ModeOf(dir.file("out.iif")), 0640u);
    EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"out.iif"}) << "no copy left behind";
}

TEST_F(CrossDeviceRename, FailureLeavesTargetAndSourceAndNoCopy) {
    TempDir dir;
    WriteFile(dir.file("ZEB3.TMP"), "new");
    std::filesystem::create_directory(dir.file("out.iif"));   // a folder cannot be replaced by a file
    EXPECT_THROW(CFile::Rename(dir.file("ZEB3.TMP"), dir.file("out.iif")), CFileException);
    EXPECT_EQ(ReadFile(dir.file("ZEB3.TMP")), "new");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out.iif")));
    // Exactly these two names: a copy made before the failing step would show up as a third.
    EXPECT_EQ(FileNamesIn(dir.path()), (std::vector<std::string>{"ZEB3.TMP", "out.iif"}));
}

// The real thing, when this machine has a second file system at hand.
TEST(FileRename, AcrossFileSystems) {
    TempDir dir;
    // A rename between two file systems fails with EXDEV, so here the copying path is reached
    // without the testing switch.
    if (!platformtest::OnAnotherWritableFileSystem("/dev/shm", dir.path()))
        GTEST_SKIP() << "no second writable file system";
    // The process id keeps test runs going on at the same time from using the same file in this
    // shared folder.
    const std::string from = "/dev/shm/veltrane-rename-" + std::to_string(::getpid());
    WriteFile(from, "moved");
    CFile::Rename(from, dir.file("out.iif"));
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "moved");
    EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(CurrentDirectory, SetAndGet) {
    TempDir dir;
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    const CString before = GetCurrentDirectoryA();
    ASSERT_FALSE(before.IsEmpty());
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path()));
    // The system reports the directory with symbolic links resolved, while the temporary folder's
    // path may lead through one; canonical makes the two comparable.
    EXPECT_EQ(std::filesystem::path(std::string(GetCurrentDirectoryA())), std::filesystem::canonical(dir.path()));
    EXPECT_FALSE(SetCurrentDirectoryA(dir.file("missing")));
    EXPECT_FALSE(SetCurrentDirectoryA(""));
    // The two failed calls above must not have moved the process.
    EXPECT_EQ(std::filesystem::path(std::string(GetCurrentDirectoryA())), std::filesystem::canonical(dir.path()));
    // Leaves the temporary folder before the destructor of dir runs.
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(TempPath, FromTmpdirElseTmpWithTrailingSeparator) {
    {
        ScopedEnv env("TMPDIR", "/var/tmp");
        EXPECT_EQ(GetTempPathA(), "/var/tmp/");
    }
    {
        ScopedEnv env("TMPDIR", "/var/tmp/");
        // The separator is added only when it is not there yet.
        EXPECT_EQ(GetTempPathA(), "/var/tmp/");
    }
    {
        // An empty value counts as not set. Adding the separator to it would give "/", the root
        // folder.
        ScopedEnv env("TMPDIR", "");
        EXPECT_EQ(GetTempPathA(), "/tmp/");
    }
    ScopedEnv env("TMPDIR", std::nullopt);
    EXPECT_EQ(GetTempPathA(), "/tmp/");
}

TEST(TempFileName, UniqueEmptyPrivateFilesNamedPrefixHexTmp) {
    TempDir dir;
    // With a mask of 077 even a file created as 0666 would end up as 0600. Clearing the mask shows
    // the mode that was really asked for. It is process-wide, so it is restored after the loop.
    const mode_t oldMask = ::umask(0);   // the mode must not depend on the umask
    std::set<std::string> names;
    const std::regex pattern("ZEB[0-9A-F]{1,4}\\.TMP");
    for (int i = 0; i < 40; ++i) {
        // The folder is passed with a trailing slash here and without one further down; both forms
        // must work.
        CString path = GetTempFileNameA(dir.path() + "/", "ZEB");
        ASSERT_FALSE(path.IsEmpty());
        std::filesystem::path p{std::string(path)};
        EXPECT_EQ(p.parent_path(), std::filesystem::path(dir.path()));
        EXPECT_TRUE(std::regex_match(p.filename().string(), pattern)) << path;
        // Position 3 is the first digit after "ZEB". Ruling out "0" there also rules out the
        // number 0 itself.
        EXPECT_NE(p.filename().string().substr(3, 1), "0") << "no leading zeros: " << path;
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(std::filesystem::file_size(p), 0u);
        // insert reports false for a name already in the set, which would mean two callers sharing
        // one file.
        EXPECT_TRUE(names.insert(path).second) << "returned twice: " << path;
    }
    ::umask(oldMask);
    // As many files as names: each call left its own file behind and nothing else.
    EXPECT_EQ(FileNamesIn(dir.path()).size(), names.size());
}

// The first number set for a test outlives that test, so TearDown puts it back to 0 even when an
// assertion ended the test early.
class TempFileNumbers : public ::testing::Test {
protected:
    void TearDown() override { SetTempFileFirstNumberForTesting(0); }
};

TEST_F(TempFileNumbers, ExistingFilesAreSkippedNeverReused) {
    TempDir dir;
    WriteFile(dir.file("ZEB1A2F.TMP"), "someone else's");
    WriteFile(dir.file("ZEB1A30.TMP"), "also taken");
    // The search starts at 1A2F, which is taken, moves on to 1A30, also taken, and settles on
    // 1A31. The contents are checked afterwards because skipping must not empty the existing
    // files.
    SetTempFileFirstNumberForTesting(0x1A2F);
    EXPECT_EQ(GetTempFileNameA(dir.path(), "ZEB"), dir.file("ZEB1A31.TMP"));
    EXPECT_EQ(ReadFile(dir.file("ZEB1A2F.TMP")), "someone else's");
    EXPECT_EQ(ReadFile(dir.file("ZEB1A30.TMP")), "also taken");

    // After 0xFFFF the numbers wrap round to 1, never 0.
    WriteFile(dir.file("ZEBFFFF.TMP"), "taken");
    SetTempFileFirstNumberForTesting(0xFFFF);
    EXPECT_EQ(GetTempFileNameA(dir.path(), "ZEB"), dir.file("ZEB1.TMP"));
}

TEST(TempFileName, FailsInAMissingFolderAndNamesWithoutCreatingForANumber) {
    TempDir dir;
    // Failure is reported as an empty string, not as an exception.
    EXPECT_EQ(GetTempFileNameA(dir.file("missing"), "ZEB"), "");
    // With a number given, the name is simply built from it: 0x2B becomes "2B". No file is
    // created, so such a name is not reserved for the caller.
    EXPECT_EQ(GetTempFileNameA(dir.path(), "ZEB", 0x2B), dir.file("ZEB2B.TMP"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("ZEB2B.TMP")));
}

}  // namespace
