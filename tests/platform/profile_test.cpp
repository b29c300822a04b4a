// The profile: reading Windows-written INI files and replacing one entry safely.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/profile.h"
#include "platform_test_util.h"
#include "test_support.h"
#include "ui/program_identity.h"

namespace {

using platformtest::FileNamesIn;
using platformtest::ModeOf;
using platformtest::ScopedEnv;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Points the profile at a file in a fresh folder for one test.
class Profile : public ::testing::Test {
protected:
    // Only the path is set here; the file does not exist until a test writes it, so a test can
    // also start from a missing profile.
    void SetUp() override { SetProfilePath(dir.file("veltrane.INI")); }
    // The path and the write limit are set through free functions and outlive the fixture object,
    // so both are put back here; otherwise a test that fails halfway would leave its limit to the
    // next one.
    void TearDown() override {
        SetProfilePath("");
        FailProfileWritesAfterForTesting(-1);
    }
    // Stays the file in the fixture's own folder even when a test points the profile elsewhere.
    // Such a test has to read its file directly, as CreatesFolderAndFileWithCrLf does.
    std::string Path() const { return dir.file("veltrane.INI"); }
    std::string Bytes() const { return ReadFile(Path()); }
    TempDir dir;
};

// As the Windows program and hand edits leave it: CR LF, a byte-order mark,
// comments, odd spacing and case, quotes, duplicates.
const std::string kWindowsProfile =
    "\xEF\xBB\xBF; written on Windows\r\n"
    "Stray=before any section\r\n"
    "\r\n"
    "  [pelorin]  \r\n"
    "QIFFile0 = C:\\Data\\card.qif \r\n"
    "IIFFILE1=\"  inner blanks stay  \"\r\n"
    "COAFile0='single quoted'\r\n"
    ";AutoPayee0=commented out\r\n"
    "\tAutoPayee0\t=\tSHELL|SHELL OIL CO\r\n"
    "autopayee0=a second one is not read\r\n"
    "Empty=\r\n"
    "HalfQuote=\"abc\r\n"
    "Version=1.02\xDF\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[Other]\r\n"
    "QIFFile0=other section\r\n"
    "[PELORIN]\r\n"
    "Late=in a second section of the same name\r\n";

// Each case picks one quirk out of kWindowsProfile. The expected "default" marks lines that must
// not count as entries: one without an equals sign, one commented out, one before any section, and
// one in the second section named Pelorin, which differs from the first only in case and blanks.
TEST_F(Profile, ReadsWindowsQuirks) {
    WriteFile(Path(), kWindowsProfile);
    struct Case {
        const char* section;
        const char* entry;
        std::string expected;
    } cases[] = {
        {"Pelorin", "QIFFile0", "C:\\Data\\card.qif"},
        {"PELORIN", "iiffile1", "  inner blanks stay  "},
        {"pelorin", "COAFile0", "single quoted"},
        {"Pelorin", "AutoPayee0", "SHELL|SHELL OIL CO"},
        {"Pelorin", "Empty", ""},
        {"Pelorin", "HalfQuote", "\"abc"},
        {"Pelorin", "Version", "1.02\xDF"},
        {"Pelorin", "NoEquals", "default"},
        {"Pelorin", ";AutoPayee0", "default"},
        {"Pelorin", "Stray", "default"},
        {"Pelorin", "Late", "default"},
        {"Other", "QIFFile0", "other section"},
        {"Other", "Version", "default"},
        {"Missing", "QIFFile0", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetProfileString(c.section, c.entry, "default"), c.expected) << c.section << "/" << c.entry;
}

// No file exists here, so both calls fall back to the default. Only blanks at its end are cut:
// "1.02\xDF  " loses two, while "  lead" keeps its own.
TEST_F(Profile, DefaultLosesTrailingSpacesAsOnWindows) {
    EXPECT_EQ(GetProfileString("Pelorin", "x", "1.02\xDF  "), "1.02\xDF");
    EXPECT_EQ(GetProfileString("Pelorin", "x", "  lead"), "  lead");
}

TEST_F(Profile, WriteChangesOneLineAndKeepsTheRestByteForByte) {
    WriteFile(Path(), kWindowsProfile);
    // Builds the expected file from the original constant, not from what is on disk, so a stray
    // change elsewhere in the file shows up. The text to replace must occur in the constant, since
    // replace throws when the position is npos.
    auto replaced = [](const std::string& line, const std::string& with) {
        std::string expected = kWindowsProfile;
        size_t at = expected.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return expected.replace(at, line.size(), with);
    };

    ASSERT_TRUE(WriteProfileString("PELORIN", "qiffile0", "D:\\new.qif"));
    // The name keeps the file's spelling, QIFFile0, though the caller wrote qiffile0. The blanks
    // round the equals sign and at the end of the line go, and the line end stays.
    std::string expected = replaced("QIFFile0 = C:\\Data\\card.qif \r\n", "QIFFile0=D:\\new.qif\r\n");
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "D:\\new.qif");
    EXPECT_EQ(GetProfileString("Other", "QIFFile0", ""), "other section");

    ASSERT_TRUE(WriteProfileString("Pelorin", "AutoPayee0", "GAS|AUTO:FUEL"));
    const std::string oldPayee = "\tAutoPayee0\t=\tSHELL|SHELL OIL CO";
    // Indentation before the name survives, but the tabs round the equals sign do not. The later
    // autopayee0 line is left as it was.
    expected.replace(expected.find(oldPayee), oldPayee.size(), "\tAutoPayee0=GAS|AUTO:FUEL");
    EXPECT_EQ(Bytes(), expected) << "the first of two equal names is the one written";

    // A new entry goes to the end of the first section of that name.
    ASSERT_TRUE(WriteProfileString("Pelorin", "FirstUse", "False"));
    // The end of the section means after its last real entry: FirstUse lands directly below
    // Version, and the NoEquals line and the blank line stay beneath it.
    const std::string version = "Version=1.02\xDF\r\n";
    expected.insert(expected.find(version) + version.size(), "FirstUse=False\r\n");
    EXPECT_EQ(Bytes(), expected);

    // A new section goes to the end, after a blank line.
    ASSERT_TRUE(WriteProfileString("New", "Key", "v"));
    expected += "\r\n[New]\r\nKey=v\r\n";
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(GetProfileString("new", "KEY", ""), "v");
}

// A write puts a new file in place of the old one, which gives it another inode number. Comparing
// inodes therefore tells "left alone" from "replaced by equal bytes", which a look at the contents
// could not.
TEST_F(Profile, WritingTheValueAlreadyThereLeavesTheFileAlone) {
    WriteFile(Path(), kWindowsProfile);
    struct stat before {};
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    EXPECT_TRUE(WriteProfileString("Pelorin", "QIFFile0", "C:\\Data\\card.qif"));
    // The file holds this value inside quotes. The comparison has to be made with the value as it
    // is read, or saving unchanged settings would rewrite the line.
    EXPECT_TRUE(WriteProfileString("Pelorin", "IIFFile1", "  inner blanks stay  "));
    EXPECT_TRUE(WriteProfileString("Pelorin", "Empty", ""));
    EXPECT_EQ(Bytes(), kWindowsProfile);
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    // A value that only reads the same when cut is still written.
    ASSERT_TRUE(WriteProfileString("Pelorin", "Big", std::string(5000, 'b')));
    ASSERT_TRUE(WriteProfileString("Pelorin", "Big", std::string(5001, 'b')));
    EXPECT_NE(Bytes().find(std::string(5001, 'b')), std::string::npos);
}

TEST_F(Profile, AChangeByAnotherProgramIsSeenAtOnce) {
    WriteFile(Path(), "[Pelorin]\r\nQIFFile0=a.qif\r\n");
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "a.qif");
    WriteFile(Path(), "[Pelorin]\r\nQIFFile0=b.qif\r\n");   // same size, same file, within the same tick
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "b.qif");
    // The write starts from the file as it is now: b.qif, put there by the other program, must
    // survive beside the new entry.
    ASSERT_TRUE(WriteProfileString("Pelorin", "IIFFile0", "c.iif"));
    EXPECT_EQ(Bytes(), "[Pelorin]\r\nQIFFile0=b.qif\r\nIIFFile0=c.iif\r\n");
}

// Neither config nor config/veltrane exists at first. Reading gives the default, and the first
// write makes both folders; the profile and its folder must come out open to the owner alone. The
// lock file stays beside the profile after the write, so the listing expects two names.
TEST_F(Profile, CreatesFolderAndFileWithCrLf) {
    const std::string nested = dir.file("config/veltrane");
    SetProfilePath(nested + "/veltrane.INI");
    EXPECT_EQ(GetProfileString("Pelorin", "FirstUse", "True"), "True");
    ASSERT_TRUE(WriteProfileString("Pelorin", "FirstUse", "False"));
    ASSERT_TRUE(WriteProfileString("Pelorin", "Version", "1.20"));
    EXPECT_EQ(ReadFile(nested + "/veltrane.INI"), "[Pelorin]\r\nFirstUse=False\r\nVersion=1.20\r\n");
    EXPECT_EQ(ModeOf(nested), 0700u);
    EXPECT_EQ(ModeOf(nested + "/veltrane.INI"), 0600u);
    EXPECT_EQ(FileNamesIn(nested), (std::vector<std::string>{"veltrane.INI", "veltrane.INI.lock"}));
}

TEST_F(Profile, EmptyFileAndLastLineWithoutEnd) {
    WriteFile(Path(), "");
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", "d"), "d");
    ASSERT_TRUE(WriteProfileString("Pelorin", "QIFFile0", "a.qif"));
    // In an empty file the section header comes first, without the blank line that otherwise
    // separates a new section from the text before it.
    EXPECT_EQ(Bytes(), "[Pelorin]\r\nQIFFile0=a.qif\r\n");

    // The last line has no end of its own. It must get one before the new entry is added, or the
    // file would read A=1B=2.
    WriteFile(Path(), "[Pelorin]\nA=1");
    ASSERT_TRUE(WriteProfileString("Pelorin", "B", "2"));
    EXPECT_EQ(Bytes(), "[Pelorin]\nA=1\nB=2\n") << "a file with LF line ends keeps them";
}

TEST_F(Profile, EmptyValueLeavesTheEntryPresentAndEmpty) {
    ASSERT_TRUE(WriteProfileString("Pelorin", "AutoPayee0", "SHELL|SHELL OIL CO"));
    ASSERT_TRUE(WriteProfileString("Pelorin", "AutoPayee0", ""));
    EXPECT_EQ(Bytes(), "[Pelorin]\r\nAutoPayee0=\r\n");
    // The entry is still found, so the caller's default "absent" is not used; an emptied entry and
    // a missing one stay distinct.
    EXPECT_EQ(GetProfileString("Pelorin", "AutoPayee0", "absent"), "");
}

TEST_F(Profile, ValuesComeBackAsWritten) {
    // Blanks round a value and enclosing quotes would be lost on reading, so
    // such values are stored inside quotes.
    const std::string values[] = {
        "plain",      "  leading", "trailing\t", "\"quoted\"", "'single'", "\"",
        "a \"b\" c", "'",          "\"x'",       "",           "C:\\Program Files\\",
        std::string("nul\0inside", 10), "\xE9t\xE9 \xC3\xA9",
    };
    // Each value gets an entry of its own, E0 to E12, so every write but the first adds a line to
    // a file that already holds the earlier odd values. The value with a NUL inside is built with
    // its length, 10, because the constructor without one would stop at the NUL.
    int i = 0;
    for (const auto& v : values) {
        const std::string entry = "E" + std::to_string(i++);
        ASSERT_TRUE(WriteProfileString("Pelorin", entry, v)) << v;
        EXPECT_EQ(GetProfileString("Pelorin", entry, "default"), v) << entry;
    }
    EXPECT_NE(Bytes().find("\r\nE0=plain\r\n"), std::string::npos) << "plain values are written bare";
}

TEST_F(Profile, HundredKilobyteValueIsStoredWholeAndReadCut) {
    std::string big(100 * 1024, 'v');
    // Puts a varying letter at every 97th byte, A at 0, T at 97 and M at 194, so that a lost,
    // repeated or shifted block changes the text; a run of equal letters could hide it.
    for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('A' + i % 26);
    ASSERT_TRUE(WriteProfileString("Pelorin", "Big", big));
    // A second write has to carry the long line over whole. If the rewrite worked from values as
    // they are read, Big would shrink to 4095 bytes here.
    ASSERT_TRUE(WriteProfileString("Pelorin", "After", "x"));
    EXPECT_EQ(Bytes(), "[Pelorin]\r\nBig=" + big + "\r\nAfter=x\r\n");
    EXPECT_EQ(GetProfileString("Pelorin", "Big", ""), big.substr(0, 4095));
    EXPECT_EQ(GetProfileString("Pelorin", "After", ""), "x");
}

// Each of these would change meaning once in the file: a line break in a value starts a new line,
// "a=b" with value "c" would read as entry a with value "b=c", and ";x" would read as a comment.
// The write must fail before anything on disk changes.
TEST_F(Profile, RefusesWhatCannotLiveOnOneLine) {
    WriteFile(Path(), kWindowsProfile);
    struct Case {
        const char* what;
        std::string section, entry, value;
    } cases[] = {
        {"LF in value", "Pelorin", "QIFFile0", "a\nb"},
        {"CR in value", "Pelorin", "QIFFile0", "a\rb"},
        {"LF in entry", "Pelorin", "QIF\nFile0", "a"},
        {"CR in section", "Pel\rorin", "QIFFile0", "a"},
        {"= in entry", "Pelorin", "a=b", "c"},
        {"] in section", "Pel]orin", "QIFFile0", "a"},
        {"empty entry", "Pelorin", "", "a"},
        {"blank entry", "Pelorin", "  ", "a"},
        {"empty section", "", "QIFFile0", "a"},
        {"entry read as a comment", "Pelorin", ";x", "a"},
        {"entry read as a section", "Pelorin", "[x", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(WriteProfileString(c.section, c.entry, c.value)) << c.what;
        EXPECT_EQ(Bytes(), kWindowsProfile) << c.what;
    }
}

TEST_F(Profile, InterruptedWriteLeavesOldFileWholeAndNoTempFile) {
    WriteFile(Path(), kWindowsProfile);
    const std::string oldLine = "QIFFile0 = C:\\Data\\card.qif \r\n", newLine = "QIFFile0=replacement\r\n";
    // The old line has 30 bytes and the new one 22, so the new file is 8 bytes shorter than the
    // old. The largest limit below, newSize - 1, lets everything through but the last byte.
    const long long newSize = static_cast<long long>(kWindowsProfile.size() - oldLine.size() + newLine.size());
    // (A failure after the last byte, at fsync, close or rename, is the fault
    // injector's part: tests/fault.)
    for (long long after : {0LL, 1LL, 100LL, newSize - 1}) {
        // The number is how many bytes may be written before the write fails. After each failure
        // the old bytes must be there and no temporary file left; the lock file is expected to
        // stay.
        FailProfileWritesAfterForTesting(after);
        EXPECT_FALSE(WriteProfileString("Pelorin", "QIFFile0", "replacement")) << after;
        EXPECT_EQ(Bytes(), kWindowsProfile) << after;
        EXPECT_EQ(FileNamesIn(dir.path()), (std::vector<std::string>{"veltrane.INI", "veltrane.INI.lock"})) << after;
    }
    // With the limit lifted the same write succeeds, so the failures before it left nothing behind
    // that blocks a later save, such as a lock still held.
    FailProfileWritesAfterForTesting(-1);
    EXPECT_TRUE(WriteProfileString("Pelorin", "QIFFile0", "replacement"));
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "replacement");
}

TEST_F(Profile, InterruptedFirstWriteLeavesNothing) {
    // Five bytes end inside the header "[Pelorin]". As there was no profile before, a failed write
    // must not leave a partial one that a later start would read.
    FailProfileWritesAfterForTesting(5);
    EXPECT_FALSE(WriteProfileString("Pelorin", "FirstUse", "False"));
    EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"veltrane.INI.lock"}) << "only the lock stays";
}

TEST_F(Profile, ReadOnlyFolderOrFileRefusesTheWrite) {
    if (platformtest::RunningAsRoot()) GTEST_SKIP() << "root writes whatever the mode";
    WriteFile(Path(), kWindowsProfile);
    ::chmod(dir.path().c_str(), 0500);
    // EXPECT rather than ASSERT, so that a failure here still reaches the chmod that makes the
    // folder writable again.
    EXPECT_FALSE(WriteProfileString("Pelorin", "QIFFile0", "x"));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(Bytes(), kWindowsProfile);
    // Not even the lock file could be created in the read-only folder, so the profile stands
    // alone.
    EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"veltrane.INI"});

    ::chmod(Path().c_str(), 0400);
    // The folder is writable again, so replacing the file by a rename would work in spite of its
    // mode 0400. The refusal has to come from regard for the file's own mode.
    EXPECT_FALSE(WriteProfileString("Pelorin", "QIFFile0", "x"));
    ::chmod(Path().c_str(), 0000);
    EXPECT_FALSE(WriteProfileString("Pelorin", "QIFFile0", "x")) << "a profile that cannot be read is not replaced";
    ::chmod(Path().c_str(), 0600);
    EXPECT_EQ(Bytes(), kWindowsProfile);
}

TEST_F(Profile, SomethingThatIsNotAFileIsNeverReplaced) {
    std::filesystem::create_directory(Path());
    // Reading a folder fails quietly and gives the default, while writing reports failure and
    // leaves the folder in place.
    EXPECT_EQ(GetProfileString("Pelorin", "FirstUse", "True"), "True");
    EXPECT_FALSE(WriteProfileString("Pelorin", "FirstUse", "False"));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(Profile, WritesThroughALinkAndKeepsIt) {
    const std::string real = dir.file("real.INI");
    WriteFile(real, "[Pelorin]\r\nA=1\r\n");
    std::filesystem::create_symlink(real, Path());
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // real.INI stale. The replacement has to happen where the link points.
    ASSERT_TRUE(WriteProfileString("Pelorin", "A", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(ReadFile(real), "[Pelorin]\r\nA=2\r\n");
}

// Each block sets its own pair of variables and restores them at its closing brace, so no case
// sees the values of the one before. HOME is set for the whole test, so the result does not depend
// on who runs it.
TEST(ProfilePath, ConfigDirVariableThenXdgThenHome) {
    ScopedEnv home("HOME", "/home/bookkeeper");
    {
        ScopedEnv a("VELTRANE_CONFIG_DIR", "/portable/cfg");
        ScopedEnv b("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(DefaultProfilePath(), "/portable/cfg/veltrane.INI");
    }
    {
        ScopedEnv a("VELTRANE_CONFIG_DIR", std::nullopt);
        // The slash at the end must not be doubled in the result.
        ScopedEnv b("XDG_CONFIG_HOME", "/xdg/");
        EXPECT_EQ(DefaultProfilePath(), "/xdg/veltrane.INI");
    }
    {
        ScopedEnv a("VELTRANE_CONFIG_DIR", "");
        // A relative XDG_CONFIG_HOME is passed over, and the path falls back to .config under
        // HOME.
        ScopedEnv b("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(DefaultProfilePath(), "/home/bookkeeper/.config/veltrane.INI");
    }
    ScopedEnv a("VELTRANE_CONFIG_DIR", std::nullopt);
    ScopedEnv b("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DefaultProfilePath(), "/home/bookkeeper/.config/veltrane.INI");

    // An explicit path wins over the variables until it is cleared; after that the default is in
    // force again.
    SetProfilePath("/elsewhere/p.INI");
    EXPECT_EQ(GetProfilePath(), "/elsewhere/p.INI");
    SetProfilePath("");
    EXPECT_EQ(GetProfilePath(), "/home/bookkeeper/.config/veltrane.INI");
}

TEST(ProfilePath, ConfigDirVariableIsUsedForReadsAndWrites) {
    TempDir dir;
    // Declared after the folder, so the variable is restored before the folder goes. It is set
    // before the profile path is reset, so the default can come from it.
    ScopedEnv env("VELTRANE_CONFIG_DIR", dir.path());
    SetProfilePath("");
    ASSERT_TRUE(WriteProfileString(kProfileSection, "FirstUse", "False"));
    EXPECT_EQ(ReadFile(dir.file("veltrane.INI")), "[Pelorin]\r\nFirstUse=False\r\n");
    EXPECT_EQ(GetProfileString(kProfileSection, "FirstUse", "True"), "False");
}

}  // namespace

// Every kind of line end ends a line, the last one too, so a new entry
// after a last line that ends in a lone CR is an entry of its own.
TEST_F(Profile, EveryLineEndEndsALineAlsoTheLast) {
    // A new line takes the kind of end the file's first line has, not its neighbour's: in the
    // mixed case the line before ends in LF, yet B=2 gets CR LF, as [Pelorin] has. A last line
    // without an end is given one first.
    const struct {
        const char* name;
        std::string file, expected;
    } cases[] = {
        {"lone CR at the end", "[Pelorin]\rA=1\r", "[Pelorin]\rA=1\rB=2\r"},
        {"lone CR throughout", "[Pelorin]\rA=1\rC=3", "[Pelorin]\rA=1\rC=3\rB=2\r"},
        {"lone LF", "[Pelorin]\nA=1\n", "[Pelorin]\nA=1\nB=2\n"},
        {"CR LF, none at the end", "[Pelorin]\r\nA=1", "[Pelorin]\r\nA=1\r\nB=2\r\n"},
        {"mixed", "[Pelorin]\r\nA=1\rC=3\n", "[Pelorin]\r\nA=1\rC=3\nB=2\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Path(), c.file);
        EXPECT_EQ(GetProfileString("Pelorin", "A", ""), "1") << c.name;
        ASSERT_TRUE(WriteProfileString("Pelorin", "B", "2")) << c.name;
        EXPECT_EQ(Bytes(), c.expected) << c.name;
        // Reading A again shows that B=2 did not run into its value, which the byte comparison
        // alone would not prove for the reader.
        EXPECT_EQ(GetProfileString("Pelorin", "A", ""), "1") << c.name;
        EXPECT_EQ(GetProfileString("Pelorin", "B", ""), "2") << c.name;
    }
}

// One save changes many entries in one replacement of the file; what
// another program changed in between is what the edit starts from.
TEST_F(Profile, OneEditIsOneReplacementOnTopOfWhatTheFileHoldsNow) {
    WriteFile(Path(), "[Pelorin]\r\nKeep=mine\r\n");
    // This read lets the program see the old content first. The edit must still start from what
    // the other program saved afterwards, "theirs", and not from this earlier reading.
    EXPECT_EQ(GetProfileString("Pelorin", "Keep", ""), "mine");
    WriteFile(Path(), "[Pelorin]\r\nKeep=theirs\r\nOther=1\r\n");   // another program saved
    struct stat before {};
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    CString reason;
    ASSERT_TRUE(EditProfile(
        [](CProfileEditor& profile) {
            EXPECT_EQ(profile.Get("Pelorin", "Keep", ""), "theirs");
            // All changes are gathered and written together once the function returns. Get already
            // sees them inside the edit, as Entry7 shows below.
            for (int i = 0; i < 1000; ++i) profile.Set("Pelorin", "Entry" + std::to_string(i), std::to_string(i));
            EXPECT_EQ(profile.Get("Pelorin", "Entry7", ""), "7");
            profile.Set("Pelorin", "Other", "2");
            profile.Set("New", "Key", "v");
        },
        reason))
        << reason;
    const std::string bytes = Bytes();
    // Other was there before and changes in its place; the thousand new entries follow it in the
    // order they were set. Searching with start 0 makes this a check of how the file begins.
    EXPECT_EQ(bytes.rfind("[Pelorin]\r\nKeep=theirs\r\nOther=2\r\nEntry0=0\r\nEntry1=1\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("Entry999=999\r\n\r\n[New]\r\nKey=v\r\n"), std::string::npos);
    EXPECT_EQ(GetProfileString("Pelorin", "Entry500", ""), "500");

    // An edit that changes nothing does not touch the file.
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    // Success is reported although nothing is written: setting the value already there is no
    // change, so the inode stays the same.
    EXPECT_TRUE(EditProfile([](CProfileEditor& profile) { profile.Set("Pelorin", "Other", "2"); }, reason));
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A profile whose first read fails is never written, however it reads later:
// the program goes on without it.
TEST_F(Profile, AProfileWhoseFirstReadFailedIsNeverWritten) {
    std::filesystem::create_directory(Path());   // exists, but cannot be read as a file
    CString reason;
    // This is the first read of the profile, and its failure is remembered for the path. Replacing
    // the folder with a readable file does not undo that.
    EXPECT_TRUE(ProfileUnreadable(reason));
    EXPECT_EQ(reason, "Is a directory");
    std::filesystem::remove(Path());
    WriteFile(Path(), "[Pelorin]\r\nA=1\r\n");   // readable now
    // Reading recovers but writing does not.
    EXPECT_EQ(GetProfileString("Pelorin", "A", ""), "1");
    EXPECT_FALSE(WriteProfileString("Pelorin", "A", "2"));
    EXPECT_NE(GetLastProfileError().find("could not be read"), std::string::npos) << GetLastProfileError();
    EXPECT_EQ(Bytes(), "[Pelorin]\r\nA=1\r\n");

    // Setting the path again, even to the same one, clears the remembered failure, so the write
    // that was refused above now goes through.
    SetProfilePath(Path());   // a new start reads it afresh
    EXPECT_FALSE(ProfileUnreadable(reason));
    EXPECT_TRUE(WriteProfileString("Pelorin", "A", "2"));
    EXPECT_EQ(GetProfileString("Pelorin", "A", ""), "2");
}
