// Reading and writing text files with the program's line rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>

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

// Line ends that straddle the read buffer (a power of two of 64 KiB or more)
// must still be seen as one, in the first line and in later ones.
TEST(TextFileRead, LineEndsAcrossBufferBoundaries) {
    for (size_t before : {65534u, 65535u, 65536u, 65537u, 131071u, 262143u, 262144u, 262145u, 524287u}) {
        std::string first(before, 'x');
        EXPECT_EQ(ReadBytes(first + "\r\nnext\r\n"), (Lines{first, "next"})) << before;
        EXPECT_EQ(ReadBytes(first + "\rnext\r"), (Lines{first, "next"})) << "Mac, " << before;
        // A lone CR just before the boundary in an LF file stays.
        EXPECT_EQ(ReadBytes("h\n" + first + "\ry\n"), (Lines{"h", first + "\ry"})) << before;
        const std::string later(before - 2, 'x');   // after "h\n": the CR is the buffer's last byte
        EXPECT_EQ(ReadBytes("h\n" + later + "\r\nnext"), (Lines{"h", later, "next"})) << before;
        EXPECT_EQ(ReadBytes("h\r" + later + "\r\nnext\r"), (Lines{"h", later, "next"})) << "Mac, " << before;
    }
}

// The rules written out plainly, byte by byte, to check the reader against.
Lines ReferenceLines(const std::string& bytes) {
    Lines lines;
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    enum { Unknown, LineFeed, Mac } mode = Unknown;
    std::string line;
    bool any = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool lfNext = i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (c == '\r' && mode == Unknown) mode = lfNext ? LineFeed : Mac;
        if (c == '\n' && mode == Unknown) mode = LineFeed;
        if (c == '\n' || (c == '\r' && (lfNext || mode == Mac))) {
            lines.push_back(line);
            line.clear();
            any = false;
            if (c == '\r' && lfNext) ++i;
            continue;
        }
        line += c;
        any = true;
    }
    if (any) lines.push_back(line);
    return lines;
}

long long CountStartingWith(const Lines& lines, size_t from, char first) {
    long long n = 0;
    for (size_t i = from; i < lines.size(); ++i) n += !lines[i].empty() && lines[i][0] == first;
    return n;
}

// A file of random lines: short ones mostly, now and then one longer than the
// read buffer; line ends of one kind or mixed; bytes that matter to the rules
// (CR, NUL, the byte-order mark's, "^") inside the lines.
std::string RandomText(std::mt19937& rng) {
    static const char kBytes[] = {'a', 'b', '^', '\r', '\0', ' ', '\xEF', '\xBB', '\xBF', '\xE9'};
    static const char* const kEnds[] = {"\n", "\r\n", "\r"};
    std::string text = rng() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const unsigned flavour = rng() % 4;   // LF, CR LF, CR, or each line its own
    const int lineCount = 1 + static_cast<int>(rng() % 60);
    for (int n = 0; n < lineCount; ++n) {
        const size_t length = rng() % 40 == 0 ? 200000 + rng() % 400000 : rng() % 30;
        for (size_t k = 0; k < length; ++k) {
            // Long lines are mostly plain, so that they stay one line.
            const bool plain = length > 1000 && rng() % 1000 != 0;
            char c = plain ? 'x' : kBytes[rng() % sizeof kBytes];
            if (c == '\r' && flavour == 2) c = 'c';   // a lone CR would end a Mac line
            text += c;
        }
        if (n + 1 < lineCount || rng() % 2 == 0) text += kEnds[flavour == 3 ? rng() % 3 : flavour];
    }
    return text;
}

TEST(TextFileRead, RandomFilesReadByTheRules) {
    std::mt19937 rng(20240611);
    TempDir dir;
    const std::string path = dir.file("random.qif");
    for (int round = 0; round < 30; ++round) {
        const std::string bytes = RandomText(rng);
        WriteFile(path, bytes);
        const Lines expected = ReferenceLines(bytes);
        EXPECT_EQ(ReadLines(path), expected) << "round " << round;

        CStdioFile file;
        ASSERT_TRUE(file.Open(path, CStdioFile::modeRead));
        Lines viewed;
        std::string_view view;
        while (file.ReadLine(view)) viewed.emplace_back(view);
        EXPECT_EQ(viewed, expected) << "views, round " << round;

        // Counting from the start, and after a few lines were read.
        for (char first : {'^', 'a', '\r', '\xEF'}) {
            for (size_t skip : {size_t{0}, size_t{1}, size_t{3}}) {
                ASSERT_TRUE(file.Open(path, CStdioFile::modeRead));
                size_t read = 0;
                while (read < skip && file.ReadLine(view)) ++read;
                EXPECT_EQ(file.CountLinesBeginningWith(first), CountStartingWith(expected, read, first))
                    << "round " << round << ", first byte " << int(first) << ", after " << read << " lines";
                EXPECT_FALSE(file.ReadLine(view)) << "the count reads to the end";
            }
        }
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

// Many writes of every size, some larger than the write buffer: the file is
// exactly their text with each "\n" as CR LF.
TEST(TextFileWrite, PiecesOfEverySizeArriveInOrder) {
    std::mt19937 rng(7);
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.file("out.iif"), CStdioFile::modeWrite | CStdioFile::modeCreate));
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const size_t size = i % 500 == 499 ? (1u << 20) + rng() % 300000 : rng() % 400;
        std::string piece(size, 'w');
        for (char& c : piece) {
            const unsigned r = rng() % 50;
            c = r == 0 ? '\n' : r == 1 ? '\r' : r == 2 ? '\0' : static_cast<char>('a' + r % 26);
        }
        file.WriteString(piece);
        for (char c : piece) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    file.Close();
    const std::string got = ReadFile(dir.file("out.iif"));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// As the class library's file does when it is destroyed unclosed.
TEST(TextFileWrite, TextOfAFileNeverClosedIsWrittenWhenItGoes) {
    TempDir dir;
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(dir.file("out.iif"), CStdioFile::modeWrite | CStdioFile::modeCreate));
        file.WriteString("one\ntwo");
        // Opening another file first writes what the first one still holds.
        ASSERT_TRUE(file.Open(dir.file("second.iif"), CStdioFile::modeWrite | CStdioFile::modeCreate));
        file.WriteString("three\n");
    }
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "one\r\ntwo");
    EXPECT_EQ(ReadFile(dir.file("second.iif")), "three\r\n");
}

// A failed write leaves the file incomplete: every later write and the close
// say so with the same cause.
TEST(TextFileWrite, AWriteErrorIsReportedUntilTheFileIsClosed) {
    CStdioFile file;
    if (!file.Open("/dev/full", CStdioFile::modeWrite | CStdioFile::modeCreate)) GTEST_SKIP() << "no /dev/full";
    auto causeOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const CFileException& e) {
            EXPECT_EQ(e.Operation(), FileOperation::Write);
            EXPECT_EQ(e.FileName(), "/dev/full");
            return e.OsError();
        }
        return 0;
    };
    file.WriteString("held in the buffer\n");   // nothing has reached the device yet
    EXPECT_EQ(causeOf([&] { file.WriteString(std::string(3u << 20, 'x')); }), ENOSPC);
    EXPECT_EQ(causeOf([&] { file.WriteString("x"); }), ENOSPC);
    EXPECT_EQ(causeOf([&] { file.Close(); }), ENOSPC);
    EXPECT_FALSE(file.IsOpen());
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
