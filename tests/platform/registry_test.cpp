// The read-only registry from a Wine prefix, and Windows paths mapped through it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "platform_test_util.h"
#include "test_support.h"

namespace {

using platformtest::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// The shape Wine gives system.reg: escaped key names with a timestamp, a
// #time line, string values with \\ and \" escapes, and other value types.
const char kSystemReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Classes\\\\.qbw] 1700000000\n"
    "#time=1da0c6b0a4f2e10\n"
    "@=\"QuickBooks.Company\"\n"
    "\n"
    "[Software\\\\Classes\\\\.QBW\\\\Shell\\\\Open\\\\Command] 1700000000\n"
    "#time=1da0c6b0a4f2e10\n"
    "@=\"\\\"C:\\\\Program Files\\\\Intuit\\\\QuickBooks\\\\QBW32.EXE\\\" \\\"%1\\\"\"\n"
    "\"Count\"=dword:00000001\n"
    "\n"
    "[Software\\\\Classes\\\\typed] 1700000000\n"
    "@=str(2):\"%ProgramFiles%\\\\x.exe\"\n"
    "\"Bin\"=hex:01,02,\\\n"
    "  03,04\n"
    "\"After\"=\"after the binary value\"\n"
    "\"Tab\"=\"a\\tb\\\\c\\x00e9\\xe9\"\n"
    "\n"
    "[Software\\\\Classes\\\\deep\\\\er\\\\key] 1700000000\n"
    "\"Name\"=\"leaf\"\n"
    "\n"
    "[Software\\\\Wine\\\\Drives] 1700000000\n"
    "@=\"not under the classes\"\n";

// The default value of the Command section once the escapes are undone: each doubled backslash in
// the file becomes one, and each escaped quote a plain quote. It is 51 characters long, so a query
// reports 52 bytes with the terminating zero.
const std::string kCommand = "\"C:\\Program Files\\Intuit\\QuickBooks\\QBW32.EXE\" \"%1\"";

// Points WINEPREFIX at a temporary folder whose system.reg holds kSystemReg, so each test opens
// keys as a program in that prefix would. A test may rewrite the file or set WINEPREFIX again
// before it opens a key.
class Registry : public ::testing::Test {
protected:
    // dir is declared before env_, so the folder exists by the time its path goes into the
    // environment.
    Registry() : env_("WINEPREFIX", dir.path()) { WriteFile(dir.file("system.reg"), kSystemReg); }

    // Reads a value through RegQueryValueExA and hands back its return code. value changes on
    // success only; lastSize and untouched are set on failure too, for the tests that look at a
    // refused copy.
    LONG Query(HKEY key, const char* name, std::string& value, unsigned bufferSize = 256) {
        // The fill of 0xAA makes a copy visible, and the spare byte keeps the vector from being
        // empty even for a bufferSize of 0.
        std::vector<unsigned char> buf(bufferSize + 1, 0xAA);
        unsigned size = bufferSize;
        unsigned type = 0;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, buf.data(), &size);
        if (rc == ERROR_SUCCESS) {
            EXPECT_EQ(type, unsigned(REG_SZ));
            // On success size counts the zero: for the command it is 52, so buf[51] must be 0 and
            // the text is the 51 bytes before it.
            EXPECT_EQ(buf[size - 1], 0) << "terminating zero counted in size";
            value.assign(reinterpret_cast<const char*>(buf.data()), size - 1);
        }
        lastSize = size;
        // One byte is enough here, since the text that the tests expect does not begin with 0xAA.
        untouched = buf[0] == 0xAA;
        return rc;
    }

    TempDir dir;
    unsigned lastSize = 0;
    bool untouched = false;

private:
    // Declared after dir and therefore destroyed before it, so the variable is dealt with while
    // the folder still exists.
    ScopedEnv env_;
};

TEST_F(Registry, ReadsTheQuickBooksCommandCaseInsensitively) {
    HKEY key = nullptr;
    // The file spells this key .QBW\Shell\Open\Command, so the open succeeds only if case is
    // ignored. The shorter .qbw key has a default value of its own, which must not be returned in
    // its place.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw\\shell\\open\\command", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(Query(key, nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, kCommand);
    EXPECT_EQ(lastSize, kCommand.size() + 1);
    EXPECT_EQ(Query(key, "", value), ERROR_SUCCESS) << "an empty name is the default value too";
    // Count is there, but as a dword; a value of another type is reported as if it did not exist.
    EXPECT_EQ(Query(key, "Count", value), ERROR_FILE_NOT_FOUND) << "only strings";
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, BufferTooSmallGivesMoreDataAndTheSizeNeeded) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw\\shell\\open\\command", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string value;
    // 51 characters and the zero make 52, so the first query below offers 51 bytes, one too few,
    // and the second just enough.
    const unsigned exact = static_cast<unsigned>(kCommand.size() + 1);
    EXPECT_EQ(Query(key, nullptr, value, exact - 1), ERROR_MORE_DATA);
    EXPECT_EQ(lastSize, exact);
    EXPECT_TRUE(untouched) << "nothing is copied when it does not fit";
    EXPECT_EQ(Query(key, nullptr, value, exact), ERROR_SUCCESS);
    EXPECT_EQ(value, kCommand);

    // With no data buffer the call succeeds although size comes in as 0, and it writes the 52
    // bytes needed into size.
    unsigned size = 0;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, exact) << "asking for the size only";
    RegCloseKey(key);
}

TEST_F(Registry, OtherValueTypesAreSkippedAndEscapesDecoded) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "TYPED", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(Query(key, nullptr, value), ERROR_FILE_NOT_FOUND) << "str(2) is not read";
    EXPECT_EQ(Query(key, "Bin", value), ERROR_FILE_NOT_FOUND);
    // The value Bin ends its first line with a backslash and goes on in the next. A reader that
    // skipped just one line would meet 03,04 as a line of its own; the value after it must still
    // be found.
    ASSERT_EQ(Query(key, "after", value), ERROR_SUCCESS) << "the line after a continued hex value";
    EXPECT_EQ(value, "after the binary value");
    ASSERT_EQ(Query(key, "Tab", value), ERROR_SUCCESS);
    // The \t becomes a tab and the doubled backslash a single one. Both \x00e9 and \xe9 stand for
    // U+00E9, which is C3 A9 in UTF-8, so the pair appears twice.
    EXPECT_EQ(value, "a\tb\\c\xC3\xA9\xC3\xA9");
    RegCloseKey(key);
}

TEST_F(Registry, KeysWithoutTheirOwnSectionAndRelativeOpens) {
    HKEY deep = nullptr, leaf = nullptr;
    // The file has a section for deep\er\key but none for deep\er. The parent exists because a
    // longer key lies below it, and it has no values of its own.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "deep\\er", 0, KEY_READ, &deep), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(Query(deep, nullptr, value), ERROR_FILE_NOT_FOUND);
    // The subkey is looked up relative to the open handle, again without regard to case: deep\er
    // and KEY lead to the section deep\er\key.
    ASSERT_EQ(RegOpenKeyExA(deep, "KEY", 0, KEY_READ, &leaf), ERROR_SUCCESS);
    ASSERT_EQ(Query(leaf, "name", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "leaf");
    RegCloseKey(leaf);
    RegCloseKey(deep);
}

TEST_F(Registry, MissingKeysPrefixOrFile) {
    // Starts as something other than null, so the check after the failed open proves that the call
    // itself sets the handle to null.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw\\shell\\print", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // The file does have a Drives key, but under Software\Wine, which HKEY_CLASSES_ROOT does not
    // reach.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Drives", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "only keys under Software\\Classes";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "deep\\e", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "a key name is matched whole, not as a prefix";
    {
        // Hides the prefix of the fixture for this block; the folder it names is not created.
        ScopedEnv none("WINEPREFIX", dir.file("no-prefix"));
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    }
    {
        TempDir empty;
        ScopedEnv noFile("WINEPREFIX", empty.path());
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    }
    {
        TempDir home;
        // Without WINEPREFIX the prefix is .wine in the home folder. The first open fails because
        // that folder is missing; the second succeeds once it is made, so an earlier failure must
        // not be remembered.
        ScopedEnv unset("WINEPREFIX", std::nullopt);
        ScopedEnv h("HOME", home.path());
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        std::filesystem::create_directory(home.file(".wine"));
        WriteFile(home.file(".wine/system.reg"), kSystemReg);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw", 0, KEY_READ, &key), ERROR_SUCCESS) << "~/.wine";
        RegCloseKey(key);
    }
}

TEST_F(Registry, TruncatedOrOddFileDoesNotBreakReading) {
    // Replaces the file that the constructor wrote. The damage must stay local: the unclosed
    // header gives no key, and the section odd after it is still read. The last line ends in the
    // middle of an escape, where a reader could run past the end.
    WriteFile(dir.file("system.reg"),
              "[Software\\\\Classes\\\\.qbw\\\\shell\\\\open\\\\command\n"   // header never closed
              "@=\"C:\\\\a\\\\\n"                                             // value never closed
              "[Software\\\\Classes\\\\odd] 1\n"
              "@=\"ok\"\n"
              "@=\"second default is not read\"\n"
              "\"x\"=\"\\\n");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw\\shell\\open\\command", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "odd", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string value;
    ASSERT_EQ(Query(key, nullptr, value), ERROR_SUCCESS);
    // The section has two default values, and the first one counts.
    EXPECT_EQ(value, "ok");
    RegCloseKey(key);
}

// A prefix with two drives: c: leads to drive_c and z: to elsewhere, both through links in
// dosdevices as Wine keeps them.
class WindowsPaths : public ::testing::Test {
protected:
    WindowsPaths() : env_("WINEPREFIX", dir.path()) {
        std::filesystem::create_directories(dir.file("drive_c"));
        std::filesystem::create_directories(dir.file("dosdevices"));
        std::filesystem::create_directories(dir.file("elsewhere"));
        // A relative link is followed from the folder it lies in, so ../drive_c seen from
        // dosdevices is the drive_c of the prefix.
        std::filesystem::create_directory_symlink("../drive_c", dir.file("dosdevices/c:"));
        std::filesystem::create_directory_symlink("../elsewhere", dir.file("dosdevices/z:"));
    }
    TempDir dir;

private:
    ScopedEnv env_;
};

TEST_F(WindowsPaths, MapThroughTheDrivesOfThePrefix) {
    // The expected paths go through the drive link and do not resolve it to drive_c.
    const std::string c = dir.file("dosdevices/c:");
    const std::string z = dir.file("dosdevices/z:");
    struct Case {
        const char* windows;
        std::string expected;
    } cases[] = {
        {"C:\\Program Files\\QuickBooks\\", c + "/Program Files/QuickBooks/"},
        {"c:\\Program Files\\QuickBooks\\sample.iif", c + "/Program Files/QuickBooks/sample.iif"},
        {"\"C:\\Program Files\\Intuit\\QuickBooks\\", c + "/Program Files/Intuit/QuickBooks/"},
        {"  \"C:\\x\\QBW32.EXE\"  ", c + "/x/QBW32.EXE"},
        {"C:/mixed\\seps//twice", c + "/mixed/seps/twice"},
        {"C:\\a\\..\\..\\..\\b\\.\\c", c + "/b/c"},
        {"C:\\", c + "/"},
        {"Z:\\data\\f.qif", z + "/data/f.qif"},
        {"D:\\no\\such\\drive", ""},
        {"relative\\path", ""},
        {"\\\\server\\share\\f", ""},
        {"1:\\x", ""},
        {"", ""},
    };
    // In C:\a\..\..\..\b\.\c the first .. removes a, the next two stop at the root of the drive,
    // and the dot drops out, which leaves /b/c. Outer spaces and quotes go, even a quote that is
    // not closed. An empty result means no mapping: an unknown drive, a relative path, a server
    // share or a digit for a drive.
    for (const auto& k : cases) EXPECT_EQ(MapWindowsPath(k.windows), k.expected) << k.windows;
}

TEST_F(WindowsPaths, WithoutTheDriveLinkCGoesToDriveC) {
    // This removes the link and not the folder it points at, so drive_c is still there for the
    // fallback. That fallback holds for C alone; D stays unmapped.
    std::filesystem::remove(dir.file("dosdevices/c:"));
    EXPECT_EQ(MapWindowsPath("C:\\x\\y"), dir.file("drive_c/x/y"));
    EXPECT_EQ(MapWindowsPath("D:\\x\\y"), "");
    ScopedEnv none("WINEPREFIX", dir.file("missing"));
    EXPECT_EQ(MapWindowsPath("C:\\x\\y"), "") << "no Wine prefix, no mapping";
}

}  // namespace
