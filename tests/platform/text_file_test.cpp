// Reading and writing text files with the program's line rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform_test_util.h"
#include "test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> ReadLines(const std::string& path) {
    CStdioFile file;
    EXPECT_TRUE(file.Open(path, CStdioFile::modeRead | CStdioFile::typeText)) << path;
    std::vector<std::string> lines;
    CString line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_TRUE(line.empty()) << "the call at the end must leave no stale text";
    return lines;
}

std::vector<std::string> ReadBytes(const std::string& bytes) {
    TempDir dir;
    WriteFile(dir.file("in.txt"), bytes);
    return ReadLines(dir.file("in.txt"));
}

using Lines = std::vector<std::string>;

struct LineCase {
    const char* what;
    std::string bytes;
    Lines lines;
};

TEST(TextFileRead, LineRules) {
    const std::string bom = "\xEF\xBB\xBF";
    const LineCase cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"final line without end", "a\r\nb", {"a", "b"}},
        {"empty file", "", {}},
        {"one empty line", "\n", {""}},
        {"empty lines kept, none after the last LF", "a\n\n\r\n", {"a", "", ""}},
        {"lone CR inside a line stays", "x\r\na\rb\r\n", {"x", "a\rb"}},
        {"CR at the very end of an LF file stays", "x\ny\r", {"x", "y\r"}},
        {"lone LF in a CR LF file ends a line", "a\r\nb\nc", {"a", "b", "c"}},
        {"byte-order mark skipped", bom + "!Type:CCard\r\n^\r\n", {"!Type:CCard", "^"}},
        {"byte-order mark only", bom, {}},
        {"byte-order mark later is data", "a\n" + bom + "b\n", {"a", bom + "b"}},
        {"part of a byte-order mark is data", "\xEF\xBB", {"\xEF\xBB"}},
        {"classic Mac", "a\rb\rc", {"a", "b", "c"}},
        {"classic Mac, empty line", "a\r\rb\r", {"a", "", "b"}},
        {"classic Mac mixed with CR LF and LF", "a\rb\r\nc\nd\r", {"a", "b", "c", "d"}},
        {"classic Mac after a byte-order mark", bom + "a\rb", {"a", "b"}},
        {"NUL bytes stay in the line", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
        {"bytes from 0x80 untouched", "\xE9t\xC3\xA9\n", {"\xE9t\xC3\xA9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.bytes), c.lines) << c.what;
}

// Line ends that straddle the read buffer (64 KiB) must still be seen as one.
TEST(TextFileRead, LineEndsAcrossBufferBoundaries) {
    for (size_t before : {65534u, 65535u, 65536u, 65537u, 131071u}) {
        std::string first(before, 'x');
        EXPECT_EQ(ReadBytes(first + "\r\nnext\r\n"), (Lines{first, "next"})) << before;
        EXPECT_EQ(ReadBytes(first + "\rnext\r"), (Lines{first, "next"})) << "Mac, " << before;
        // A lone CR just before the boundary in an LF file stays.
        EXPECT_EQ(ReadBytes("h\n" + first + "\ry\n"), (Lines{"h", first + "\ry"})) << before;
    }
}

TEST(TextFileRead, TenMegabyteLineReadWhole) {
    const std::string big(10u << 20, 'q');
    std::string bytes;
    bytes.reserve(big.size() + 16);
    bytes += big;
    bytes += "\r\nend\n";
    auto lines = ReadBytes(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), big.size());
    EXPECT_TRUE(lines[0] == big);
    EXPECT_EQ(lines[1], "end");
}

// Arbitrary bytes without CR: the lines are exactly the pieces between LFs.
TEST(TextFileRead, BinaryContentSplitsOnlyAtLineFeeds) {
    std::string bytes;
    unsigned state = 12345;
    for (int i = 0; i < 300000; ++i) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>((state >> 16) & 0xFF);
        if (c == '\r') c = '\0';
        bytes += c;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes[0] = 'B';
    Lines expected;
    size_t start = 0;
    for (size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1)
        expected.push_back(bytes.substr(start, lf - start));
    if (start < bytes.size()) expected.push_back(bytes.substr(start));
    EXPECT_EQ(ReadBytes(bytes), expected);
}

TEST(TextFileOpen, FailsForDirectoryAndMissingFile) {
    TempDir dir;
    CStdioFile file;
    CFileException why(CString(), CString(), 0);
    EXPECT_FALSE(file.Open(dir.path(), CStdioFile::modeRead | CStdioFile::typeText, &why));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(why.OsError(), EISDIR);

    EXPECT_FALSE(file.Open(dir.file("missing.qif"), CStdioFile::modeRead, &why));
    EXPECT_EQ(why.FileName(), dir.file("missing.qif"));
    EXPECT_EQ(why.Cause(), std::strerror(ENOENT));

    EXPECT_FALSE(file.Open(dir.file("missing.iif"), CStdioFile::modeWrite)) << "write without create needs the file";
    EXPECT_FALSE(file.Open(dir.path(), CStdioFile::modeWrite | CStdioFile::modeCreate));
}

TEST(TextFileOpen, FailsForUnreadableFile) {
    if (platformtest::RunningAsRoot()) GTEST_SKIP() << "root reads files whatever their mode";
    TempDir dir;
    CStdioFile file;
    CFileException why(CString(), CString(), 0);
    WriteFile(dir.file("locked.qif"), "x\n");
    ::chmod(dir.file("locked.qif").c_str(), 0);
    EXPECT_FALSE(file.Open(dir.file("locked.qif"), CStdioFile::modeRead, &why));
    EXPECT_EQ(why.OsError(), EACCES);
}

TEST(TextFileRead, ReadErrorThrowsWithFileAndCause) {
    // Reading the process's own memory at offset 0 fails with an I/O error.
    CStdioFile file;
    if (!file.Open("/proc/self/mem", CStdioFile::modeRead)) GTEST_SKIP() << "no /proc/self/mem";
    CString line;
    try {
        file.ReadString(line);
        GTEST_SKIP() << "reading /proc/self/mem did not fail here";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.FileName(), "/proc/self/mem");
        EXPECT_EQ(e.Operation(), FileOperation::Read);
        EXPECT_EQ(e.Cause(), std::strerror(e.OsError()));
        EXPECT_NE(e.OsError(), 0);
    }
}

TEST(TextFileWrite, NewlineBecomesCrLfOtherBytesUnchanged) {
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.file("out.iif"), CStdioFile::modeWrite | CStdioFile::modeCreate | CStdioFile::typeText));
    file.WriteString("!TRNS\tDATE\n");
    file.WriteString(std::string_view("a\rb\0\xE9\xFF", 6));
    file.WriteString("\n\nend");
    file.Close();
    EXPECT_EQ(ReadFile(dir.file("out.iif")), std::string("!TRNS\tDATE\r\na\rb") + '\0' + "\xE9\xFF\r\n\r\nend");

    // modeCreate empties an existing file.
    ASSERT_TRUE(file.Open(dir.file("out.iif"), CStdioFile::modeWrite | CStdioFile::modeCreate));
    file.WriteString("x\n");
    file.Close();
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "x\r\n");
}

TEST(TextFileWrite, FullDiskThrowsWithFileAndCause) {
    CStdioFile file;
    if (!file.Open("/dev/full", CStdioFile::modeWrite | CStdioFile::modeCreate)) GTEST_SKIP() << "no /dev/full";
    try {
        for (int i = 0; i < 1000; ++i) file.WriteString(std::string(1000, 'x') + "\n");
        file.Close();
        FAIL() << "writing to a full device must throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.FileName(), "/dev/full");
        EXPECT_EQ(e.OsError(), ENOSPC);
        EXPECT_EQ(e.Cause(), std::strerror(ENOSPC));
        EXPECT_EQ(e.Operation(), FileOperation::Write);
    }
    // The file is incomplete, so closing it does not report success.
    if (file.IsOpen()) {
        EXPECT_THROW(file.Close(), CFileException);
    }
    EXPECT_FALSE(file.IsOpen());
}

TEST(TextFileWrite, WritingAFileOpenedForReadingThrows) {
    TempDir dir;
    WriteFile(dir.file("in.qif"), "keep\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.file("in.qif"), CStdioFile::modeRead));
    EXPECT_THROW(file.WriteString("x"), CFileException);
    file.Close();
    EXPECT_EQ(ReadFile(dir.file("in.qif")), "keep\n");
}

}  // namespace
